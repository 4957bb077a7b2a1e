#pragma once
// Kind 8: the borrower's payment towards a loan contract, checked against the contract the node
// reports.
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "wallet_app/wallet_state.h"

namespace brevane::app {

// What a loan payment takes: the arguments of its commands, in reading order.
struct LoanPaymentForm {
  std::optional<core::SecretString> wallet_key{};
  std::string broadcast_node{};
  std::string contract_hash{};
  std::string payback_amount{};
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("contractHash", contract_hash);
    f("paybackAmount", payback_amount);
  }
};

inline constexpr std::uint64_t kLoanPaymentFee = 1000000;

// The miner tip of a payment: the amount divided by 100, rounded up.
std::uint64_t loan_payment_tip(std::uint64_t amount);

// Unlocks the wallet, fetches the contract (the hash trimmed and ASCII lower-cased, as the wire
// form carries it as bytes), checks payer, status and amount, adds tip and fee, stamps the time,
// hashes and signs. The flat JSON is the seven record fields, hash, signature. Failures, in this
// order: the unlock's, the lookup's, "Only the borrower can make a payment on this loan.",
// "This loan is no longer active.", "Loan payment must be an unsigned atomic value.",
// "Loan payment must be greater than zero.", "Loan contract returned an invalid remaining
// balance.", "Payment exceeds the remaining balance after pending payments.",
// "Failed to sign loan payment: <cause>".
std::expected<nlohmann::ordered_json, std::string> build_loan_payment_transaction(
    WalletState& state, const LoanPaymentForm& form);

}  // namespace brevane::app
