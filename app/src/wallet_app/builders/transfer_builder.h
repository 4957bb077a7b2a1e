#pragma once
// Kind 2: a signed transfer from the active wallet, as flat signed JSON.
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "wallet_app/wallet_state.h"

namespace brevane::app {

// What a transfer takes: the arguments of its commands, in reading order.
struct TransferForm {
  std::optional<core::SecretString> wallet_key{};
  std::string broadcast_node{};
  std::string receiver{};
  std::string coin{};
  std::uint32_t nft_series = 0;
  std::string value{};
  std::string txfee{};
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("receiver", receiver);
    f("coin", coin);
    f("nftSeries", nft_series);
    f("value", value);
    f("txfee", txfee);
  }
};

// Unlocks the wallet, resolves the receiver (a vanity receiver through `broadcast_node`), checks
// the asset, value, fee and minimum fee (base coin: ceil(value / 100); any other asset:
// 100000000), stamps the time, hashes and signs. Failures, in the order of the checks: the
// unlock's, the receiver's, "Receiver cannot be the active wallet address.", the asset's,
// "Transfer value must be an unsigned atomic value.", "Transfer fee must be an unsigned atomic
// value.", "Transfer value must be greater than zero.", "Transfer transaction fee is below the
// minimum required fee of <n>.", "Failed to sign transfer transaction: <cause>".
std::expected<nlohmann::ordered_json, std::string> build_transfer_transaction(
    WalletState& state, const TransferForm& form);

// The smallest fee of a transfer: ceil(value / 100) for the base coin, else 100000000.
std::uint64_t minimum_transfer_fee(std::uint64_t value, bool base_coin);

}  // namespace brevane::app
