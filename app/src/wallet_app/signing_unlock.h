#pragma once
// The one way a builder gets the key it signs with: the session's key when the GUI settings do
// not ask for the wallet key, else the key decrypted again from the active wallet's file.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/secret.h"
#include "wallet_app/wallet_state.h"
#include "wallets/wallet_keys.h"

namespace brevane::app {

// What one build signs with: the active wallet's address as the session holds it and the key
// pair that signs. Never stored, logged or handed to the page.
using SigningWallet = core::WalletKeys;

// Reads the GUI settings (on every call) and copies the active wallet. With
// REQUIRE_KEY_BEFORE_SIGNING off the session's key is the result and `wallet_key` is not looked
// at; with it on the trimmed key must decrypt the active wallet's file, whose key then signs.
// Fails with the settings reader's text, "No wallet is loaded.",
// "Wallet session lock was poisoned.", "Wallet encryption key is required before signing.",
// "Wallet encryption key did not decrypt this wallet." or
// "Wallet encryption key did not unlock the active wallet.". Changes nothing; blocks on file
// reads.
std::expected<SigningWallet, std::string> unlock_active_wallet_for_signing(
    WalletState& state, const std::optional<core::SecretString>& wallet_key);

}  // namespace brevane::app
