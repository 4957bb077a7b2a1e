#pragma once
// The wallet file record, the wallet in memory, and the exact text of a wallet file.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/secret.h"
#include "wallets/wallet_keys.h"

namespace brevane::core {

// What a wallet file holds, in the file's key order. `private_key` is the base64 wallet image
// that carries the encrypted private key; the file never holds the key itself.
struct SavedWallet {
  std::string short_address;
  std::optional<std::string> vanity_address;
  std::string public_key;   // 1794 lower-case hex characters
  std::string private_key;  // base64 wallet image
  friend bool operator==(const SavedWallet&, const SavedWallet&) = default;
};

// A wallet in memory: its address and key pair, the wallet image text that its file stores, and
// the wallet key it was made or opened with, which is never written anywhere.
struct WalletRecord {
  WalletKeys keys;  // private_key is the decrypted private key hex
  std::string wallet_image;
  std::optional<std::string> vanity_address;
  SecretString wallet_key;

  // The four file fields (without the keys' private key and the wallet key).
  SavedWallet saved() const {
    return SavedWallet{keys.short_address, vanity_address, keys.public_key, wallet_image};
  }
};

// The six-line wallet file text: two-space indent, LF line ends, no trailing LF, null for no
// vanity address.
std::string serialize_saved_wallet(const SavedWallet& wallet);

// Reads a wallet file strictly: an object (keys in any order, unknown keys skipped, null or
// missing vanity_address is none) or a four-element array. Fails with the reader's message
// followed by " at line L column C" ("missing field `private_key`", "duplicate field
// `public_key`", "invalid type: integer `5`, expected a string", "EOF while parsing a value",
// "trailing characters", ...).
std::expected<SavedWallet, std::string> deserialize_saved_wallet(ByteView file);

}  // namespace brevane::core
