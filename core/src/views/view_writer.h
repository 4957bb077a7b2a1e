#pragma once
// Compact JSON of view records. A view names its fields once, in order, through a member
// `for_each_field(f)` that calls `f(key, value)` per field; the writer walks that list. Every key
// is always written, absent optionals as null, lists as arrays, byte lists as arrays of numbers;
// texts with ill-formed UTF-8 get U+FFFD in place of each bad sequence.
#include <charconv>
#include <concepts>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/bytes.h"
#include "common/json_text.h"
#include "common/secret.h"

namespace brevane::core {

namespace view_detail {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};

struct FieldProbe {
  template <class V>
  void operator()(std::string_view, const V&) const {}
};

}  // namespace view_detail

template <class T>
concept ViewRecord = requires(const T& view) {
  view.for_each_field(view_detail::FieldProbe{});
};

template <ViewRecord T>
void write_view(std::string& out, const T& view);

template <class T>
void write_view_value(std::string& out, const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, std::string>) {
    append_json_string(out, value);
  } else if constexpr (std::is_same_v<T, SecretString>) {
    append_json_string(out, value.view());
  } else if constexpr (std::unsigned_integral<T>) {
    char digits[24];
    auto [end, ec] =
        std::to_chars(digits, digits + sizeof digits, static_cast<std::uint64_t>(value));
    (void)ec;
    out.append(digits, end);
  } else if constexpr (view_detail::is_optional<T>::value) {
    if (value) {
      write_view_value(out, *value);
    } else {
      out += "null";
    }
  } else if constexpr (std::is_same_v<T, Bytes>) {
    // A byte list is an array of numbers, never hex or base64 text.
    out.push_back('[');
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i != 0) out.push_back(',');
      write_view_value(out, value[i]);
    }
    out.push_back(']');
  } else if constexpr (view_detail::is_vector<T>::value) {
    out.push_back('[');
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i != 0) out.push_back(',');
      write_view_value(out, value[i]);
    }
    out.push_back(']');
  } else if constexpr (std::is_same_v<T, nlohmann::ordered_json>) {
    append_json_document(out, value);
  } else if constexpr (ViewRecord<T>) {
    write_view(out, value);
  } else {
    static_assert(sizeof(T) == 0, "no JSON form for this field type");
  }
}

template <ViewRecord T>
void write_view(std::string& out, const T& view) {
  out.push_back('{');
  bool first = true;
  view.for_each_field([&](std::string_view key, const auto& value) {
    if (!first) out.push_back(',');
    first = false;
    append_json_string(out, key);
    out.push_back(':');
    write_view_value(out, value);
  });
  out.push_back('}');
}

// A command's answer: the view's compact JSON text.
template <ViewRecord T>
std::string serialize_view(const T& view) {
  std::string out;
  out.reserve(128);
  write_view(out, view);
  return out;
}

// An answer that may be absent: the view, or null.
template <ViewRecord T>
std::string serialize_view(const std::optional<T>& view) {
  std::string out;
  out.reserve(128);
  write_view_value(out, view);
  return out;
}

// A list answer: "[", the rows separated by ",", "]"; an empty list is "[]".
template <ViewRecord T>
std::string serialize_view_list(const std::vector<T>& rows) {
  std::string out;
  out.reserve(128);
  write_view_value(out, rows);
  return out;
}

}  // namespace brevane::core
