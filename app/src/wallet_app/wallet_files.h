#pragma once
// The application's wallet-file services between the wallet commands and the core wallet
// operations. All are blocking file work: commands run them on the blocking pool.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/secret.h"
#include "views/command_views.h"
#include "wallet_app/wallet_state.h"
#include "wallets/wallet_file.h"

namespace brevane::app {

// The wallet's identity from the session with the private key freshly decrypted from its file.
struct DecryptedWallet {
  std::string wallet_name;
  core::WalletKeys keys;
  std::optional<std::string> vanity_address;
};

// The wallet image text (private_key as stored) of a wallet file; nothing when the file cannot
// be read or parsed or its private_key is blank.
std::optional<std::string> read_wallet_key_image(const std::string& wallet_path);
// The name other modules use for it.
inline std::optional<std::string> read_wallet_image_text(const std::string& wallet_path) {
  return read_wallet_key_image(wallet_path);
}

// The summary the page receives after a wallet is opened; the image is read from the file.
core::WalletSummaryView build_wallet_summary(const std::string& wallet_name,
                                             const std::string& wallet_path,
                                             const core::WalletRecord& record);

// Turns a private key text (trimmed here) into a new wallet file at the path, encrypted with the
// wallet key, and opens it with load_wallets. Never replaces an existing file. Failures in test
// order: "Private key cannot be empty.", import_private_key_hex's messages, "Failed to derive
// short address bytes.", "Failed to encode short address.", "Failed to encrypt private key with
// the provided wallet key.", "Failed to create encrypted private key image.", "Failed to write
// imported wallet file: <system text>" ("File exists" for an existing file), then load_wallets'.
// The failure of write_wallet_from_private_key when a file already stands at the path.
inline constexpr std::string_view kImportedWalletFileExists =
    "Failed to write imported wallet file: File exists";

std::expected<core::WalletRecord, std::string> write_wallet_from_private_key(
    const std::string& wallet_path, std::string_view wallet_key, std::string_view private_key);

// Proves that the wallet key (trimmed) opens the active wallet's file. Failures: "Wallet
// encryption key cannot be empty.", active_wallet_snapshot's two texts, and "Wallet encryption
// key did not decrypt this wallet." for any failure of the reload, including a file that now
// holds another wallet than the session's.
std::expected<DecryptedWallet, std::string> decrypt_active_wallet(WalletState& state,
                                                                  std::string_view wallet_key);

}  // namespace brevane::app
