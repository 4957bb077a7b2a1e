/*
 * Builds loan contract records and derives their hash, JSON and signatures. The terms are
 * assembled first, then hashed and signed once per party, and new_signed_loan_contract joins them
 * with the hash and both signatures. Hashing and signing take the unsigned record alone, so adding
 * a signature leaves the hash unchanged. No function here holds state between calls.
 */
#include "blocks/loans.h"

#include "blocks/compact_json.h"
#include "blocks/record_json.h"
#include "blocks/signing.h"

namespace brevane::core {

UnsignedLoanContractTransaction new_unsigned_loan_contract(
    std::uint8_t txtype, std::uint32_t timestamp, std::string_view loan_coin,
    std::uint64_t loan_amount, std::string_view lender, std::string_view collateral,
    std::uint64_t collateral_amount, std::string_view borrower, std::string_view payment_period,
    std::uint8_t payment_number, std::uint64_t payment_amount, std::uint8_t grace_period,
    std::uint64_t max_late_value, std::uint64_t txfee) {
  // Values reach members by position, so this order must follow the struct's declaration. Swapping
  // lender and collateral, both strings, would still compile. Copying the views lets the record
  // outlive the caller's buffers.
  return {txtype,
          timestamp,
          std::string(loan_coin),
          loan_amount,
          std::string(lender),
          std::string(collateral),
          collateral_amount,
          std::string(borrower),
          std::string(payment_period),
          payment_number,
          payment_amount,
          grace_period,
          max_late_value,
          txfee};
}

LoanContractTransaction new_signed_loan_contract(
    UnsignedLoanContractTransaction unsigned_loan_contract, std::string_view hash,
    std::string_view signature1, std::string_view signature2) {
  // The hash is stored as given, not recomputed from the terms. Moving the by-value argument
  // spares a second copy of its strings.
  return {std::move(unsigned_loan_contract), std::string(hash), std::string(signature1),
          std::string(signature2)};
}

std::string hash_unsigned_loan_contract(const UnsignedLoanContractTransaction& record) {
  return transaction_hash(record);
}

std::string write_compact_unsigned_loan_contract(const UnsignedLoanContractTransaction& record) {
  return compact_json_bytes(record);
}

nlohmann::ordered_json unsigned_loan_contract_to_value(
    const UnsignedLoanContractTransaction& record) {
  return record_to_value_infallible(record);
}

nlohmann::ordered_json loan_contract_transaction_to_value(const LoanContractTransaction& record) {
  return record_to_value_infallible(record);
}

std::expected<LoanContractSignature, std::string> sign_unsigned_loan_contract(
    const UnsignedLoanContractTransaction& record, std::string_view private_key_hex) {
  auto hash = transaction_hash(record);
  auto signature = sign_transaction_hash(hash, private_key_hex);
  if (!signature) return std::unexpected(std::move(signature.error()));
  // The hash can be moved only here, because signing above still reads it.
  return LoanContractSignature{std::move(hash), std::move(*signature)};
}

std::expected<SignatureSlot, std::string> loan_signature_slot(std::string_view signature1,
                                                              std::string_view signature2) {
  // Slot selection is next_signature_slot's; this function supplies the loan-specific error text.
  return next_signature_slot(signature1, signature2, "Loan already has both signatures.");
}

}  // namespace brevane::core
