#pragma once
// One command through the dispatcher, waited for: what the page's call would be answered.
#include <future>
#include <string>
#include <utility>

#include "command_contract/dispatcher.h"

namespace brevane::app {

inline Answer dispatch_and_wait(Dispatcher& dispatcher, std::string name, Payload payload) {
  std::promise<Answer> answer;
  auto future = answer.get_future();
  dispatcher.dispatch(
      {std::move(name), std::move(payload), [&](Answer a) { answer.set_value(std::move(a)); }});
  return future.get();
}

}  // namespace brevane::app
