/*
 * Turns the JSON values of a command's arguments into typed C++ values, or into the text that says
 * why a value does not fit. The read_value overloads serve read_one in the header, which picks one
 * by the argument's type and wraps a mismatch with invalid_args. The settings overload hands over
 * to deserialize_gui_settings_view, which has its own read_field overloads for the members.
 * Nothing is converted between JSON types, so the text "5" is no number and 1 is no boolean. No
 * state is kept between calls.
 */
#include "command_contract/command_args.h"

#include <array>
#include <limits>
#include <optional>

#include "common/json_text.h"

namespace brevane::app::args_detail {
namespace {

std::unexpected<std::string> invalid_type(const Json& value, std::string_view expected) {
  return std::unexpected(core::invalid_type(value, expected));
}

// Stores the number only if it fits T; `name` is the type name the error shows. For a
// std::uint8_t, 255 is stored, 300 fails the limit check and -1 skips the unsigned branch, and
// both end in the "invalid value" text. 1.5 gets the "invalid type" text instead.
template <class T>
std::expected<void, std::string> read_unsigned(const Json& value, T& out, std::string_view name) {
  // The parser keeps non-negative integers unsigned and negative ones signed; a fraction or an
  // exponent makes a floating point number, which is refused like any other type.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= std::numeric_limits<T>::max()) {
      out = static_cast<T>(number);
      return {};
    }
  } else if (!value.is_number_integer()) {
    return invalid_type(value, name);
  }
  return std::unexpected("invalid value: " + core::describe_json_value(value) + ", expected " +
                         std::string(name));
}

}  // namespace

std::expected<void, std::string> read_value(Json& value, std::string& out) {
  if (!value.is_string()) return invalid_type(value, "a string");
  out = value.get<std::string>();
  return {};
}

std::expected<void, std::string> read_value(Json& value, core::SecretString& out) {
  if (!value.is_string()) return invalid_type(value, "a string");
  // A reference to the string inside the JSON value, since get() would leave one more copy of the
  // secret in memory. The payload's own text is used up here, so this argument can be read only
  // once.
  auto& text = value.get_ref<std::string&>();
  out = core::SecretString(std::move(text));
  // The moved-from string may keep a short secret in its inline buffer.
  core::wipe(text);
  return {};
}

std::expected<void, std::string> read_value(Json& value, bool& out) {
  if (!value.is_boolean()) return invalid_type(value, "a boolean");
  out = value.get<bool>();
  return {};
}

std::expected<void, std::string> read_value(Json& value, std::uint8_t& out) {
  return read_unsigned(value, out, "u8");
}
std::expected<void, std::string> read_value(Json& value, std::uint16_t& out) {
  return read_unsigned(value, out, "u16");
}
std::expected<void, std::string> read_value(Json& value, std::uint32_t& out) {
  return read_unsigned(value, out, "u32");
}

// A bad element ends the read with the earlier ones already in `out`; read_args then discards the
// whole argument struct.
std::expected<void, std::string> read_value(Json& value, std::vector<std::string>& out) {
  if (!value.is_array()) return invalid_type(value, "a sequence");
  out.clear();
  out.reserve(value.size());
  for (auto& element : value) {
    if (!element.is_string()) return invalid_type(element, "a string");
    out.push_back(element.get<std::string>());
  }
  return {};
}

std::expected<void, std::string> read_value(Json& value, core::GuiSettingsView& out) {
  auto view = deserialize_gui_settings_view(value);
  if (!view) return std::unexpected(std::move(view.error()));
  out = std::move(*view);
  return {};
}

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return text;
}

// The command and key appear twice in the result: once in the prefix from invalid_args and once in
// the reason built here.
std::string missing_key(std::string_view key, std::string_view command) {
  std::string reason = "command ";
  reason.append(command).append(" missing required key ").append(key);
  return invalid_args(key, command, reason);
}

std::string bytes_payload(std::string_view key, std::string_view command) {
  std::string reason = "command ";
  reason.append(command)
      .append(" expected a value for key ")
      .append(key)
      .append(" but the IPC call used a bytes payload");
  return invalid_args(key, command, reason);
}

}  // namespace brevane::app::args_detail

namespace brevane::app {
namespace {

std::expected<void, std::string> read_field(const nlohmann::ordered_json& v, std::string& out) {
  if (!v.is_string()) return std::unexpected(core::invalid_type(v, "a string"));
  out = v.get<std::string>();
  return {};
}

std::expected<void, std::string> read_field(const nlohmann::ordered_json& v, bool& out) {
  if (!v.is_boolean()) return std::unexpected(core::invalid_type(v, "a boolean"));
  out = v.get<bool>();
  return {};
}

// Elements go through the text overload, so a bad one is reported as "expected a string", without
// its position.
std::expected<void, std::string> read_field(const nlohmann::ordered_json& v,
                                            std::vector<std::string>& out) {
  if (!v.is_array()) return std::unexpected(core::invalid_type(v, "a sequence"));
  out.clear();
  for (const auto& e : v) {
    std::string text;
    if (auto read = read_field(e, text); !read) return read;
    out.push_back(std::move(text));
  }
  return {};
}

// Must equal the number of fields for_each_field visits: `seen` is indexed by field position
// without a bounds check. The array length error below spells the number out as well.
constexpr std::size_t kFieldCount = 11;

}  // namespace

std::expected<core::GuiSettingsView, std::string> deserialize_gui_settings_view(
    const nlohmann::ordered_json& value) {
  core::GuiSettingsView out;
  std::optional<std::string> failure;
  if (value.is_object()) {
    // Members in document order: the first wrong type is the one reported.
    std::array<bool, kFieldCount> seen{};
    for (const auto& [key, member] : value.items()) {
      std::size_t index = 0;
      out.for_each_field([&](std::string_view name, auto& field) {
        // for_each_field cannot be stopped early, so `failure` turns the remaining visits into
        // no-ops. A key that matches no field marks nothing and is skipped.
        if (!failure && name == key) {
          if (auto read = read_field(member, field); !read) failure = read.error();
          seen[index] = true;
        }
        ++index;
      });
      if (failure) return std::unexpected(std::move(*failure));
    }
    // Then the first missing field in field order.
    std::size_t index = 0;
    out.for_each_field([&](std::string_view name, const auto&) {
      if (!failure && !seen[index]) failure = "missing field `" + std::string(name) + "`";
      ++index;
    });
    if (failure) return std::unexpected(std::move(*failure));
    return out;
  }
  if (value.is_array()) {
    std::size_t index = 0;
    out.for_each_field([&](std::string_view, auto& field) {
      // Types are checked before length: [5] fails on the type of its first value, while three
      // values that fit get "invalid length 3". Values past the last field are never read, only
      // counted.
      if (!failure && index < value.size()) {
        if (auto read = read_field(value[index], field); !read) failure = read.error();
      }
      ++index;
    });
    if (failure) return std::unexpected(std::move(*failure));
    if (value.size() < kFieldCount) {
      return std::unexpected("invalid length " + std::to_string(value.size()) +
                             ", expected struct GuiSettingsView with 11 elements");
    }
    if (value.size() > kFieldCount) {
      return std::unexpected("invalid length " + std::to_string(value.size()) +
                             ", expected fewer elements in array");
    }
    return out;
  }
  return std::unexpected(core::invalid_type(value, "struct GuiSettingsView"));
}

}  // namespace brevane::app
