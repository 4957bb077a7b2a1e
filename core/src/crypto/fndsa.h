#pragma once
// FN-DSA with degree 512 in raw-message mode with an empty context, over PQClean's Falcon
// arithmetic. Keys and signatures use the standard encodings: public key 897 bytes (header
// 0x09), private key 1281 bytes (header 0x59), signature 666 bytes (0x39, 40-byte nonce,
// compressed s2, zero padding).
#include <expected>
#include <optional>
#include <string>

#include "common/bytes.h"
#include "common/secret.h"

namespace brevane::core {

inline constexpr std::size_t kFndsaPublicKeySize = 897;
inline constexpr std::size_t kFndsaPrivateKeySize = 1281;
inline constexpr std::size_t kFndsaSignatureSize = 666;
inline constexpr std::size_t kFndsaSeedSize = 48;

struct FndsaKeyPair {
  Bytes public_key;         // 897 bytes
  SecretBytes private_key;  // 1281 bytes
};

// Deterministic key generation from a 48-byte seed (SHAKE256-seeded). Nothing when the seed
// has another length.
std::optional<FndsaKeyPair> fndsa_keygen(ByteView seed);

// Decodes a 1281-byte private key and derives its public key; a short description of the
// failure otherwise.
std::expected<Bytes, std::string> fndsa_public_key_of(ByteView private_key);

// Signs the raw message with fresh randomness from the OS. Nothing when the private key does
// not decode or the random source fails.
std::optional<Bytes> fndsa_sign(ByteView private_key, ByteView message);

// True only for a valid 666-byte signature of the message under the 897-byte public key.
bool fndsa_verify(ByteView public_key, ByteView message, ByteView signature);

}  // namespace brevane::core
