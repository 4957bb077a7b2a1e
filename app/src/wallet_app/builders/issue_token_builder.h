#pragma once
// Kind 11: more supply of an existing token, issued by its creator while it has no hard cap.
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "wallet_app/wallet_state.h"

namespace brevane::app {

// What an issue-token transaction takes: the arguments of its commands, in reading order.
struct IssueTokenForm {
  std::optional<core::SecretString> wallet_key{};
  std::string broadcast_node{};
  std::string ticker{};
  std::string number{};
  std::string txfee{};
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("ticker", ticker);
    f("number", number);
    f("txfee", txfee);
  }
};

inline constexpr std::uint64_t kIssueTokenMinimumFee = 10000000000;

// Asks the node for the token's details first (so a refusal the node decides needs no wallet
// key), then unlocks the wallet, checks the signer is the creator, normalises the ticker, reads
// amount and fee, stamps the time, hashes and signs. The flat JSON is txtype, timestamp (the
// record's "time"), creator, ticker, number, txfee, hash, signature. Failures, in this order:
// fetch_issue_token_details' texts, the details' reason when not eligible, the unlock's,
// "Only the original token creator can issue more tokens.",
// "Token ticker must normalize to 3-15 alphanumeric characters.",
// "Issue token amount must be an unsigned atomic value.",
// "Issue token amount must be greater than zero.",
// "Issue token fee must be an unsigned atomic value.",
// "Issue token fee is below the minimum required fee of 10000000000.",
// "Failed to sign issue-token transaction: <cause>".
std::expected<nlohmann::ordered_json, std::string> build_issue_token_transaction(
    WalletState& state, const IssueTokenForm& form);

}  // namespace brevane::app
