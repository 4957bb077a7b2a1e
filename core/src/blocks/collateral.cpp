/*
 * Builds collateral claims and passes them to the shared JSON and hash templates. Each wrapper
 * fixes one record type, so callers need only the plain declarations in the header.
 */
#include "blocks/collateral.h"

#include "blocks/compact_json.h"
#include "blocks/record_json.h"

namespace brevane::core {

UnsignedCollateralClaimTransaction new_unsigned_collateral_claim(std::uint8_t txtype,
                                                                 std::uint32_t time,
                                                                 std::string_view contract_hash,
                                                                 std::string_view address,
                                                                 std::uint64_t txfee) {
  // The texts are copied, so the record stays valid after the caller's buffers are gone. The fee
  // is also taken as passed: kCollateralClaimFee is not filled in here.
  return {txtype, time, std::string(contract_hash), std::string(address), txfee};
}

CollateralClaimTransaction new_signed_collateral_claim(
    UnsignedCollateralClaimTransaction unsigned_collateral_claim, std::string_view signature) {
  // The parameter is this function's own object, so moving from it leaves a caller's named record
  // intact.
  return {std::move(unsigned_collateral_claim), std::string(signature)};
}

std::string hash_unsigned_collateral_claim(const UnsignedCollateralClaimTransaction& record) {
  return transaction_hash(record);
}

std::string write_compact_unsigned_collateral_claim(
    const UnsignedCollateralClaimTransaction& record) {
  return compact_json_bytes(record);
}

nlohmann::ordered_json unsigned_collateral_claim_to_value(
    const UnsignedCollateralClaimTransaction& record) {
  return record_to_value_infallible(record);
}

nlohmann::ordered_json collateral_claim_transaction_to_value(
    const CollateralClaimTransaction& record) {
  return record_to_value_infallible(record);
}

}  // namespace brevane::core
