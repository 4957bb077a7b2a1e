/*
 * Decrypts an envelope that decodes from base64 into a 16-byte IV, a 32-byte HMAC tag and
 * AES-128-CBC ciphertext. One key, made from the password, serves both the tag and the cipher.
 * Every failure returns nothing, but only a tag mismatch, such as a wrong password gives, is
 * logged.
 */
#include "decryption/text.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>

#include "common/base64.h"
#include "common/log.h"
#include "common/utf8.h"
#include "encryption/cipher_internal.h"
#include "encryption/text.h"

namespace brevane::palette_lock {
namespace {
constexpr std::string_view kLogTarget = "brevane::palette_lock::decryption::text";
}  // namespace

std::optional<core::SecretString> decrypt_text(std::string_view envelope_text,
                                               std::string_view password) {
  CipherKey key = text_cipher_key(password);
  // Wipes the key on every return below, the early ones included; declared after the key, it is
  // destroyed while the key still exists.
  struct KeyWiper {
    CipherKey& k;
    ~KeyWiper() { core::wipe(k.data(), k.size()); }
  } key_wiper{key};

  const auto decoded = core::base64_decode(envelope_text);
  if (!decoded || decoded->size() < detail::kHeaderSize) return std::nullopt;
  const core::ByteView envelope(*decoded);
  const core::ByteView ciphertext = envelope.subspan(detail::kHeaderSize);
  if (ciphertext.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;

  // The tag is checked before anything is decrypted; CRYPTO_memcmp compares all 32 bytes.
  const CipherTag tag = hmac_sha256_tag(ciphertext, key);
  if (CRYPTO_memcmp(tag.data(), envelope.data() + detail::kIvSize, tag.size()) != 0) {
    core::log_record(core::LogLevel::kWarn, kLogTarget, "Decryption Failed");
    return std::nullopt;
  }
  // Padded CBC output is one or more whole 16-byte blocks, even for an empty plaintext, so no
  // other length can be decrypted.
  if (ciphertext.empty() || ciphertext.size() % 16 != 0) return std::nullopt;

  detail::CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key.data(), envelope.data()) != 1) {
    return std::nullopt;
  }
  core::SecretBytes plain(ciphertext.size() + 16);
  int written = 0;
  int final_written = 0;
  // With 32 bytes of ciphertext, the update writes 16 and holds back the last block; the final
  // call strips its padding and adds 0 to 15 bytes behind them.
  if (EVP_DecryptUpdate(ctx.get(), plain.data(), &written, ciphertext.data(),
                        static_cast<int>(ciphertext.size())) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), plain.data() + written, &final_written) != 1) {
    return std::nullopt;
  }
  const std::string_view text(reinterpret_cast<const char*>(plain.data()),
                              static_cast<std::size_t>(written + final_written));
  if (core::is_valid_utf8(text)) return core::SecretString(text);
  std::string lossy = core::utf8_lossy(text);
  core::SecretString result(lossy);
  core::wipe(lossy);
  return result;
}

}  // namespace brevane::palette_lock
