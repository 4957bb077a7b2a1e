/*
 * Reads, creates and reopens wallet files on behalf of the wallet commands. A new file is made by
 * deriving the public key and address from the private key, encrypting the key into an image,
 * writing the four texts and loading the result back. An active wallet is decrypted by copying the
 * session first, then loading its file with the given key and comparing the two. File work happens
 * outside the session lock, which is held just for the copy.
 */
#include "wallet_app/wallet_files.h"

#include "common/atomic_file.h"
#include "common/hex.h"
#include "common/utf8.h"
#include "encryption/images.h"
#include "encryption/text.h"
#include "wallets/create_keys.h"
#include "wallets/load_wallets.h"
#include "wallets/save_wallet.h"
#include "wallets/wallet_bytes.h"

namespace brevane::app {

std::optional<std::string> read_wallet_key_image(const std::string& wallet_path) {
  const auto file = core::read_whole_file(wallet_path, core::kMaxWalletFileBytes);
  if (!file) return std::nullopt;
  auto saved = core::deserialize_saved_wallet(core::as_bytes(*file));
  if (!saved) return std::nullopt;
  // Trimming is used only for the blank test; the text is returned exactly as stored.
  if (core::trim_unicode(saved->private_key).empty()) return std::nullopt;
  return std::move(saved->private_key);
}

core::WalletSummaryView build_wallet_summary(const std::string& wallet_name,
                                             const std::string& wallet_path,
                                             const core::WalletRecord& record) {
  core::WalletSummaryView view;
  view.wallet_name = wallet_name;
  view.short_address = record.keys.short_address;
  // An address that cannot be parsed does not fail the summary; the hex field merely keeps its
  // default.
  if (const auto bytes = core::short_address_from_text(record.keys.short_address)) {
    view.short_address_hex = core::hex_encode(*bytes);
  }
  view.vanity_address = record.vanity_address;
  view.wallet_path = wallet_path;
  // The image is read from the file at the path, not taken from the record; if that read fails,
  // the summary is still returned without an image.
  view.private_key_image = read_wallet_key_image(wallet_path);
  return view;
}

std::expected<core::WalletRecord, std::string> write_wallet_from_private_key(
    const std::string& wallet_path, std::string_view wallet_key, std::string_view private_key) {
  const std::string_view trimmed = core::trim_unicode(private_key);
  if (trimmed.empty()) return std::unexpected(std::string("Private key cannot be empty."));

  // Everything that can be derived or encrypted is done before the write, so a failure up to that
  // point leaves no file behind.
  const auto public_key = core::import_private_key_hex(trimmed);
  if (!public_key) return std::unexpected(public_key.error());
  std::string public_key_hex = core::hex_encode(*public_key);

  const auto address = core::short_address_from_public_key(*public_key);
  if (!address) return std::unexpected(std::string("Failed to derive short address bytes."));
  auto address_text = core::short_address_to_text(*address);
  if (!address_text) return std::unexpected(std::string("Failed to encode short address."));

  // The wallet key enters at this step. The trimmed private key is what gets encrypted, the same
  // text the public key was derived from.
  const auto envelope = palette_lock::encrypt_text(trimmed, wallet_key);
  if (!envelope) {
    return std::unexpected(
        std::string("Failed to encrypt private key with the provided wallet key."));
  }
  auto image = palette_lock::encrypt_image(*envelope, "h", "empty");
  if (!image) return std::unexpected(std::string("Failed to create encrypted private key image."));

  // The members are filled by position; the second, the vanity address, stays empty for an
  // imported wallet.
  const core::SavedWallet saved{std::move(*address_text), std::nullopt, std::move(public_key_hex),
                                std::move(*image)};
  // Writing four texts cannot fail, so "Failed to serialize imported wallet: " never occurs.
  const std::string text = core::serialize_saved_wallet(saved);
  if (auto written = core::write_wallet_file(wallet_path, text, core::WalletWriteMode::kCreate);
      !written) {
    return std::unexpected("Failed to write imported wallet file: " + written.error().reason);
  }
  // The record returned comes from the file just written, so success also shows that the wallet
  // key opens it. If loading fails, the new file stays, and another attempt at the same path then
  // reports that it exists.
  return core::load_wallets(wallet_path, core::SecretString(wallet_key));
}

std::expected<DecryptedWallet, std::string> decrypt_active_wallet(WalletState& state,
                                                                  std::string_view wallet_key) {
  const std::string_view trimmed = core::trim_unicode(wallet_key);
  if (trimmed.empty())
    return std::unexpected(std::string("Wallet encryption key cannot be empty."));

  // A copy is taken because loading the file is I/O, which must not run under the session lock.
  // The session may change meanwhile; the checks below compare with this copy.
  auto snapshot = active_wallet_snapshot(state);
  if (!snapshot) return std::unexpected(snapshot.error());

  auto loaded = core::load_wallets(snapshot->wallet_path, core::SecretString(trimmed));
  // A file that now holds another wallet than the session's is refused as well.
  if (!loaded || loaded->keys.short_address != snapshot->keys.short_address ||
      loaded->keys.public_key != snapshot->keys.public_key) {
    return std::unexpected(std::string("Wallet encryption key did not decrypt this wallet."));
  }
  DecryptedWallet decrypted{std::move(snapshot->wallet_name), std::move(snapshot->keys),
                            std::move(snapshot->vanity_address)};
  // Name, address and vanity address come from the session copy; only the private key is replaced
  // by the one just decrypted.
  decrypted.keys.private_key = std::move(loaded->keys.private_key);
  return decrypted;
}

}  // namespace brevane::app
