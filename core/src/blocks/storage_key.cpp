/*
 * Builds storage key records and passes them to the shared hash, compact JSON and JSON value
 * templates, which read the field list of the record's type.
 */
#include "blocks/storage_key.h"

#include "blocks/compact_json.h"
#include "blocks/record_json.h"

namespace brevane::core {

UnsignedStorageKey new_unsigned_storage_key(std::uint8_t txtype, std::uint32_t time,
                                            std::string_view address, std::uint64_t txfee) {
  // The braces fill members by position, so this order must follow the struct's.
  return {txtype, time, std::string(address), txfee};
}

StorageKey new_signed_storage_key(UnsignedStorageKey unsigned_storagekey,
                                  std::string_view signature) {
  return {std::move(unsigned_storagekey), std::string(signature)};
}

std::string hash_unsigned_storage_key(const UnsignedStorageKey& record) {
  return transaction_hash(record);
}

std::string write_compact_unsigned_storage_key(const UnsignedStorageKey& record) {
  return compact_json_bytes(record);
}

nlohmann::ordered_json unsigned_storage_key_to_value(const UnsignedStorageKey& record) {
  return record_to_value_infallible(record);
}

// The top level holds the nested unsigned record, then signature; txtype appears inside the nested
// one.
nlohmann::ordered_json storage_key_transaction_to_value(const StorageKey& record) {
  return record_to_value_infallible(record);
}

}  // namespace brevane::core
