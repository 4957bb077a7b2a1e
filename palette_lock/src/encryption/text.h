#pragma once
// The wallet-image text cipher: AES-128-CBC with PKCS#7 padding and an HMAC-SHA-256 tag over
// the ciphertext, both keyed with the first 16 bytes of the password. Stored wallet files depend
// on this exact key rule, weak as it is (no salt, no stretching).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace brevane::palette_lock {

using CipherKey = std::array<std::uint8_t, 16>;
using CipherTag = std::array<std::uint8_t, 32>;

// The password's UTF-8 bytes, zero-padded or cut to 16.
CipherKey text_cipher_key(std::string_view password);

// HMAC-SHA-256 of the bytes under the 16-byte key.
CipherTag hmac_sha256_tag(core::ByteView bytes, const CipherKey& key);

// Standard base64 of IV (base64 of 10 random bytes) || tag || ciphertext. Nothing for a
// plaintext shorter than 10 bytes or when the cipher library fails.
std::optional<std::string> encrypt_text(std::string_view plaintext, std::string_view password);

}  // namespace brevane::palette_lock
