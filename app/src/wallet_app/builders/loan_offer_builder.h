#pragma once
// Kind 7 as an offer: the active wallet is the lender and signs first; signature2 stays empty
// until the borrower's wallet countersigns the saved file.
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "wallet_app/wallet_state.h"

namespace brevane::app {

// What a loan offer takes: the arguments of its commands, in reading order.
struct LoanOfferForm {
  std::optional<core::SecretString> wallet_key{};
  std::string broadcast_node{};
  std::string loan_coin{};
  std::string loan_amount{};
  std::string borrower{};
  std::string collateral{};
  std::string collateral_amount{};
  std::string payment_period{};
  std::uint8_t payment_number = 0;
  std::string payment_amount{};
  std::uint8_t grace_period = 0;
  std::string max_late_value{};
  std::uint32_t start_timestamp = 0;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("loanCoin", loan_coin);
    f("loanAmount", loan_amount);
    f("borrower", borrower);
    f("collateral", collateral);
    f("collateralAmount", collateral_amount);
    f("paymentPeriod", payment_period);
    f("paymentNumber", payment_number);
    f("paymentAmount", payment_amount);
    f("gracePeriod", grace_period);
    f("maxLateValue", max_late_value);
    f("startTimestamp", start_timestamp);
  }
};

// Paid by the lender, whatever the assets.
inline constexpr std::uint64_t kLoanOfferFee = 300000000;

// Unlocks the wallet, resolves the borrower (a vanity address through `broadcast_node`), checks
// the loan asset, collateral, amounts and schedule, hashes and signs; the contract's time is
// `start_timestamp` as given. `payment_period` is used untrimmed. The flat JSON is the fourteen
// record fields, hash, signature1 and signature2 (""). Failures, in the order of the checks: the
// unlock's, the borrower's (label "Borrower"), "Borrower cannot be the active lender wallet.",
// the loan asset's, "Collateral must be the base coin, a 3-15 character asset, or a numbered NFT
// ending in _xxxxx.", the four amounts' ("Loan amount", "Collateral amount", "Payment amount",
// "Maximum overdue value"), "Loan, collateral, and payment amounts must be greater than zero.",
// "A loan must require at least one payment.", "A single payment cannot exceed the loan amount.",
// "Loan repayment schedule overflowed.", "Scheduled payments must repay at least the loan
// principal.", "Missed-payment allowance cannot exceed the payment count.", "Maximum overdue
// value cannot exceed the loan amount.", "Payment period must be daily, weekly, or monthly.",
// "Failed to sign loan offer: <cause>".
std::expected<nlohmann::ordered_json, std::string> build_loan_offer(WalletState& state,
                                                                    const LoanOfferForm& form);

}  // namespace brevane::app
