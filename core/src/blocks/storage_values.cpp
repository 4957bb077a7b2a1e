/*
 * Wraps the shared record templates in ordinary functions named by value type; the templates do
 * the work by walking the field list of the record they are given. A caller fills an unsigned
 * record, hashes it, has the hash signed and joins record and signature with the matching
 * new_signed function. Changing a field after hashing changes the hash input, so the record must
 * stay as it was until it is joined. The u128 kind stands apart: its JSON form depends on a
 * WideValue choice, so it has two conversions.
 */
#include "blocks/storage_values.h"

#include "blocks/compact_json.h"
#include "blocks/record_json.h"

namespace brevane::core {

StorageBool new_signed_storage_bool(UnsignedStorageBool record, std::string_view signature) {
  // T and Kind are deduced from the record, so the result has the same pair, which is exactly the
  // type StorageBool names.
  return new_signed_storage_value(std::move(record), signature);
}

StorageU8 new_signed_storage_u8(UnsignedStorageU8 record, std::string_view signature) {
  return new_signed_storage_value(std::move(record), signature);
}

StorageU16 new_signed_storage_u16(UnsignedStorageU16 record, std::string_view signature) {
  return new_signed_storage_value(std::move(record), signature);
}

StorageU32 new_signed_storage_u32(UnsignedStorageU32 record, std::string_view signature) {
  return new_signed_storage_value(std::move(record), signature);
}

StorageU64 new_signed_storage_u64(UnsignedStorageU64 record, std::string_view signature) {
  // The record is taken by value and moved on, so a caller that passes a temporary avoids copying
  // its strings.
  return new_signed_storage_value(std::move(record), signature);
}

StorageU128 new_signed_storage_u128(UnsignedStorageU128 record, std::string_view signature) {
  return new_signed_storage_value(std::move(record), signature);
}

StorageString new_signed_storage_string(UnsignedStorageString record, std::string_view signature) {
  // Built directly, because UnsignedStorageString is a struct of its own and not an
  // UnsignedStorageValue, so the template could not deduce its arguments from it.
  return {std::move(record), std::string(signature)};
}

StorageI8 new_signed_storage_i8(UnsignedStorageI8 record, std::string_view signature) {
  return new_signed_storage_value(std::move(record), signature);
}

StorageI16 new_signed_storage_i16(UnsignedStorageI16 record, std::string_view signature) {
  return new_signed_storage_value(std::move(record), signature);
}

StorageI32 new_signed_storage_i32(UnsignedStorageI32 record, std::string_view signature) {
  return new_signed_storage_value(std::move(record), signature);
}

StorageI64 new_signed_storage_i64(UnsignedStorageI64 record, std::string_view signature) {
  return new_signed_storage_value(std::move(record), signature);
}

StorageI128 new_signed_storage_i128(UnsignedStorageI128 record, std::string_view signature) {
  return new_signed_storage_value(std::move(record), signature);
}

std::string hash_unsigned_storage_value(const UnsignedStorageBool& record) {
  // The overload is chosen by record type, and Kind is part of that type, so a record cannot reach
  // another kind's field list.
  return transaction_hash(record);
}

std::string hash_unsigned_storage_value(const UnsignedStorageU8& record) {
  return transaction_hash(record);
}

std::string hash_unsigned_storage_value(const UnsignedStorageU16& record) {
  return transaction_hash(record);
}

std::string hash_unsigned_storage_value(const UnsignedStorageU32& record) {
  return transaction_hash(record);
}

std::string hash_unsigned_storage_value(const UnsignedStorageU64& record) {
  return transaction_hash(record);
}

std::string hash_unsigned_storage_value(const UnsignedStorageU128& record) {
  return transaction_hash(record);
}

std::string hash_unsigned_storage_value(const UnsignedStorageString& record) {
  // previous is in the field list too, so changing it alone changes the hash input.
  return transaction_hash(record);
}

std::string hash_unsigned_storage_value(const UnsignedStorageI8& record) {
  return transaction_hash(record);
}

std::string hash_unsigned_storage_value(const UnsignedStorageI16& record) {
  return transaction_hash(record);
}

std::string hash_unsigned_storage_value(const UnsignedStorageI32& record) {
  return transaction_hash(record);
}

std::string hash_unsigned_storage_value(const UnsignedStorageI64& record) {
  return transaction_hash(record);
}

std::string hash_unsigned_storage_value(const UnsignedStorageI128& record) {
  return transaction_hash(record);
}

std::string write_compact_unsigned_storage_bool(const UnsignedStorageBool& record) {
  return compact_json_bytes(record);
}

std::string write_compact_unsigned_storage_u8(const UnsignedStorageU8& record) {
  return compact_json_bytes(record);
}

std::string write_compact_unsigned_storage_u16(const UnsignedStorageU16& record) {
  return compact_json_bytes(record);
}

std::string write_compact_unsigned_storage_u32(const UnsignedStorageU32& record) {
  return compact_json_bytes(record);
}

std::string write_compact_unsigned_storage_u64(const UnsignedStorageU64& record) {
  return compact_json_bytes(record);
}

std::string write_compact_unsigned_storage_u128(const UnsignedStorageU128& record) {
  // Takes no WideValue and returns no error, unlike the u128 JSON value below, so the hash input
  // does not depend on that choice.
  return compact_json_bytes(record);
}

std::string write_compact_unsigned_storage_string(const UnsignedStorageString& record) {
  return compact_json_bytes(record);
}

std::string write_compact_unsigned_storage_i8(const UnsignedStorageI8& record) {
  return compact_json_bytes(record);
}

std::string write_compact_unsigned_storage_i16(const UnsignedStorageI16& record) {
  return compact_json_bytes(record);
}

std::string write_compact_unsigned_storage_i32(const UnsignedStorageI32& record) {
  return compact_json_bytes(record);
}

std::string write_compact_unsigned_storage_i64(const UnsignedStorageI64& record) {
  return compact_json_bytes(record);
}

std::string write_compact_unsigned_storage_i128(const UnsignedStorageI128& record) {
  return compact_json_bytes(record);
}

nlohmann::ordered_json unsigned_storage_bool_to_value(const UnsignedStorageBool& record) {
  // The value becomes JSON true or false, because the builder tests for bool before the integer
  // branches.
  return record_to_value_infallible(record);
}

nlohmann::ordered_json storage_bool_transaction_to_value(const StorageBool& record) {
  // The unsigned record goes under the key that kind_info gives for the kind, not under the C++
  // member name, and signature follows it.
  return record_to_value_infallible(record);
}

nlohmann::ordered_json unsigned_storage_u8_to_value(const UnsignedStorageU8& record) {
  // Widened to 64 bits first, so 200 is stored as the number 200 and not treated as a character.
  return record_to_value_infallible(record);
}

nlohmann::ordered_json storage_u8_transaction_to_value(const StorageU8& record) {
  return record_to_value_infallible(record);
}

nlohmann::ordered_json unsigned_storage_u16_to_value(const UnsignedStorageU16& record) {
  return record_to_value_infallible(record);
}

nlohmann::ordered_json storage_u16_transaction_to_value(const StorageU16& record) {
  return record_to_value_infallible(record);
}

nlohmann::ordered_json unsigned_storage_u32_to_value(const UnsignedStorageU32& record) {
  return record_to_value_infallible(record);
}

nlohmann::ordered_json storage_u32_transaction_to_value(const StorageU32& record) {
  return record_to_value_infallible(record);
}

nlohmann::ordered_json unsigned_storage_u64_to_value(const UnsignedStorageU64& record) {
  // The full range is kept: 18446744073709551615 stays an exact unsigned integer.
  return record_to_value_infallible(record);
}

nlohmann::ordered_json storage_u64_transaction_to_value(const StorageU64& record) {
  return record_to_value_infallible(record);
}

nlohmann::ordered_json unsigned_storage_string_to_value(const UnsignedStorageString& record) {
  // Text is copied as it is, padding included. nlohmann's dump() throws on bytes that are not
  // UTF-8 under its default error handler, so such a value converts here and fails later when
  // printed.
  return record_to_value_infallible(record);
}

nlohmann::ordered_json storage_string_transaction_to_value(const StorageString& record) {
  return record_to_value_infallible(record);
}

nlohmann::ordered_json unsigned_storage_i8_to_value(const UnsignedStorageI8& record) {
  // Goes through int64, so -5 keeps its sign in the JSON.
  return record_to_value_infallible(record);
}

nlohmann::ordered_json storage_i8_transaction_to_value(const StorageI8& record) {
  return record_to_value_infallible(record);
}

nlohmann::ordered_json unsigned_storage_i16_to_value(const UnsignedStorageI16& record) {
  return record_to_value_infallible(record);
}

nlohmann::ordered_json storage_i16_transaction_to_value(const StorageI16& record) {
  return record_to_value_infallible(record);
}

nlohmann::ordered_json unsigned_storage_i32_to_value(const UnsignedStorageI32& record) {
  return record_to_value_infallible(record);
}

nlohmann::ordered_json storage_i32_transaction_to_value(const StorageI32& record) {
  return record_to_value_infallible(record);
}

nlohmann::ordered_json unsigned_storage_i64_to_value(const UnsignedStorageI64& record) {
  return record_to_value_infallible(record);
}

nlohmann::ordered_json storage_i64_transaction_to_value(const StorageI64& record) {
  return record_to_value_infallible(record);
}

std::expected<nlohmann::ordered_json, std::string> unsigned_storage_u128_to_value(
    const UnsignedStorageU128& record) {
  // Up to 18446744073709551615 the value is a JSON number; one more gives the error text, and the
  // half-filled object is dropped.
  return record_to_value(record, WideValue::kNumberOrFail);
}

nlohmann::ordered_json unsigned_storage_u128_to_nested_value(const UnsignedStorageU128& record) {
  // Dereferenced without a check: the builder fails on a value over 64 bits under kNumberOrFail,
  // while kNumberElseText turns that value into text first. For example, 18446744073709551616
  // comes out as the string "18446744073709551616".
  return *record_to_value(record, WideValue::kNumberElseText);
}

}  // namespace brevane::core
