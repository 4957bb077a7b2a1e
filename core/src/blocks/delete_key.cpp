/*
 * Wraps key deletions with their signature and passes them to the generic writers; the compact
 * text covers the unsigned part only.
 */
#include "blocks/delete_key.h"

#include "blocks/compact_json.h"
#include "blocks/record_json.h"

namespace brevane::core {

DeleteKey new_signed_delete_key(UnsignedDeleteKey unsigned_deletekey, std::string_view signature) {
  // Moving reuses the record's strings, while the signature view must be copied to be owned.
  return {std::move(unsigned_deletekey), std::string(signature)};
}

std::string write_compact_unsigned_delete_key(const UnsignedDeleteKey& record) {
  return compact_json_bytes(record);
}

nlohmann::ordered_json unsigned_delete_key_to_value(const UnsignedDeleteKey& record) {
  return record_to_value_infallible(record);
}

nlohmann::ordered_json delete_key_transaction_to_value(const DeleteKey& record) {
  return record_to_value_infallible(record);
}

}  // namespace brevane::core
