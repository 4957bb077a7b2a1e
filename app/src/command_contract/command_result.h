#pragma once
// What command bodies and the helpers they call answer: a value, or the error text the page
// shows.
#include <expected>
#include <string>

namespace brevane::app {

template <class T>
using CommandResult = std::expected<T, std::string>;
using Failure = std::unexpected<std::string>;

}  // namespace brevane::app
