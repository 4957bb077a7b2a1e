#pragma once
// Kind 3: a new token created by the active wallet, as flat signed JSON.
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "common/secret.h"
#include "wallet_app/wallet_state.h"

namespace brevane::app {

inline constexpr std::uint64_t kCreateTokenMinimumFee = 50000000000;

// Unlocks the wallet, normalises the ticker, refuses the base coin, reads amount and fee, stamps
// the time, hashes and signs. `allow_more` false caps the supply (hard_limit 1). The flat JSON is
// txtype, timestamp (the record's "time"), creator, ticker, number, hard_limit, txfee, hash,
// signature. Failures, in this order: the unlock's,
// "Token ticker must normalize to 3-15 alphanumeric characters.", the network settings' text,
// "Token ticker is reserved for the base coin.", "Token amount must be an unsigned atomic
// value.", "Token amount must be greater than zero.", "Create token fee must be an unsigned
// atomic value.", "Create token fee is below the minimum required fee of 50000000000.",
// "Failed to sign create-token transaction: <cause>".
std::expected<nlohmann::ordered_json, std::string> build_create_token_transaction(
    WalletState& state, const std::optional<core::SecretString>& wallet_key,
    std::string_view ticker, std::string_view number, bool allow_more, std::string_view txfee);

}  // namespace brevane::app
