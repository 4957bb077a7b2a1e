/*
 * Describes the storage value records to the shared codecs. Each kind has an unsigned struct,
 * whose fields are hashed, and a signed struct that wraps it with a signature; RecordFields
 * specialisations list the members of both in order. The helpers in storage_detail supply the
 * entries that the typed kinds and the string kind have in common, so a change there reaches all
 * twelve. The usual path is to fill an unsigned record, hash it, sign the hash and join the two
 * with a new_signed function. Lengths are not checked on that path; the list entries carry them
 * for the binary writer.
 */
#pragma once
// Kinds 101 to 112: one typed value written under a field key of a storage key. The eleven
// typed kinds share one record shape (UnsignedStorageValue) and one field list; the string
// kind (107) has its own record with `previous`.
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "blocks/record_fields.h"

namespace brevane::core {

// Kind is a template argument as well as a member value, so records of different kinds are
// different types and pick their own overload and field list. The aliases below fix which T goes
// with which Kind.
template <class T, TransactionKind Kind>
struct UnsignedStorageValue {
  // Starts as Kind but stays an ordinary member: the JSON value conversion writes whatever it
  // holds, while the field list still follows Kind.
  std::uint8_t txtype = kind_code(Kind);
  std::uint32_t time = 0;
  // Hex text of a 32-byte hash, so 64 digits.
  std::string storagekey;
  // Exactly 50 bytes for the binary writer; nothing in this struct pads a shorter key.
  std::string key;
  // The braces zero the value: 0 for integers, false for bool.
  T value{};
  std::string address;
  std::uint64_t txfee = 0;
  // Compares hex members as text, so "AB" and "ab" differ although they decode to the same byte.
  bool operator==(const UnsignedStorageValue&) const = default;
};

// Has no txtype of its own; the nested record's one speaks for both.
template <class T, TransactionKind Kind>
struct StorageValue {
  UnsignedStorageValue<T, Kind> unsigned_value;
  // Hex text, 1332 digits for the 666 bytes of the list entry.
  std::string signature;
  bool operator==(const StorageValue&) const = default;
};

using UnsignedStorageBool = UnsignedStorageValue<bool, TransactionKind::kStorageBool>;
using UnsignedStorageU8 = UnsignedStorageValue<std::uint8_t, TransactionKind::kStorageU8>;
using UnsignedStorageU16 = UnsignedStorageValue<std::uint16_t, TransactionKind::kStorageU16>;
using UnsignedStorageU32 = UnsignedStorageValue<std::uint32_t, TransactionKind::kStorageU32>;
using UnsignedStorageU64 = UnsignedStorageValue<std::uint64_t, TransactionKind::kStorageU64>;
using UnsignedStorageU128 = UnsignedStorageValue<u128, TransactionKind::kStorageU128>;
using UnsignedStorageI8 = UnsignedStorageValue<std::int8_t, TransactionKind::kStorageI8>;
using UnsignedStorageI16 = UnsignedStorageValue<std::int16_t, TransactionKind::kStorageI16>;
using UnsignedStorageI32 = UnsignedStorageValue<std::int32_t, TransactionKind::kStorageI32>;
using UnsignedStorageI64 = UnsignedStorageValue<std::int64_t, TransactionKind::kStorageI64>;
using UnsignedStorageI128 = UnsignedStorageValue<i128, TransactionKind::kStorageI128>;
using StorageBool = StorageValue<bool, TransactionKind::kStorageBool>;
using StorageU8 = StorageValue<std::uint8_t, TransactionKind::kStorageU8>;
using StorageU16 = StorageValue<std::uint16_t, TransactionKind::kStorageU16>;
using StorageU32 = StorageValue<std::uint32_t, TransactionKind::kStorageU32>;
using StorageU64 = StorageValue<std::uint64_t, TransactionKind::kStorageU64>;
using StorageU128 = StorageValue<u128, TransactionKind::kStorageU128>;
using StorageI8 = StorageValue<std::int8_t, TransactionKind::kStorageI8>;
using StorageI16 = StorageValue<std::int16_t, TransactionKind::kStorageI16>;
using StorageI32 = StorageValue<std::int32_t, TransactionKind::kStorageI32>;
using StorageI64 = StorageValue<std::int64_t, TransactionKind::kStorageI64>;
using StorageI128 = StorageValue<i128, TransactionKind::kStorageI128>;

// Carries previous between address and txfee, which the typed shape lacks, so it is a separate
// struct and templates that deduce T and Kind do not accept it.
struct UnsignedStorageString {
  std::uint8_t txtype = kind_code(TransactionKind::kStorageString);
  std::uint32_t time = 0;
  std::string storagekey;
  std::string key;
  // Exactly 180 for the binary writer, counted in bytes and not characters: "é" in UTF-8 takes two
  // of them.
  std::string value;
  std::string address;
  std::string previous;
  std::uint64_t txfee = 0;
  bool operator==(const UnsignedStorageString&) const = default;
};

struct StorageString {
  UnsignedStorageString unsigned_storage;
  std::string signature;
  bool operator==(const StorageString&) const = default;
};

namespace storage_detail {
// The fields that every storage value kind shares, around its `value`.
template <class R>
constexpr auto head() {
  // key uses kExactFirst, so a wrong key length is reported before a bad storagekey hash although
  // storagekey comes earlier in the record. The third text on storagekey also demands 32 decoded
  // bytes, so 62 hex digits (31 bytes) are refused.
  return std::tuple{
      TimeField<R>{&R::time, "time"},
      HexField<R>{&R::storagekey, "storagekey", 32, "Missing storage key hash.",
                  "Invalid storage key hash: ", "Invalid storage key byte length"},
      TextField<R>{&R::key, "key", 50, "Missing storage field key.", WidthCheck::kExactFirst,
                   "Invalid storage value key length"},
  };
}
template <class R>
constexpr auto address() {
  // vanity is left false, so the entry takes a short address, 22 bytes in the binary form.
  return AddressField<R>{&R::address, "address", "Missing storage writer wallet address.",
                         "Invalid storage value short address",
                         "Invalid storage value short address bytes"};
}
template <class R>
constexpr auto txfee() {
  // optional stays false, so a missing txfee is an error and is not read as 0.
  return UintField<R, std::uint64_t>{&R::txfee, "txfee", "Missing or invalid txfee."};
}
template <class R>
constexpr auto signature() {
  // The last text ends in a colon and a space because the hex fault is appended to it.
  return HexField<R>{&R::signature, "signature", 666, "Missing transaction signature.",
                     "Invalid storage value signature hex: "};
}
}  // namespace storage_detail

// One partial specialisation serves the eleven typed kinds; T changes just the value entry and its
// width.
template <class T, TransactionKind Kind>
struct RecordFields<UnsignedStorageValue<T, Kind>> {
  using R = UnsignedStorageValue<T, Kind>;
  static constexpr TransactionKind kind = Kind;
  // tuple_cat flattens the three head entries into the list; nested as one tuple, they would reach
  // for_each_field as an element that no field_width overload accepts. storage_type supplies the
  // word in the writer's texts, such as u8 in "Missing u8 value."
  static constexpr auto list =
      std::tuple_cat(storage_detail::head<R>(),
                     std::tuple{StorageValueField<R, T>{&R::value, kind_info(Kind).storage_type},
                                storage_detail::address<R>(), storage_detail::txfee<R>()});
};

template <class T, TransactionKind Kind>
struct RecordFields<StorageValue<T, Kind>> {
  using R = StorageValue<T, Kind>;
  static constexpr TransactionKind kind = Kind;
  // The nested entry must stay first: SignedRecord looks at element 0, and the signature bytes
  // follow the unsigned body.
  static constexpr std::tuple list{
      NestedField<R, UnsignedStorageValue<T, Kind>>{&R::unsigned_value},
      storage_detail::signature<R>(),
  };
};

template <>
struct RecordFields<UnsignedStorageString> {
  using R = UnsignedStorageString;
  static constexpr TransactionKind kind = TransactionKind::kStorageString;
  // value uses kExact, so its length is checked in field order, while the check on key runs before
  // any conversion. The order here sets the JSON key order and the hash input, so moving previous
  // would change the hashes.
  static constexpr auto list = std::tuple_cat(
      storage_detail::head<R>(),
      std::tuple{
          TextField<R>{&R::value, "value", 180, "Missing string value.", WidthCheck::kExact,
                       "Invalid storage string value length"},
          storage_detail::address<R>(),
          HexField<R>{&R::previous, "previous", 32, "Missing previous string hash.",
                      "Invalid previous string hash: ", "Invalid previous string hash length"},
          storage_detail::txfee<R>(),
      });
};

template <>
struct RecordFields<StorageString> {
  using R = StorageString;
  static constexpr TransactionKind kind = TransactionKind::kStorageString;
  // The member is unsigned_storage here and unsigned_value in the typed kinds, so code meant for
  // both should reach it through the list.
  static constexpr std::tuple list{
      NestedField<R, UnsignedStorageString>{&R::unsigned_storage},
      storage_detail::signature<R>(),
  };
};

// A typed kind adds up to 4 + 32 + 50 + sizeof(T) + 22 + 8 + 666, which is 782 plus the value: 783
// for a one-byte bool, 784 for u16, 790 for i64 and 798 for u128. The string kind gives 4 + 32 +
// 50 + 180 + 22 + 32 + 8 + 666 = 994. The kind byte is not counted. Changing a width stops the
// build here unless kind_info changes with it.
static_assert(body_matches_kind<StorageBool>() && body_matches_kind<StorageU16>() &&
              body_matches_kind<StorageU128>() && body_matches_kind<StorageI64>() &&
              body_matches_kind<StorageString>());

// The signed records; check nothing.
template <class T, TransactionKind Kind>
StorageValue<T, Kind> new_signed_storage_value(UnsignedStorageValue<T, Kind> unsigned_value,
                                               std::string_view signature) {
  // An empty or malformed signature goes in unchanged, since nothing here decodes the hex.
  return {std::move(unsigned_value), std::string(signature)};
}
StorageBool new_signed_storage_bool(UnsignedStorageBool record, std::string_view signature);
StorageU8 new_signed_storage_u8(UnsignedStorageU8 record, std::string_view signature);
StorageU16 new_signed_storage_u16(UnsignedStorageU16 record, std::string_view signature);
StorageU32 new_signed_storage_u32(UnsignedStorageU32 record, std::string_view signature);
StorageU64 new_signed_storage_u64(UnsignedStorageU64 record, std::string_view signature);
StorageU128 new_signed_storage_u128(UnsignedStorageU128 record, std::string_view signature);
StorageString new_signed_storage_string(UnsignedStorageString record, std::string_view signature);
StorageI8 new_signed_storage_i8(UnsignedStorageI8 record, std::string_view signature);
StorageI16 new_signed_storage_i16(UnsignedStorageI16 record, std::string_view signature);
StorageI32 new_signed_storage_i32(UnsignedStorageI32 record, std::string_view signature);
StorageI64 new_signed_storage_i64(UnsignedStorageI64 record, std::string_view signature);
StorageI128 new_signed_storage_i128(UnsignedStorageI128 record, std::string_view signature);

// The transaction hash of any of the twelve storage value records: Skein-256 hex of its
// canonical compact JSON. The typed names are the same operation.
std::string hash_unsigned_storage_value(const UnsignedStorageBool& record);
std::string hash_unsigned_storage_value(const UnsignedStorageU8& record);
std::string hash_unsigned_storage_value(const UnsignedStorageU16& record);
std::string hash_unsigned_storage_value(const UnsignedStorageU32& record);
std::string hash_unsigned_storage_value(const UnsignedStorageU64& record);
std::string hash_unsigned_storage_value(const UnsignedStorageU128& record);
std::string hash_unsigned_storage_value(const UnsignedStorageString& record);
std::string hash_unsigned_storage_value(const UnsignedStorageI8& record);
std::string hash_unsigned_storage_value(const UnsignedStorageI16& record);
std::string hash_unsigned_storage_value(const UnsignedStorageI32& record);
std::string hash_unsigned_storage_value(const UnsignedStorageI64& record);
std::string hash_unsigned_storage_value(const UnsignedStorageI128& record);
// Forwards to the overload for its type, so both names give the same hash; inline lets the
// definition sit in a header that several sources include.
inline std::string hash_unsigned_storage_bool(const UnsignedStorageBool& r) {
  return hash_unsigned_storage_value(r);
}
inline std::string hash_unsigned_storage_u8(const UnsignedStorageU8& r) {
  return hash_unsigned_storage_value(r);
}
inline std::string hash_unsigned_storage_u16(const UnsignedStorageU16& r) {
  return hash_unsigned_storage_value(r);
}
inline std::string hash_unsigned_storage_u32(const UnsignedStorageU32& r) {
  return hash_unsigned_storage_value(r);
}
inline std::string hash_unsigned_storage_u64(const UnsignedStorageU64& r) {
  return hash_unsigned_storage_value(r);
}
inline std::string hash_unsigned_storage_u128(const UnsignedStorageU128& r) {
  return hash_unsigned_storage_value(r);
}
inline std::string hash_unsigned_storage_string(const UnsignedStorageString& r) {
  return hash_unsigned_storage_value(r);
}
inline std::string hash_unsigned_storage_i8(const UnsignedStorageI8& r) {
  return hash_unsigned_storage_value(r);
}
inline std::string hash_unsigned_storage_i16(const UnsignedStorageI16& r) {
  return hash_unsigned_storage_value(r);
}
inline std::string hash_unsigned_storage_i32(const UnsignedStorageI32& r) {
  return hash_unsigned_storage_value(r);
}
inline std::string hash_unsigned_storage_i64(const UnsignedStorageI64& r) {
  return hash_unsigned_storage_value(r);
}
inline std::string hash_unsigned_storage_i128(const UnsignedStorageI128& r) {
  return hash_unsigned_storage_value(r);
}

// The canonical compact JSON of each record, the hash input.
std::string write_compact_unsigned_storage_bool(const UnsignedStorageBool& record);
std::string write_compact_unsigned_storage_u8(const UnsignedStorageU8& record);
std::string write_compact_unsigned_storage_u16(const UnsignedStorageU16& record);
std::string write_compact_unsigned_storage_u32(const UnsignedStorageU32& record);
std::string write_compact_unsigned_storage_u64(const UnsignedStorageU64& record);
std::string write_compact_unsigned_storage_u128(const UnsignedStorageU128& record);
std::string write_compact_unsigned_storage_string(const UnsignedStorageString& record);
std::string write_compact_unsigned_storage_i8(const UnsignedStorageI8& record);
std::string write_compact_unsigned_storage_i16(const UnsignedStorageI16& record);
std::string write_compact_unsigned_storage_i32(const UnsignedStorageI32& record);
std::string write_compact_unsigned_storage_i64(const UnsignedStorageI64& record);
std::string write_compact_unsigned_storage_i128(const UnsignedStorageI128& record);

// JSON values, keys in declaration order. The u128 conversion fails with "number out of range"
// above 18446744073709551615; the 128-bit signed records and StorageU128 have none.
nlohmann::ordered_json unsigned_storage_bool_to_value(const UnsignedStorageBool& record);
// json_fwd.hpp just declares the JSON type, so a caller that uses the returned value must include
// the full nlohmann header.
nlohmann::ordered_json unsigned_storage_u8_to_value(const UnsignedStorageU8& record);
nlohmann::ordered_json unsigned_storage_u16_to_value(const UnsignedStorageU16& record);
nlohmann::ordered_json unsigned_storage_u32_to_value(const UnsignedStorageU32& record);
nlohmann::ordered_json unsigned_storage_u64_to_value(const UnsignedStorageU64& record);
// Test the result before use; dereferencing an expected that holds an error is undefined
// behaviour.
std::expected<nlohmann::ordered_json, std::string> unsigned_storage_u128_to_value(
    const UnsignedStorageU128& record);
nlohmann::ordered_json unsigned_storage_string_to_value(const UnsignedStorageString& record);
nlohmann::ordered_json unsigned_storage_i8_to_value(const UnsignedStorageI8& record);
nlohmann::ordered_json unsigned_storage_i16_to_value(const UnsignedStorageI16& record);
nlohmann::ordered_json unsigned_storage_i32_to_value(const UnsignedStorageI32& record);
nlohmann::ordered_json unsigned_storage_i64_to_value(const UnsignedStorageI64& record);
// The result has the unsigned object under the kind's own key, with txtype and the fields inside
// it, and signature beside it.
nlohmann::ordered_json storage_bool_transaction_to_value(const StorageBool& record);
nlohmann::ordered_json storage_u8_transaction_to_value(const StorageU8& record);
nlohmann::ordered_json storage_u16_transaction_to_value(const StorageU16& record);
nlohmann::ordered_json storage_u32_transaction_to_value(const StorageU32& record);
nlohmann::ordered_json storage_u64_transaction_to_value(const StorageU64& record);
nlohmann::ordered_json storage_string_transaction_to_value(const StorageString& record);
nlohmann::ordered_json storage_i8_transaction_to_value(const StorageI8& record);
nlohmann::ordered_json storage_i16_transaction_to_value(const StorageI16& record);
nlohmann::ordered_json storage_i32_transaction_to_value(const StorageI32& record);
nlohmann::ordered_json storage_i64_transaction_to_value(const StorageI64& record);

// The nested u128 record that a builder puts into flat transaction JSON: `value` a number up
// to 18446744073709551615 and decimal text above. Never fails.
nlohmann::ordered_json unsigned_storage_u128_to_nested_value(const UnsignedStorageU128& record);

}  // namespace brevane::core
