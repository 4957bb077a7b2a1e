/*
 * Opens a saved wallet and checks that the wallet key belongs to it. The file is parsed, its image
 * is turned back into encrypted text, and that text is decrypted to the private key. The public
 * key and short address are then derived from that key and must equal the stored ones. A record is
 * returned only after both comparisons pass.
 */
#include "wallets/load_wallets.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "common/atomic_file.h"
#include "common/hex.h"
#include "common/log.h"
#include "common/utf8.h"
#include "decryption/text.h"
#include "encryption/images.h"
#include "wallets/create_keys.h"
#include "wallets/wallet_bytes.h"

namespace brevane::core {
namespace {

constexpr const char* kTarget = "brevane::wallets::load_wallets";

std::unexpected<std::string> logged(const char* message) {
  log_error(kTarget, message);
  return std::unexpected(std::string(message));
}

// Which file is not a wallet file, and why in words, with the reader's place of the fault.
std::string not_a_wallet_file(const std::string& path, std::string_view text,
                              const std::string& reason) {
  std::string out = utf8_lossy(std::filesystem::path(path).filename().native());
  out += " is not a wallet file: ";
  // The reader's message alone does not separate broken JSON from JSON of another shape, so a
  // second parser picks the wording. A file holding just "[]" is valid JSON and so gets the last
  // one.
  if (trim_ascii(text).empty()) {
    out += "it is empty";
  } else if (!nlohmann::json::accept(text)) {
    out += "its text is not JSON (" + reason + ")";
  } else {
    out += "it is JSON, but not a wallet's (" + reason + ")";
  }
  return out;
}

}  // namespace

std::expected<WalletRecord, std::string> load_wallets(const std::string& path,
                                                      SecretString wallet_key) {
  const auto file = read_whole_file(path, kMaxWalletFileBytes);
  if (!file) return logged("Wallet path did not exist");

  auto saved = deserialize_saved_wallet(as_bytes(*file));
  if (!saved) return std::unexpected(not_a_wallet_file(path, *file, saved.error()));

  // In the saved form private_key is the image text; the key itself appears only after the second
  // decryption below.
  const auto envelope = palette_lock::decrypt_image(saved->private_key);
  if (!envelope) return logged("Decryption of image failed.");

  auto private_key = palette_lock::decrypt_text(*envelope, wallet_key.view());
  if (!private_key) return logged("Decryption of private key failed.");

  const auto public_key = import_private_key_hex(private_key->view());
  if (!public_key) return std::unexpected(public_key.error());

  // hex_encode writes lower case and the comparison is exact, so a stored key in upper-case hex
  // counts as a mismatch.
  if (hex_encode(*public_key) != saved->public_key) {
    return std::unexpected(
        std::string("Wallet public key does not match the decrypted private key."));
  }
  const auto address = short_address_from_public_key(*public_key);
  if (!address) {
    return std::unexpected(
        std::string("Wallet public key does not satisfy this network's key rule."));
  }
  const auto address_text = short_address_to_text(*address);
  if (!address_text) {
    return std::unexpected(std::string("Wallet public key produced an invalid short address."));
  }
  if (*address_text != saved->short_address) {
    return std::unexpected(
        std::string("Wallet short address does not match the decrypted private key."));
  }

  // The moves come last because the checks above still read saved, private_key and wallet_key.
  WalletRecord record;
  record.keys.short_address = std::move(saved->short_address);
  record.keys.public_key = std::move(saved->public_key);
  record.keys.private_key = std::move(*private_key);
  record.wallet_image = std::move(saved->private_key);
  record.vanity_address = std::move(saved->vanity_address);
  record.wallet_key = std::move(wallet_key);
  return record;
}

}  // namespace brevane::core
