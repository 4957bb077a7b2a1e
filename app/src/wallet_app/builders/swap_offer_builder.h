#pragma once
// Kind 6 as an offer: the active wallet is sender1 and signs first; signature2 stays empty until
// the counterparty's wallet countersigns the saved file.
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "wallet_app/wallet_state.h"

namespace brevane::app {

// What a swap offer takes: the arguments of its commands, in reading order.
struct SwapOfferForm {
  std::optional<core::SecretString> wallet_key{};
  std::string broadcast_node{};
  std::string ticker1{};
  std::uint32_t nft_series1 = 0;
  std::string value1{};
  std::string ticker2{};
  std::uint32_t nft_series2 = 0;
  std::string value2{};
  std::string sender2{};
  std::string tip1{};
  std::string tip2{};
  std::uint32_t expiration_hours = 0;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("ticker1", ticker1);
    f("nftSeries1", nft_series1);
    f("value1", value1);
    f("ticker2", ticker2);
    f("nftSeries2", nft_series2);
    f("value2", value2);
    f("sender2", sender2);
    f("tip1", tip1);
    f("tip2", tip2);
    f("expirationHours", expiration_hours);
  }
};

// Each side's fee, whatever the assets.
inline constexpr std::uint64_t kSwapSideFee = 100000000;
inline constexpr std::uint32_t kSwapMaxExpirationHours = 720;

// Unlocks the wallet, resolves the counterparty (a vanity address through `broadcast_node`),
// checks the assets, amounts and expiry, stamps the time, hashes and signs. The flat JSON is the
// fifteen record fields, hash, signature1 and signature2 (""). Failures, in the order of the
// checks: the unlock's, the counterparty's (label "Counterparty"),
// "Counterparty cannot be the active wallet address.", the two assets', "Offered amount ...",
// "Requested amount ...", "Sender1 tip ...", "Sender2 tip must be an unsigned atomic value.",
// "Both swap amounts must be greater than zero.",
// "Swap expiration must be between 1 and 720 hours.", "Swap expiration overflowed.",
// "Failed to sign swap offer: <cause>".
std::expected<nlohmann::ordered_json, std::string> build_swap_offer(WalletState& state,
                                                                    const SwapOfferForm& form);

}  // namespace brevane::app
