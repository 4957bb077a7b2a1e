// The dispatcher's argument reader over mutated JSON payloads for every command. The first byte
// picks the command; the rest is the payload's JSON text, read as the window and the bridge read
// it (what they refuse, a key given twice or nesting too deep included, goes as raw bytes).
// Read arguments, written back as an argument object, read again to the same values; a refusal
// is one of the reader's texts and names the command.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "command_contract/command_args.h"
#include "command_contract/command_table.h"
#include "common/json_text.h"
#include "fuzz_check.h"
#include "json_mutator.h"
#include "main/all_command_args.h"
#include "views/view_writer.h"

namespace {

using namespace brevane;
using Json = nlohmann::ordered_json;

template <class T>
Json to_json(const T& value) {
  if constexpr (std::is_same_v<T, core::SecretString>) {
    return std::string(value.view());
  } else if constexpr (std::is_same_v<T, core::GuiSettingsView>) {
    std::string text;
    core::write_view_value(text, value);
    return Json::parse(text);
  } else {
    return value;
  }
}

// The argument object of read arguments.
template <class Args>
Json written(Args& args) {
  Json object = Json::object();
  args.for_each_field([&](std::string_view key, auto& member) {
    using T = std::remove_cvref_t<decltype(member)>;
    if constexpr (app::args_detail::is_optional<T>::value) {
      object[std::string(key)] = member ? to_json(*member) : Json(nullptr);
    } else {
      object[std::string(key)] = to_json(member);
    }
  });
  return object;
}

template <class Args>
void check(app::Payload payload) {
  constexpr std::string_view command = Args::kName;
  auto args = app::read_args<Args>(command, payload);
  if (!args) {
    const std::string& e = args.error();
    FUZZ_CHECK(e.starts_with("invalid args `"));
    FUZZ_CHECK(e.find("` for command `" + std::string(command) + "`: ") != std::string::npos);
    return;
  }
  const Json first = written(*args);
  app::Payload again{first};
  auto reread = app::read_args<Args>(command, again);
  FUZZ_CHECK(reread.has_value());
  FUZZ_CHECK(written(*reread) == first);
}

template <class... Args>
constexpr auto checkers(app::CommandList<Args...>) {
  return std::array<void (*)(app::Payload), sizeof...(Args)>{&check<Args>...};
}

const fuzz::JsonMutator& mutator() {
  static const fuzz::JsonMutator instance = [] {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < app::kCommandCount; ++i) {
      for (const auto& spec : app::command_arguments(i)) keys.emplace_back(spec.key);
    }
    for (const char* k : {"wallet_path", "saved_nodes", "default_node", "settings_path"}) {
      keys.emplace_back(k);
    }
    return fuzz::JsonMutator(std::move(keys));
  }();
  return instance;
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t max_size, unsigned seed) {
  // The command byte stays; the payload after it is mutated as JSON.
  if (size < 1 || max_size < 2) return LLVMFuzzerMutate(data, size, max_size);
  if (seed % 16 == 0) data[0] = static_cast<std::uint8_t>(seed >> 8);
  return 1 + mutator().mutate(data + 1, size - 1, max_size - 1, seed);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr auto kCheckers = checkers(app::AllCommandArgs{});
  fuzz::InputReader in(data, size);
  const std::size_t index = in.byte() % kCheckers.size();
  const auto rest = in.rest();
  auto payload = core::parse_json_refusing_duplicates(
      std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
  if (!payload) {
    kCheckers[index](app::Payload{app::BytesPayload{{rest.begin(), rest.end()}}});
  } else {
    kCheckers[index](app::Payload{std::move(*payload)});
  }
  return 0;
}
