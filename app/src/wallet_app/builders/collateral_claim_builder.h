#pragma once
// Kind 9: a claim on a loan contract's collateral by its borrower (loan repaid) or its lender
// (borrower late beyond the contract's limits), judged on the contract the node reports.
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "wallet_app/wallet_state.h"

namespace brevane::app {

// What a collateral claim takes: the arguments of its commands, in reading order.
struct CollateralClaimForm {
  std::optional<core::SecretString> wallet_key{};
  std::string broadcast_node{};
  std::string contract_hash{};
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("contractHash", contract_hash);
  }
};

// Unlocks the wallet, fetches the contract (the hash trimmed and ASCII lower-cased), asks
// check_collateral_claim at the builders' clock, stamps the time, hashes and signs. The flat JSON
// is txtype, timestamp (the record's "time"), contract_hash, address, txfee, hash, signature.
// Failures, in this order: the unlock's, the lookup's, the eligibility check's,
// "This loan is not currently eligible for a collateral claim.",
// "Failed to sign collateral claim: <cause>".
std::expected<nlohmann::ordered_json, std::string> build_collateral_claim_transaction(
    WalletState& state, const CollateralClaimForm& form);

}  // namespace brevane::app
