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

// What a create-token transaction takes: the arguments of its commands, in reading order.
struct CreateTokenForm {
  std::optional<core::SecretString> wallet_key{};
  std::string ticker{};
  std::string number{};
  bool allow_more = false;
  std::string txfee{};
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("ticker", ticker);
    f("number", number);
    f("allowMore", allow_more);
    f("txfee", txfee);
  }
};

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
    WalletState& state, const CreateTokenForm& form);

}  // namespace brevane::app
