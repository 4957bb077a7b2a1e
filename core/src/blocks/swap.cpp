/*
 * Builds unsigned and signed swap records, turns them into compact JSON, a transaction hash or
 * JSON values, and signs them. The unsigned record is the common input: each wallet signs its
 * hash, and new_signed_swap then joins the record with the two signature texts. Shared helpers do
 * the work, so the functions here mainly fix the record type and the failure text.
 */
#include "blocks/swap.h"

#include "blocks/compact_json.h"
#include "blocks/record_json.h"
#include "blocks/signing.h"

namespace brevane::core {

UnsignedSwapTransaction new_unsigned_swap(std::uint8_t txtype, std::uint32_t timestamp,
                                          std::uint32_t offer_expiration, std::string_view ticker1,
                                          std::uint32_t nft_series1, std::uint64_t value1,
                                          std::string_view ticker2, std::uint32_t nft_series2,
                                          std::uint64_t value2, std::string_view sender1,
                                          std::string_view sender2, std::uint64_t tip1,
                                          std::uint64_t tip2, std::uint64_t txfee1,
                                          std::uint64_t txfee2) {
  // Members are filled by position, so this list must follow the struct's order. Exchanging two of
  // the same type, such as tip1 and txfee1, would still compile.
  return {txtype,
          timestamp,
          offer_expiration,
          std::string(ticker1),
          nft_series1,
          value1,
          std::string(ticker2),
          nft_series2,
          value2,
          std::string(sender1),
          std::string(sender2),
          tip1,
          tip2,
          txfee1,
          txfee2};
}

SwapTransaction new_signed_swap(UnsignedSwapTransaction unsigned_swap, std::string_view signature1,
                                std::string_view signature2) {
  return {std::move(unsigned_swap), std::string(signature1), std::string(signature2)};
}

std::string hash_unsigned_swap(const UnsignedSwapTransaction& record) {
  return transaction_hash(record);
}

std::string write_compact_unsigned_swap(const UnsignedSwapTransaction& record) {
  return compact_json_bytes(record);
}

nlohmann::ordered_json unsigned_swap_to_value(const UnsignedSwapTransaction& record) {
  return record_to_value_infallible(record);
}

nlohmann::ordered_json swap_transaction_to_value(const SwapTransaction& record) {
  return record_to_value_infallible(record);
}

std::expected<std::string, std::string> sign_unsigned_swap(const UnsignedSwapTransaction& record,
                                                           std::string_view private_key_hex) {
  // The hash is computed afresh from the unsigned record, which holds no signatures. The second
  // wallet therefore signs the same input as the first, as long as no field has changed in
  // between.
  return sign_transaction_hash(transaction_hash(record), private_key_hex);
}

std::expected<SignatureSlot, std::string> swap_signature_slot(std::string_view signature1,
                                                              std::string_view signature2) {
  return next_signature_slot(signature1, signature2, "Swap already has both signatures.");
}

}  // namespace brevane::core
