/*
 * Encrypts a text under a password and packs the result as base64. The password becomes a fixed
 * 16-byte key that drives both the cipher and the tag, so the same password gives the same key
 * each time and only the random IV varies. Ciphertext is written first, behind a gap left for the
 * header, because the tag is computed over it.
 */
#include "encryption/text.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <climits>

#include "common/base64.h"
#include "common/random.h"
#include "common/secret.h"
#include "encryption/cipher_internal.h"

namespace brevane::palette_lock {

CipherKey text_cipher_key(std::string_view password) {
  CipherKey key{};
  // "abc" gives three bytes and 13 zeros.
  std::copy_n(password.begin(), std::min(password.size(), key.size()), key.begin());
  return key;
}

CipherTag hmac_sha256_tag(core::ByteView bytes, const CipherKey& key) {
  CipherTag tag{};
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), bytes.data(), bytes.size(),
       tag.data(), &length);
  return tag;
}

std::optional<std::string> encrypt_text(std::string_view plaintext, std::string_view password) {
  if (plaintext.size() < 10) return std::nullopt;
  // OpenSSL takes lengths as int, and padding can add up to 16 bytes.
  if (plaintext.size() > static_cast<std::size_t>(INT_MAX) - 16) return std::nullopt;

  std::uint8_t seed[10];
  if (!core::os_random_bytes(seed)) return std::nullopt;
  const std::string iv = core::base64_encode(seed);  // 16 ASCII characters ending in "=="

  CipherKey key = text_cipher_key(password);
  // Holds a reference, so the key itself is wiped on every return below, failures included.
  struct KeyWiper {
    CipherKey& k;
    ~KeyWiper() { core::wipe(k.data(), k.size()); }
  } key_wiper{key};

  detail::CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key.data(),
                         reinterpret_cast<const unsigned char*>(iv.data())) != 1) {
    return std::nullopt;
  }
  core::Bytes envelope(detail::kHeaderSize + plaintext.size() + 16);
  std::uint8_t* out = envelope.data() + detail::kHeaderSize;
  int written = 0;
  int final_written = 0;
  const auto in = core::as_bytes(plaintext);
  if (EVP_EncryptUpdate(ctx.get(), out, &written, in.data(), static_cast<int>(in.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out + written, &final_written) != 1) {
    return std::nullopt;
  }
  // Padding rarely fills all the reserve: 20 bytes encrypt to 32, not 36. Trim before tagging, or
  // the tag would cover the leftover bytes.
  envelope.resize(detail::kHeaderSize + static_cast<std::size_t>(written + final_written));

  const CipherTag tag = hmac_sha256_tag(core::ByteView(envelope).subspan(detail::kHeaderSize), key);
  std::copy(iv.begin(), iv.end(), envelope.begin());
  std::copy(tag.begin(), tag.end(), envelope.begin() + detail::kIvSize);
  return core::base64_encode(envelope);
}

}  // namespace brevane::palette_lock
