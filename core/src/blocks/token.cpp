/*
 * Builds token creation records and passes them to the shared hashing and JSON helpers, with the
 * unsigned record as the hash input and the signed one wrapping it with its signature.
 */
#include "blocks/token.h"

#include "blocks/compact_json.h"
#include "blocks/record_json.h"

namespace brevane::core {

UnsignedCreateTokenTransaction new_unsigned_create_token(
    std::uint8_t txtype, std::uint32_t time, std::string_view creator, std::string_view ticker,
    std::uint64_t number, std::uint8_t hard_limit, std::uint64_t txfee) {
  // Values are matched to members by position, so this order must follow the struct. The texts are
  // copied, which lets the record outlive the caller's views.
  return {txtype, time, std::string(creator), std::string(ticker), number, hard_limit, txfee};
}

CreateTokenTransaction new_signed_create_token(UnsignedCreateTokenTransaction unsigned_create_token,
                                               std::string_view signature) {
  return {std::move(unsigned_create_token), std::string(signature)};
}

std::string hash_unsigned_create_token(const UnsignedCreateTokenTransaction& record) {
  return transaction_hash(record);
}

std::string write_compact_unsigned_create_token(const UnsignedCreateTokenTransaction& record) {
  return compact_json_bytes(record);
}

nlohmann::ordered_json unsigned_create_token_to_value(
    const UnsignedCreateTokenTransaction& record) {
  return record_to_value_infallible(record);
}

nlohmann::ordered_json create_token_transaction_to_value(const CreateTokenTransaction& record) {
  return record_to_value_infallible(record);
}

}  // namespace brevane::core
