#pragma once
// How a transaction record names its fields. Each record type lists its fields once, in
// declaration order, in RecordFields<R>::list; the compact JSON, the JSON value, the binary
// writer and the binary reader all walk that one list, so a kind is described in one place.
//
// `txtype` is never listed: every record holds it as its first member, and each codec writes
// it first (as the kind byte in the binary form).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "blocks/transaction_kind.h"
#include "common/u128.h"

namespace brevane::core {

// Specialised by every record type: `kind` and `list` (a std::tuple of the descriptors below).
template <class R>
struct RecordFields;

// uint8 to uint64. `missing` is the writer's text when the flat JSON member is missing or does
// not fit; an `optional` member reads as 0 instead. `alias` is a second member name the writer
// takes when `name` is missing; a `read_first` field is read before all others.
template <class R, class T>
struct UintField {
  T R::*member;
  std::string_view name;
  std::string_view missing = {};
  bool optional = false;
  std::string_view alias = {};
  bool read_first = false;
};

// The record's time (uint32), named `time` or `timestamp` in the record and always read from the
// flat JSON as `timestamp`, then `time`.
template <class R>
struct TimeField {
  std::uint32_t R::*member;
  std::string_view name;
};

// Which length check the binary writer makes on a text field: none, exactly `width` bytes
// before any other conversion of the record, exactly `width` bytes in field order, or exactly
// `width` bytes none of which has its high bit set, in field order.
enum class WidthCheck : std::uint8_t { kNone, kExactFirst, kExact, kExactAscii };

// Text of a nominal width, held and written byte for byte. The reader takes any bytes (not
// UTF-8: "Invalid UTF-8 Data") unless `strict_failure` is set, which then refuses them.
template <class R>
struct TextField {
  std::string R::*member;
  std::string_view name;
  std::size_t width;
  std::string_view missing;
  WidthCheck check = WidthCheck::kNone;
  std::string_view width_failure = {};
  std::string_view strict_failure = {};
};

// A 22-byte address: a short address, or a vanity address when `vanity` is set. `invalid` is
// the writer's text for a text it cannot convert, `invalid_bytes` the reader's for bad bytes.
template <class R>
struct AddressField {
  std::string R::*member;
  std::string_view name;
  std::string_view missing;
  std::string_view invalid;
  std::string_view invalid_bytes;
  bool vanity = false;
};

// A hash32 or signature: hex text in the record, its bytes in the binary form. The writer's
// hex fault follows `hex_failure`; with `length_failure` set the decoded bytes must be `width`.
template <class R>
struct HexField {
  std::string R::*member;
  std::string_view name;
  std::size_t width;
  std::string_view missing;
  std::string_view hex_failure;
  std::string_view length_failure = {};
};

// The typed `value` of a storage value record (bool, 8- to 128-bit integers); `type_word` names
// the type in the writer's texts ("Missing u8 value.", "Invalid i8 value.").
template <class R, class T>
struct StorageValueField {
  T R::*member;
  std::string_view type_word;
};

// The unsigned record inside a signed record, under the key of its kind.
template <class R, class U>
struct NestedField {
  U R::*member;
};

template <class T>
struct IsNestedField : std::false_type {};
template <class R, class U>
struct IsNestedField<NestedField<R, U>> : std::true_type {};

// A signed record is one whose list begins with its unsigned record.
template <class R>
concept SignedRecord =
    IsNestedField<std::remove_cvref_t<decltype(std::get<0>(RecordFields<R>::list))>>::value;
template <class R>
concept UnsignedRecord = requires(const R& r) {
  RecordFields<R>::kind;
  r.txtype;
}
&&!SignedRecord<R>;

// The kinds that have a canonical compact JSON and a transaction hash.
constexpr bool is_hashed_kind(TransactionKind kind) {
  return kind_info(kind).hashed;
}

// Calls fn(descriptor) for every field of R in declaration order.
template <class R, class Fn>
constexpr void for_each_field(Fn&& fn) {
  std::apply([&](const auto&... field) { (fn(field), ...); }, RecordFields<R>::list);
}

// Calls fn(descriptor) in declaration order until one returns false; false when one did.
template <class R, class Fn>
constexpr bool all_fields(Fn&& fn) {
  return std::apply([&](const auto&... field) { return (fn(field) && ...); },
                    RecordFields<R>::list);
}

template <class R>
constexpr std::size_t body_bytes_of();

template <class R, class T>
constexpr std::size_t field_width(const UintField<R, T>&) {
  return sizeof(T);
}
template <class R>
constexpr std::size_t field_width(const TimeField<R>&) {
  return 4;
}
template <class R>
constexpr std::size_t field_width(const TextField<R>& f) {
  return f.width;
}
template <class R>
constexpr std::size_t field_width(const AddressField<R>&) {
  return 22;
}
template <class R>
constexpr std::size_t field_width(const HexField<R>& f) {
  return f.width;
}
template <class R, class T>
constexpr std::size_t field_width(const StorageValueField<R, T>&) {
  return sizeof(T);
}
template <class R, class U>
constexpr std::size_t field_width(const NestedField<R, U>&) {
  return body_bytes_of<U>();
}

// Sum of the field widths: the length of the binary form after the kind byte.
template <class R>
constexpr std::size_t body_bytes_of() {
  std::size_t total = 0;
  for_each_field<R>([&](const auto& f) { total += field_width(f); });
  return total;
}

// True when the fields of a signed record add up to its kind's body length.
template <class R>
constexpr bool body_matches_kind() {
  return body_bytes_of<R>() == kind_info(RecordFields<R>::kind).body_bytes;
}

}  // namespace brevane::core
