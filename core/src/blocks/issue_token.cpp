/*
 * Builds token issues and forwards them to the shared hash and JSON templates. A caller normally
 * builds the unsigned record, hashes it, and then attaches a signature to the same values.
 */
#include "blocks/issue_token.h"

#include "blocks/compact_json.h"
#include "blocks/record_json.h"

namespace brevane::core {

UnsignedIssueTokenTransaction new_unsigned_issue_token(std::uint8_t txtype, std::uint32_t time,
                                                       std::string_view creator,
                                                       std::string_view ticker,
                                                       std::uint64_t number, std::uint64_t txfee) {
  // number and txfee are both 64-bit, so swapping them compiles and would issue the fee amount and
  // pay the token amount.
  return {txtype, time, std::string(creator), std::string(ticker), number, txfee};
}

IssueTokenTransaction new_signed_issue_token(UnsignedIssueTokenTransaction unsigned_issue_token,
                                             std::string_view signature) {
  return {std::move(unsigned_issue_token), std::string(signature)};
}

std::string hash_unsigned_issue_token(const UnsignedIssueTokenTransaction& record) {
  return transaction_hash(record);
}

std::string write_compact_unsigned_issue_token(const UnsignedIssueTokenTransaction& record) {
  // Returns the text whose Skein-256 hash hash_unsigned_issue_token gives, so the two can be
  // checked against each other.
  return compact_json_bytes(record);
}

nlohmann::ordered_json unsigned_issue_token_to_value(const UnsignedIssueTokenTransaction& record) {
  return record_to_value_infallible(record);
}

nlohmann::ordered_json issue_token_transaction_to_value(const IssueTokenTransaction& record) {
  return record_to_value_infallible(record);
}

}  // namespace brevane::core
