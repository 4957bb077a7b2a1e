#pragma once
// Opening a wallet file with its wallet key: the one place where a wallet key is tested.
#include <cstddef>
#include <expected>
#include <string>

#include "common/json_limits.h"
#include "common/secret.h"
#include "wallets/wallet_file.h"

namespace brevane::core {

// Reads the file, decrypts its wallet image and private key with the wallet key (used as given),
// derives the public key and short address again and compares them exactly with the stored
// ones. The record's keys hold the decrypted key text, its wallet_image the file's image text.
// Failures, in test order: "Wallet path did not exist", "<file name> is not a wallet file: "
// followed by why in words ("it is empty", "its text is not JSON (<reader message>)", "it is
// JSON, but not a wallet's (<reader message>)"), "Decryption of image failed.", "Decryption of
// private key failed.", import_private_key_hex's messages, "Wallet public key does not match the
// decrypted private key.", "Wallet public key does not satisfy this network's key rule.", "Wallet
// public key produced an invalid short address.", "Wallet short address does not match the
// decrypted private key.". The first, third and fourth are also logged at error level under
// "brevane::wallets::load_wallets".
std::expected<WalletRecord, std::string> load_wallets(const std::string& path,
                                                      SecretString wallet_key);

// Far above any wallet file (one holds a single key image of about 130 kB).
inline constexpr std::size_t kMaxWalletFileBytes = std::size_t{16} << 20;
// What a wallet file is read under: four members (or elements), one of them a key image of at
// most a few MB of base64, and members another version may add, which the strict reader skips
// (its own depth rule, kJsonDepthLimit, holds for them).
inline constexpr JsonLimits kWalletFileLimits{.bytes = kMaxWalletFileBytes,
                                              .values = 65'536,
                                              .string_bytes = kMaxWalletFileBytes,
                                              .depth = kMaxWalletFileBytes,
                                              .entries = 32'768};

}  // namespace brevane::core
