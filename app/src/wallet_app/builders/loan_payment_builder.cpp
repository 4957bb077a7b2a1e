/*
 * Builds a borrower's signed payment after comparing it with the contract's current state on the
 * node. The unlocked wallet gives the address that must match the contract's borrower, and the
 * fetched contract gives the status and the balance that limit the amount. The tip is derived from
 * the accepted amount, and the finished record is hashed, signed and flattened.
 */
#include "wallet_app/builders/loan_payment_builder.h"

#include "blocks/loan_payment.h"
#include "common/decimal.h"
#include "common/utf8.h"
#include "wallet_app/builders/builder_common.h"
#include "wallet_app/builders/loan_lookups.h"
#include "wallet_app/builders/offer_failures.h"
#include "wallet_app/signing_unlock.h"
#include "wallet_app/validators.h"

namespace brevane::app {

// 200 gives 2, 201 gives 3, 1 gives 1 and 0 gives 0. Adding the remainder's share after dividing
// avoids the overflow that amount + 99 would risk near the 64-bit limit.
std::uint64_t loan_payment_tip(std::uint64_t amount) {
  return amount / 100 + (amount % 100 != 0 ? 1 : 0);
}

std::expected<nlohmann::ordered_json, std::string> build_loan_payment_transaction(
    WalletState& state, const LoanPaymentForm& form) {
  auto signer = unlock_active_wallet_for_signing(state, form.wallet_key);
  if (!signer) return std::unexpected(signer.error());

  // One text serves both the lookup and the record, so the contract checked is the contract paid.
  const std::string hash_text = record_contract_hash(form.contract_hash);
  auto contract = fetch_loan_contract(state, form.broadcast_node, hash_text);
  if (!contract) return std::unexpected(contract.error());
  if (core::trim_unicode(contract->borrower) != core::trim_unicode(signer->short_address)) {
    return std::unexpected(std::string("Only the borrower can make a payment on this loan."));
  }
  if (contract->status == "inactive") {
    return std::unexpected(std::string("This loan is no longer active."));
  }

  auto amount = parse_u64_text(form.payback_amount, "Loan payment");
  if (!amount) return std::unexpected(amount.error());
  if (*amount == 0) return std::unexpected(std::string("Loan payment must be greater than zero."));
  // The balance arrives as text; unreadable text becomes an empty optional, which is turned into
  // the failure sentence.
  auto remaining = invalid_remaining_balance_error(core::decimal_or_nothing<std::uint64_t>(
      contract->remaining_after_pending, core::Sign::kPlusAllowed));
  if (!remaining) return std::unexpected(remaining.error());
  // Paying exactly the balance is allowed: with 500 remaining, 500 passes and 501 is refused. Tip
  // and fee are separate record fields and do not count here.
  if (*amount > *remaining) {
    return std::unexpected(
        std::string("Payment exceeds the remaining balance after pending payments."));
  }

  const auto record = core::new_unsigned_contract_payment(
      core::kind_code(core::TransactionKind::kContractPayment), transaction_time_now(), *amount,
      hash_text, signer->short_address, loan_payment_tip(*amount), kLoanPaymentFee);
  const auto hash = core::hash_unsigned_contract_payment(record);
  auto signature = core::sign_transaction_hash(hash, signer->private_key.view(),
                                               "Failed to sign loan payment: ");
  if (!signature) return std::unexpected(signature.error());
  return flat_signed_json(core::unsigned_contract_payment_to_value(record), hash, *signature);
}

}  // namespace brevane::app
