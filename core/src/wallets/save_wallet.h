#pragma once
// Writing wallet files. Every write goes to a temporary file in the same folder, is flushed and
// fsynced, and only then takes the target's place, so a failed write never destroys the only
// copy of an encrypted key. Files are created with mode 0600.
#include <expected>
#include <string>
#include <string_view>

#include "common/atomic_file.h"
#include "wallets/wallet_file.h"

namespace brevane::core {

enum class WalletWriteMode {
  kCreate,   // a new wallet: fails when the target already exists
  kReplace,  // an existing wallet's file rewritten (the vanity-address update)
};

using WalletWriteFailure = AtomicWriteFailure;

// Writes the text whole to the path as described above (write_file_atomically, mode 0600).
std::expected<void, WalletWriteFailure> write_wallet_file(const std::string& path,
                                                          std::string_view text,
                                                          WalletWriteMode mode);

// The failure of save_wallet in create mode when the target exists.
inline constexpr const char* kWalletFileExists = "Failed to save wallet: File exists";

// Writes the wallet's file text (serialize_saved_wallet). Fails with "Failed to save wallet: "
// followed by the cause; failures are also logged at error level under
// "brevane::wallets::save_wallet" ("Error creating wallet file", "Error writing wallet to file:
// <reason>").
std::expected<void, std::string> save_wallet(const std::string& path, const SavedWallet& wallet,
                                             WalletWriteMode mode);

}  // namespace brevane::core
