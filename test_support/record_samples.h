#pragma once
// Sample transaction records of every kind and their flat transaction JSON, as the tests and the
// fuzz seeds use them.
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>

#include "blocks/all_kinds.h"
#include "blocks/record_json.h"
#include "common/hex.h"
#include "common/u128.h"

namespace brevane::core::samples {

inline const std::string kSender = "00112233445566778899aabbccddeeff00112233.bvtc";
inline const std::string kReceiver = "ffeeddccbbaa99887766554433221100ffeeddcc.bvc";

// Fills every field of a record with a distinct, valid sample value.
template <class R>
struct Sampler {
  R& r;
  int n = 1;
  template <class T>
  void operator()(const UintField<R, T>& f) {
    r.*f.member = static_cast<T>(100 + n++);
  }
  void operator()(const TimeField<R>& f) { r.*f.member = 1718000000; }
  void operator()(const TextField<R>& f) {
    std::string text = "t" + std::to_string(n++);
    text.resize(f.width, ' ');
    r.*f.member = text;
  }
  void operator()(const AddressField<R>& f) {
    r.*f.member = f.vanity ? std::string(15, ' ') + "alice.bvtc" : (n++ % 2 ? kSender : kReceiver);
  }
  void operator()(const HexField<R>& f) {
    r.*f.member = hex_encode(Bytes(f.width, static_cast<std::uint8_t>(n++)));
  }
  template <class T>
  void operator()(const StorageValueField<R, T>& f) {
    if constexpr (std::is_same_v<T, bool>) {
      r.*f.member = true;
    } else if constexpr (std::is_same_v<T, u128>) {
      r.*f.member = kU128Max;
    } else if constexpr (std::is_same_v<T, i128>) {
      r.*f.member = kI128Min;
    } else if constexpr (std::is_signed_v<T>) {
      r.*f.member = std::numeric_limits<T>::min();
    } else {
      r.*f.member = std::numeric_limits<T>::max();
    }
  }
  template <class U>
  void operator()(const NestedField<R, U>& f) {
    Sampler<U> nested{r.*f.member, n};
    for_each_field<U>(nested);
    n = nested.n;
  }
};

template <class S>
S sample() {
  S s{};
  Sampler<S> sampler{s};
  for_each_field<S>(sampler);
  return s;
}

// The flat transaction JSON of the JSON value of a signed record of kind `code` (2-113), as the
// builders write it: the unsigned record's members at the top ("time" as "timestamp"), a
// storage kind's record also nested under its key, then the signed record's other members.
inline nlohmann::ordered_json flat_of_value(const nlohmann::ordered_json& value,
                                            std::uint8_t code) {
  auto it = value.begin();
  const nlohmann::ordered_json& nested = *it;
  nlohmann::ordered_json flat = nlohmann::ordered_json::object();
  for (const auto& [key, member] : nested.items()) {
    flat[key == "time" ? "timestamp" : key] = member;
  }
  flat["hash"] = std::string(64, 'a');
  if (code >= 100 && code <= 113) flat[it.key()] = nested;
  for (++it; it != value.end(); ++it) flat[it.key()] = *it;
  return flat;
}

template <class S>
nlohmann::ordered_json flat_of(const S& s) {
  return flat_of_value(*record_to_value(s, WideValue::kText), kind_code(RecordFields<S>::kind));
}

// The flat JSON of the write-only kinds 200-202: the unsigned record's members and the
// signature side by side.
template <class S>
nlohmann::ordered_json flat_of_write_only(const S& s) {
  nlohmann::ordered_json flat = nlohmann::ordered_json::object();
  flat["txtype"] = kind_code(RecordFields<S>::kind);
  const nlohmann::ordered_json value =
      *record_to_value(s.*std::get<0>(RecordFields<S>::list).member);
  for (const auto& [key, member] : value.items()) flat[key] = member;
  flat["signature"] = s.signature;
  return flat;
}

}  // namespace brevane::core::samples
