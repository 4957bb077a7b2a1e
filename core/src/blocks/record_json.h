#pragma once
// JSON values of records: objects whose keys keep declaration order, 64-bit integers exact.
#include <expected>
#include <nlohmann/json.hpp>
#include <string>

#include "blocks/record_fields.h"

namespace brevane::core {

// How a 128-bit storage value becomes JSON: a number that must fit 64 bits ("number out of
// range" otherwise), always decimal text, or a number where it fits and decimal text above.
enum class WideValue : std::uint8_t { kNumberOrFail, kText, kNumberElseText };

inline constexpr std::string_view kNumberOutOfRange = "number out of range";

namespace value_detail {

template <class R>
struct Builder {
  nlohmann::ordered_json& out;
  const R& record;
  WideValue wide;
  std::string failure;

  template <class T>
  bool operator()(const UintField<R, T>& f) {
    out[std::string(f.name)] = static_cast<std::uint64_t>(record.*f.member);
    return true;
  }
  bool operator()(const TimeField<R>& f) {
    out[std::string(f.name)] = static_cast<std::uint64_t>(record.*f.member);
    return true;
  }
  bool operator()(const TextField<R>& f) { return text(f.name, record.*f.member); }
  bool operator()(const AddressField<R>& f) { return text(f.name, record.*f.member); }
  bool operator()(const HexField<R>& f) { return text(f.name, record.*f.member); }
  template <class T>
  bool operator()(const StorageValueField<R, T>& f) {
    const T& v = record.*f.member;
    auto& slot = out["value"];
    if constexpr (std::is_same_v<T, bool>) {
      slot = v;
    } else if constexpr (std::is_same_v<T, u128> || std::is_same_v<T, i128>) {
      const bool fits = std::is_same_v<T, u128>
                            ? v <= static_cast<T>(UINT64_MAX)
                            : (v >= static_cast<T>(INT64_MIN) && v <= static_cast<T>(INT64_MAX));
      const auto text = [&] {
        if constexpr (std::is_same_v<T, u128>)
          return u128_to_string(v);
        else
          return i128_to_string(v);
      };
      if (wide == WideValue::kText || (wide == WideValue::kNumberElseText && !fits)) {
        slot = text();
      } else if (!fits) {
        failure = kNumberOutOfRange;
        return false;
      } else if constexpr (std::is_same_v<T, u128>) {
        slot = static_cast<std::uint64_t>(v);
      } else {
        slot = static_cast<std::int64_t>(v);
      }
    } else if constexpr (std::is_signed_v<T>) {
      slot = static_cast<std::int64_t>(v);
    } else {
      slot = static_cast<std::uint64_t>(v);
    }
    return true;
  }
  template <class U>
  bool operator()(const NestedField<R, U>& f);
  bool text(std::string_view name, const std::string& value) {
    out[std::string(name)] = value;
    return true;
  }
};

}  // namespace value_detail

// The JSON value of any record: an unsigned record gives `txtype` then its fields; a signed
// record gives its unsigned record under its kind's key, then `hash` and signatures where it
// has them. Fails only for a 128-bit value that `wide` does not let through.
template <class R>
std::expected<nlohmann::ordered_json, std::string> record_to_value(
    const R& record, WideValue wide = WideValue::kNumberOrFail) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  if constexpr (UnsignedRecord<R>) out["txtype"] = static_cast<std::uint64_t>(record.txtype);
  value_detail::Builder<R> builder{out, record, wide, {}};
  if (!all_fields<R>(builder)) return std::unexpected(std::move(builder.failure));
  return out;
}

template <class R>
template <class U>
bool value_detail::Builder<R>::operator()(const NestedField<R, U>& f) {
  auto nested = record_to_value(record.*f.member, wide);
  if (!nested) {
    failure = std::move(nested.error());
    return false;
  }
  out[std::string(kind_info(RecordFields<R>::kind).unsigned_key)] = std::move(*nested);
  return true;
}

// For records that hold no 128-bit value, whose conversion cannot fail.
template <class R>
nlohmann::ordered_json record_to_value_infallible(const R& record) {
  return *record_to_value(record, WideValue::kText);
}

}  // namespace brevane::core
