/*
 * Chooses the private key a transaction is signed with: the session's copy, or the one decrypted
 * again from the wallet's file. The settings are read first and the session copied next; the file
 * is decrypted when the settings ask for it, and its address must match that copy.
 */
#include "wallet_app/signing_unlock.h"

#include "common/utf8.h"
#include "wallet_app/gui_settings.h"
#include "wallet_app/wallet_files.h"

namespace brevane::app {

std::expected<SigningWallet, std::string> unlock_active_wallet_for_signing(
    WalletState& state, const std::optional<core::SecretString>& wallet_key) {
  auto settings = load_gui_settings();
  if (!settings) return std::unexpected(settings.error());
  auto snapshot = active_wallet_snapshot(state);
  if (!snapshot) return std::unexpected(snapshot.error());
  if (!settings->require_key_before_signing) {
    return std::move(snapshot->keys);
  }

  // A missing key and a blank one both end as empty text and fail alike.
  const auto key = core::trim_unicode(wallet_key ? wallet_key->view() : std::string_view());
  if (key.empty()) {
    return std::unexpected(std::string("Wallet encryption key is required before signing."));
  }
  auto decrypted = decrypt_active_wallet(state, key);
  if (!decrypted) return std::unexpected(decrypted.error());
  // The file was looked up under the session's wallet at that moment; another address means
  // another wallet became active since the copy above.
  if (core::trim_unicode(decrypted->keys.short_address) !=
      core::trim_unicode(snapshot->keys.short_address)) {
    return std::unexpected(std::string("Wallet encryption key did not unlock the active wallet."));
  }
  // The private key comes from the file, the other members from the session's copy.
  SigningWallet signer = std::move(snapshot->keys);
  signer.private_key = std::move(decrypted->keys.private_key);
  return signer;
}

}  // namespace brevane::app
