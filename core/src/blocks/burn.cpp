/*
 * Typed entry points for burn records: they build the unsigned and signed forms and hand them to
 * the generic writers. Hash and compact text exist for the unsigned record only, as
 * compact_json_bytes accepts no other.
 */
#include "blocks/burn.h"

#include "blocks/compact_json.h"
#include "blocks/record_json.h"

namespace brevane::core {

UnsignedBurnTransaction new_unsigned_burn(std::uint8_t txtype, std::uint32_t time,
                                          std::string_view address, std::string_view coin,
                                          std::uint32_t nft_series, std::uint64_t value,
                                          std::uint64_t txfee) {
  return {txtype, time, std::string(address), std::string(coin), nft_series, value, txfee};
}

BurnTransaction new_signed_burn(UnsignedBurnTransaction unsigned_burn, std::string_view signature) {
  return {std::move(unsigned_burn), std::string(signature)};
}

std::string hash_unsigned_burn(const UnsignedBurnTransaction& record) {
  // Rebuilds the compact JSON and hashes it, so the result matches the bytes
  // write_compact_unsigned_burn returns for an equal record.
  return transaction_hash(record);
}

std::string write_compact_unsigned_burn(const UnsignedBurnTransaction& record) {
  return compact_json_bytes(record);
}

nlohmann::ordered_json unsigned_burn_to_value(const UnsignedBurnTransaction& record) {
  return record_to_value_infallible(record);
}

nlohmann::ordered_json burn_transaction_to_value(const BurnTransaction& record) {
  return record_to_value_infallible(record);
}

}  // namespace brevane::core
