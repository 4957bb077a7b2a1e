#pragma once
// OpenSSL helpers shared by the encrypting and decrypting halves of the text cipher.
#include <openssl/evp.h>

#include <memory>

namespace brevane::palette_lock::detail {

struct CipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

inline constexpr std::size_t kIvSize = 16;
inline constexpr std::size_t kTagSize = 32;
inline constexpr std::size_t kHeaderSize = kIvSize + kTagSize;

}  // namespace brevane::palette_lock::detail
