/*
 * Decides from a loan contract's own figures whether an address may claim its collateral, and
 * turns an eligible contract into a list row. The check first settles the address's role, then
 * follows one of two paths: a borrower needs a zero remaining balance, a lender needs both too
 * many overdue payments and too large a shortfall. Three outcomes stay apart: a reason text, an
 * empty optional for a plain no, and an error for unreadable data. The row is built separately,
 * from the reason the caller passes in.
 */
#include "wallet_app/collateral_claim.h"

#include <chrono>

#include "common/loan_schedule.h"
#include "common/utf8.h"
#include "wallet_app/loan_contracts.h"

namespace brevane::app {

namespace {

// Reduces the accepted spellings to the one-letter form handed to the overdue count, so " Weekly "
// becomes "w". Anything else, empty text included, gives nothing.
std::optional<std::string_view> period_letter(std::string_view period) {
  const std::string word = core::ascii_lower(core::trim_unicode(period));
  if (word == "d" || word == "daily") return "d";
  if (word == "w" || word == "weekly") return "w";
  if (word == "m" || word == "monthly") return "m";
  return std::nullopt;
}

}  // namespace

std::expected<std::optional<std::string>, std::string> check_collateral_claim(
    const core::LoanContractView& contract, std::string_view address, std::uint32_t now) {
  using Result = std::expected<std::optional<std::string>, std::string>;
  // A successful result holding an empty optional, which is not the error state.
  const Result not_eligible{std::nullopt};

  if (contract.status == "inactive") return not_eligible;
  const std::string_view who = core::trim_unicode(address);
  const bool borrower = who == core::trim_unicode(contract.borrower);
  const bool lender = who == core::trim_unicode(contract.lender);
  if (!borrower && !lender) return not_eligible;

  const auto remaining = parse_atomic_u64(contract.remaining_balance);
  if (!remaining) return std::unexpected("Loan contract response has invalid remaining balance.");
  // The borrower's path ends here, so an address that is both borrower and lender is judged as
  // borrower.
  if (borrower) {
    if (*remaining == 0) {
      return std::optional<std::string>(
          "Loan is fully repaid, so the borrower can reclaim collateral.");
    }
    return not_eligible;
  }

  const auto letter = period_letter(contract.payment_period);
  if (!letter) return std::unexpected("Loan contract response has an invalid payment period.");
  const auto overdue = core::count_overdue_loan_payments(contract.start_timestamp, *letter,
                                                         contract.payment_number, now);
  if (!overdue) return std::unexpected(overdue.error());
  // The grace period counts payments, not days: with a grace of 2, two overdue payments are
  // tolerated and the third goes on to the amount test.
  if (*overdue <= contract.grace_period) return not_eligible;

  // Amounts are read only past the grace test, so a malformed one goes unreported while the loan
  // is within it.
  const auto confirmed = parse_atomic_u64(contract.confirmed_paid);
  if (!confirmed) {
    return std::unexpected("Loan contract response has invalid confirmed payment total.");
  }
  const auto payment = parse_atomic_u64(contract.payment_amount);
  if (!payment) return std::unexpected("Loan contract response has invalid payment amount.");
  const auto max_late = parse_atomic_u64(contract.max_late_value);
  if (!max_late) return std::unexpected("Loan contract response has invalid max late value.");

  std::uint64_t due = 0;
  // A wrapped product would understate the debt, so overflow is an error rather than a verdict.
  if (__builtin_mul_overflow(*overdue, *payment, &due)) {
    return std::unexpected("Loan delinquency calculation overflowed.");
  }
  // Clamped at zero because a borrower may have paid ahead, and an unsigned subtraction would
  // wrap. With 3 overdue payments of 100, 120 confirmed and a limit of 50, late is 180 and the
  // text reports 130.
  const std::uint64_t late = due > *confirmed ? due - *confirmed : 0;
  if (late <= *max_late) return not_eligible;
  return std::optional<std::string>("Borrower is late by " + std::to_string(late - *max_late) +
                                    " atomic units beyond the allowed threshold.");
}

std::expected<std::optional<std::string>, std::string> check_collateral_claim(
    const core::LoanContractView& contract, std::string_view address) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  return check_collateral_claim(contract, address, static_cast<std::uint32_t>(seconds));
}

core::ClaimableCollateralView claimable_collateral_rows(core::LoanContractView contract,
                                                        std::string_view address,
                                                        std::string reason) {
  core::ClaimableCollateralView row;
  // Settled before the moves below, which empty contract.borrower. Any address other than the
  // borrower's is labelled lender, so the caller must have established eligibility first.
  const bool borrower = core::trim_unicode(contract.borrower) == core::trim_unicode(address);
  row.contract = std::move(contract.contract);
  row.role = borrower ? "borrower" : "lender";
  row.reason = std::move(reason);
  row.lender = std::move(contract.lender);
  row.borrower = std::move(contract.borrower);
  row.loan_asset = std::move(contract.loan_asset);
  row.loan_amount = std::move(contract.loan_amount);
  row.collateral = std::move(contract.collateral);
  row.collateral_amount = std::move(contract.collateral_amount);
  row.confirmed_paid = std::move(contract.confirmed_paid);
  row.pending_paid = std::move(contract.pending_paid);
  row.remaining_balance = std::move(contract.remaining_balance);
  row.remaining_after_pending = std::move(contract.remaining_after_pending);
  return row;
}

}  // namespace brevane::app
