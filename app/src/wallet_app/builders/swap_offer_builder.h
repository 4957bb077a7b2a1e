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
std::expected<nlohmann::ordered_json, std::string> build_swap_offer(
    WalletState& state, const std::optional<core::SecretString>& wallet_key,
    std::string_view broadcast_node, std::string_view ticker1, std::uint32_t nft_series1,
    std::string_view value1, std::string_view ticker2, std::uint32_t nft_series2,
    std::string_view value2, std::string_view sender2, std::string_view tip1, std::string_view tip2,
    std::uint32_t expiration_hours);

}  // namespace brevane::app
