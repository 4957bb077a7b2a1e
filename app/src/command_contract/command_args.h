#pragma once
// Reading a command's named arguments from the payload the page sent. Each command describes
// its arguments once, as a struct whose member `for_each_field(f)` calls `f(key, member)` per
// argument in reading order (see command_table.h); `read_args` walks that list and is the only
// place that writes the "invalid args ..." texts.
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/secret.h"
#include "views/command_views.h"

namespace brevane::app {

// Raw bytes in place of a JSON argument object; no command accepts them.
struct BytesPayload {
  std::vector<std::uint8_t> bytes;
};

// What a call carries: a JSON value (an object of camelCase keys; null when the page sent no
// argument object) or raw bytes. Reading moves secrets out of it.
using Payload = std::variant<nlohmann::ordered_json, BytesPayload>;

namespace args_detail {

using Json = nlohmann::ordered_json;

// Each reader fills `out` from a present, non-missing JSON value, or answers the mismatch
// description that follows "invalid args `{key}` for command `{command}`: ".
std::expected<void, std::string> read_value(Json& value, std::string& out);
std::expected<void, std::string> read_value(Json& value, core::SecretString& out);
std::expected<void, std::string> read_value(Json& value, bool& out);
std::expected<void, std::string> read_value(Json& value, std::uint8_t& out);
std::expected<void, std::string> read_value(Json& value, std::uint16_t& out);
std::expected<void, std::string> read_value(Json& value, std::uint32_t& out);
std::expected<void, std::string> read_value(Json& value, std::vector<std::string>& out);
std::expected<void, std::string> read_value(Json& value, core::GuiSettingsView& out);

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);
std::string missing_key(std::string_view key, std::string_view command);
std::string bytes_payload(std::string_view key, std::string_view command);

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// One argument: a missing key (or a payload that is not an object) fails unless the argument is
// optional; null counts as missing only for optional arguments.
template <class T>
std::expected<void, std::string> read_one(std::string_view command, Payload& payload,
                                          std::string_view key, T& out) {
  if (std::holds_alternative<BytesPayload>(payload)) {
    return std::unexpected(bytes_payload(key, command));
  }
  Json& object = std::get<Json>(payload);
  Json* value = nullptr;
  if (object.is_object()) {
    // Keys are compared byte for byte: no case folding, no trimming.
    auto found = object.find(key);
    if (found != object.end()) value = &*found;
  }
  if constexpr (is_optional<T>::value) {
    if (value == nullptr || value->is_null()) {
      out.reset();
      return {};
    }
    typename T::value_type inner{};
    if (auto read = read_value(*value, inner); !read) {
      return std::unexpected(invalid_args(key, command, read.error()));
    }
    out = std::move(inner);
    return {};
  } else {
    if (value == nullptr) return std::unexpected(missing_key(key, command));
    if (auto read = read_value(*value, out); !read) {
      return std::unexpected(invalid_args(key, command, read.error()));
    }
    return {};
  }
}

}  // namespace args_detail

// The `settings` argument of save_gui_settings: a JSON object with the eleven fields (other keys
// skipped; members read in document order, so the first bad one is reported) or an array of the
// eleven values in field order. Failures are the decoder's own texts ("missing field
// `settings_path`", "invalid type: integer `5`, expected a string", "invalid length 3, expected
// struct GuiSettingsView with 11 elements"); the command bridge adds its own wording. A key given
// twice cannot survive into a parsed value: the document is refused for it where it is parsed
// (core::parse_json_refusing_duplicates).
std::expected<core::GuiSettingsView, std::string> deserialize_gui_settings_view(
    const nlohmann::ordered_json& value);

// Reads every argument of `Args` in its declared order; the first failure is the answer:
// "invalid args `{key}` for command `{command}`: command {command} missing required key {key}",
// "invalid args `{key}` for command `{command}`: <what was found>, expected <what was wanted>",
// or the bytes-payload text. Members of the payload that no argument names are ignored.
template <class Args>
std::expected<Args, std::string> read_args(std::string_view command, Payload& payload) {
  Args args{};
  std::optional<std::string> failure;
  args.for_each_field([&](std::string_view key, auto& member) {
    if (failure) return;
    if (auto read = args_detail::read_one(command, payload, key, member); !read) {
      failure = std::move(read.error());
    }
  });
  if (failure) return std::unexpected(std::move(*failure));
  return args;
}

}  // namespace brevane::app
