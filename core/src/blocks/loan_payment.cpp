/*
 * Builds loan payments and sends them to the shared hash and JSON templates. Unlike a burn, the
 * signed form also stores a hash, which the caller supplies.
 */
#include "blocks/loan_payment.h"

#include "blocks/compact_json.h"
#include "blocks/record_json.h"

namespace brevane::core {

UnsignedContractPaymentTransaction new_unsigned_contract_payment(
    std::uint8_t txtype, std::uint32_t timestamp, std::uint64_t payback_amount,
    std::string_view contract_hash, std::string_view address, std::uint64_t tip,
    std::uint64_t txfee) {
  // Follows the struct's order, where payback_amount comes before the texts and tip before txfee.
  // The three amounts share one type, so the compiler cannot catch a swap among them.
  return {txtype, timestamp, payback_amount, std::string(contract_hash), std::string(address),
          tip,    txfee};
}

ContractPaymentTransaction new_signed_contract_payment(
    UnsignedContractPaymentTransaction unsigned_contract_payment, std::string_view hash,
    std::string_view signature) {
  // The hash is stored as given and not computed from the record; hash and signature are both
  // views, so their order matters.
  return {std::move(unsigned_contract_payment), std::string(hash), std::string(signature)};
}

std::string hash_unsigned_contract_payment(const UnsignedContractPaymentTransaction& record) {
  return transaction_hash(record);
}

std::string write_compact_unsigned_contract_payment(
    const UnsignedContractPaymentTransaction& record) {
  return compact_json_bytes(record);
}

nlohmann::ordered_json unsigned_contract_payment_to_value(
    const UnsignedContractPaymentTransaction& record) {
  return record_to_value_infallible(record);
}

nlohmann::ordered_json contract_payment_transaction_to_value(
    const ContractPaymentTransaction& record) {
  return record_to_value_infallible(record);
}

}  // namespace brevane::core
