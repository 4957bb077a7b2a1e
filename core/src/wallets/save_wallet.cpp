/*
 * Turns a wallet into its file text and passes it to the atomic writer. save_wallet goes through
 * write_wallet_file, so both share one file mode and one rule for a target that already exists.
 */
#include "wallets/save_wallet.h"

#include "common/log.h"

namespace brevane::core {
namespace {

constexpr const char* kSaveWalletTarget = "brevane::wallets::save_wallet";

}  // namespace

std::expected<void, WalletWriteFailure> write_wallet_file(const std::string& path,
                                                          std::string_view text,
                                                          WalletWriteMode mode) {
  return write_file_atomically(
      path, text,
      {.mode = 0600,
       .existing =
           mode == WalletWriteMode::kCreate ? ExistingFile::kFail : ExistingFile::kReplace});
}

std::expected<void, std::string> save_wallet(const std::string& path, const SavedWallet& wallet,
                                             WalletWriteMode mode) {
  auto written = write_wallet_file(path, serialize_saved_wallet(wallet), mode);
  if (written) return {};
  // Only the log line depends on whether the failure is flagged as creating; the caller gets the
  // same prefix and the cause either way.
  if (written.error().creating) {
    log_error(kSaveWalletTarget, "Error creating wallet file");
  } else {
    log_error(kSaveWalletTarget, "Error writing wallet to file: " + written.error().reason);
  }
  return std::unexpected("Failed to save wallet: " + written.error().reason);
}

}  // namespace brevane::core
