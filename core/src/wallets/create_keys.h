#pragma once
// Wallet key generation and private-key import.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/secret.h"
#include "crypto/fndsa.h"

namespace brevane::core {

struct GeneratedKeyPair {
  Bytes public_key;          // 897 bytes, passes wallet_key_rule
  SecretString private_key;  // 2562 lower-case hex characters
};

// Draws key pairs from fresh 48-byte OS seeds until one passes the wallet key rule (the search
// runs on every hardware thread). Fails with "Failed to generate FN-DSA key pair".
std::expected<GeneratedKeyPair, std::string> generate_wallet_keys();

// One draw of the search: a key pair from a fresh seed, nothing when the seed or the key
// generation failed. The draw may throw (an allocation failure); the search then fails.
using KeyPairDraw = std::function<std::optional<FndsaKeyPair>()>;

// generate_wallet_keys with the draw of each round given by the caller (a test seam).
std::expected<GeneratedKeyPair, std::string> generate_wallet_keys_with(const KeyPairDraw& draw);

// The public key of a private key given as hex (not trimmed here). Fails with
// "Invalid hex string for private key", "Invalid FN-DSA signing key length. Expected 1281 bytes,
// got N bytes.", "Failed to decode the provided FN-DSA private key: <reason>" or
// "FN-DSA public key does not satisfy this network's wallet key rule.".
std::expected<Bytes, std::string> import_private_key_hex(std::string_view private_key_hex);

}  // namespace brevane::core
