/*
 * Builds a complete wallet record in memory. Each step feeds the next: the key pair gives the
 * short address, and the private key's text is encrypted under the wallet key and then drawn into
 * an image. The first step that fails ends the function with its own message, so a half-filled
 * record is not returned.
 */
#include "wallets/create_wallet.h"

#include "common/hex.h"
#include "encryption/images.h"
#include "encryption/text.h"
#include "wallets/create_keys.h"
#include "wallets/wallet_bytes.h"

namespace brevane::core {

std::expected<WalletRecord, std::string> generate_wallet(const WalletRecord& request) {
  auto keys = generate_wallet_keys();
  if (!keys) return std::unexpected(keys.error());

  const auto address = short_address_from_public_key(keys->public_key);
  if (!address) {
    return std::unexpected(std::string("Failed to derive short address from generated wallet"));
  }
  auto address_text = short_address_to_text(*address);
  if (!address_text)
    return std::unexpected(std::string("Failed to encode generated short address"));

  // The hex text is encrypted, not the raw key bytes, because load_wallets passes the decrypted
  // text to import_private_key_hex.
  const auto envelope =
      palette_lock::encrypt_text(keys->private_key.view(), request.wallet_key.view());
  if (!envelope) return std::unexpected(std::string("Failed to encrypt generated private key"));
  auto image = palette_lock::encrypt_image(*envelope, "h", "empty");
  if (!image) return std::unexpected(std::string("Failed to create image"));

  WalletRecord record;
  record.keys.short_address = std::move(*address_text);
  record.keys.public_key = hex_encode(keys->public_key);
  record.keys.private_key = keys->private_key;
  record.wallet_image = std::move(*image);
  record.wallet_key = request.wallet_key;
  return record;
}

}  // namespace brevane::core
