#pragma once
// Kind 12: a vanity address claimed for the active wallet, as flat signed JSON.
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "common/secret.h"
#include "wallet_app/wallet_state.h"

namespace brevane::app {

// What a vanity address transaction takes: the arguments of its commands, in reading order.
struct VanityAddressForm {
  std::optional<core::SecretString> wallet_key{};
  std::string vanity_name{};
  std::string txfee{};
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("vanityName", vanity_name);
    f("txfee", txfee);
  }
};

inline constexpr std::uint64_t kVanityAddressMinimumFee = 500000000;

// Unlocks the wallet, makes the vanity address (the name right-aligned in 20 characters under
// the wallet's network suffix), reads the fee, stamps the time, hashes and signs; no node is
// asked whether the name is free. The flat JSON is txtype, timestamp, address, vanity_address,
// txfee, hash, signature. Failures, in this order: the unlock's, the vanity address texts of
// vanity_address_for_active_wallet, "Vanity address fee must be an unsigned atomic value.",
// "Vanity address transaction fee is below the minimum required fee of 500000000.",
// "Failed to sign vanity address transaction: <cause>".
std::expected<nlohmann::ordered_json, std::string> build_vanity_address_transaction(
    WalletState& state, const VanityAddressForm& form);

}  // namespace brevane::app
