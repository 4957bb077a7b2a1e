/*
 * Builds the lender's half of a loan contract as flat JSON with one signature filled in. The
 * wallet is unlocked first because its short address is needed both for the self-loan check and as
 * the record's lender. Texts are then normalized or parsed into values, and only afterwards are
 * the values compared with each other, so an unreadable number is reported before a bad schedule.
 * The record is built from the normalized values, and signing it yields the hash and signature
 * added at the end.
 */
#include "wallet_app/builders/loan_offer_builder.h"

#include "blocks/loans.h"
#include "blocks/tickers.h"
#include "common/loan_schedule.h"
#include "common/utf8.h"
#include "config/network_settings.h"
#include "wallet_app/builders/address_resolution.h"
#include "wallet_app/builders/offer_failures.h"
#include "wallet_app/signing_unlock.h"
#include "wallet_app/validators.h"

namespace brevane::app {

std::expected<nlohmann::ordered_json, std::string> build_loan_offer(WalletState& state,
                                                                    const LoanOfferForm& form) {
  auto signer = unlock_active_wallet_for_signing(state, form.wallet_key);
  if (!signer) return std::unexpected(signer.error());

  auto resolved =
      resolve_short_or_vanity_address(state, form.broadcast_node, form.borrower, "Borrower");
  if (!resolved) return std::unexpected(resolved.error());
  // Compared after resolving, because a vanity address can lead to the lender's own short address,
  // which comparing the typed text would miss.
  if (core::trim_unicode(*resolved) == core::trim_unicode(signer->short_address)) {
    return std::unexpected(std::string("Borrower cannot be the active lender wallet."));
  }

  auto base = core::base_coin_ticker();
  if (!base) return std::unexpected(base.error());
  auto asset = normalize_transfer_asset(form.loan_coin, *base);
  if (!asset) return std::unexpected(asset.error());
  // The padded form goes into the record, so the typed collateral text is not used again.
  auto pledged = invalid_collateral_error(core::pad_collateral_field(form.collateral, *base));
  if (!pledged) return std::unexpected(pledged.error());

  auto principal = parse_u64_text(form.loan_amount, "Loan amount");
  if (!principal) return std::unexpected(principal.error());
  auto pledged_amount = parse_u64_text(form.collateral_amount, "Collateral amount");
  if (!pledged_amount) return std::unexpected(pledged_amount.error());
  auto payment = parse_u64_text(form.payment_amount, "Payment amount");
  if (!payment) return std::unexpected(payment.error());
  auto max_late = parse_u64_text(form.max_late_value, "Maximum overdue value");
  if (!max_late) return std::unexpected(max_late.error());

  if (*principal == 0 || *pledged_amount == 0 || *payment == 0) {
    return std::unexpected(
        std::string("Loan, collateral, and payment amounts must be greater than zero."));
  }
  // Tested before the total so that a count of zero gets its own text instead of the one about
  // repaying too little.
  if (form.payment_number == 0) {
    return std::unexpected(std::string("A loan must require at least one payment."));
  }
  if (*payment > *principal) {
    return std::unexpected(std::string("A single payment cannot exceed the loan amount."));
  }
  // With a principal of 1000 and 12 payments, 80 each gives 960 and is refused, while 84 each
  // gives 1008 and passes. The total is overflow-checked, so the comparison below never sees a
  // wrapped sum.
  auto total = core::scheduled_repayment_total(*payment, form.payment_number);
  if (!total) return std::unexpected(total.error());
  if (*total < *principal) {
    return std::unexpected(
        std::string("Scheduled payments must repay at least the loan principal."));
  }
  // Equality passes here and in the overdue check below: 12 allowed misses on 12 payments is
  // accepted, 13 is not.
  if (form.grace_period > form.payment_number) {
    return std::unexpected(
        std::string("Missed-payment allowance cannot exceed the payment count."));
  }
  if (*max_late > *principal) {
    return std::unexpected(std::string("Maximum overdue value cannot exceed the loan amount."));
  }
  // An exact match on one lower-case letter, so "D" or "daily" is refused.
  if (form.payment_period != "d" && form.payment_period != "w" && form.payment_period != "m") {
    return std::unexpected(std::string("Payment period must be daily, weekly, or monthly."));
  }

  // Several neighbouring arguments share a type, so the compiler would not notice a swap of, for
  // example, the lender and borrower addresses or two of the amounts.
  const auto record = core::new_unsigned_loan_contract(
      core::kind_code(core::TransactionKind::kLoanContract), form.start_timestamp, *asset,
      *principal, signer->short_address, *pledged, *pledged_amount, *resolved, form.payment_period,
      form.payment_number, *payment, form.grace_period, *max_late, kLoanOfferFee);
  auto signed_hash = core::sign_unsigned_loan_contract(record, signer->private_key.view());
  if (!signed_hash) return std::unexpected("Failed to sign loan offer: " + signed_hash.error());

  auto flat = core::unsigned_loan_contract_to_value(record);
  // ordered_json keeps insertion order, so these three keys follow the record's fields in the
  // order they are added.
  flat["hash"] = std::move(signed_hash->hash);
  flat["signature1"] = std::move(signed_hash->signature);
  flat["signature2"] = "";
  return flat;
}

}  // namespace brevane::app
