#include "shell/message_mask.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "common/base64.h"
#include "common/random.h"

namespace brevane::app::shell {

std::optional<core::SecretString> unseal(std::string_view sealed) {
  const auto dot = sealed.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const auto pad = core::base64_decode(sealed.substr(0, dot));
  const auto masked = core::base64_decode(sealed.substr(dot + 1));
  if (!pad || !masked || pad->size() != masked->size()) return std::nullopt;
  std::string text(masked->size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char>((*masked)[i] ^ (*pad)[i]);
  }
  return core::SecretString(std::move(text));
}

namespace {

constexpr std::size_t kAnswerKeySize = 16;

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

}  // namespace

// The sealed form of the text made of `pieces`, or why it could not be sealed. The pieces are
// masked with AES-128-CTR under the key from a zero counter, one stream across them, a buffer's
// worth at a time, each written as base64 straight into the sealed text: no whole masked copy,
// no joined copy of the plain text. The buffer holds masked bytes only.
std::expected<std::string, std::string> seal(std::initializer_list<std::string_view> pieces) {
  core::SecretBytes key(kAnswerKeySize);
  if (!core::os_random_bytes(key.span())) return std::unexpected("the random source failed");
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  const std::array<unsigned char, 16> counter{};
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ctr(), nullptr, key.view().data(),
                                 counter.data()) != 1) {
    return std::unexpected("the cipher failed");
  }
  std::size_t size = 0;
  for (const auto piece : pieces) size += piece.size();
  const std::size_t key_size = core::base64_size(kAnswerKeySize);
  std::string sealed(key_size + 1 + core::base64_size(size), '.');
  core::base64_encode_to(key.view(), sealed.data());
  char* to = sealed.data() + key_size + 1;
  // A multiple of 3 bytes, so that only the last buffer's base64 ends in padding.
  constexpr std::size_t kBuffer = 3 * 16384;
  std::vector<unsigned char> masked(kBuffer);
  std::size_t held = 0;
  const auto flush = [&] {
    core::base64_encode_to(core::ByteView(masked.data(), held), to);
    to += core::base64_size(held);
    held = 0;
  };
  for (const auto piece : pieces) {
    for (std::size_t done = 0; done < piece.size();) {
      const std::size_t step = std::min(kBuffer - held, piece.size() - done);
      int written = 0;
      if (EVP_EncryptUpdate(ctx.get(), masked.data() + held, &written,
                            reinterpret_cast<const unsigned char*>(piece.data() + done),
                            static_cast<int>(step)) != 1 ||
          static_cast<std::size_t>(written) != step) {
        return std::unexpected("the cipher failed");
      }
      held += step;
      done += step;
      if (held == kBuffer) flush();
    }
  }
  int last = 0;
  if (EVP_EncryptFinal_ex(ctx.get(), masked.data() + held, &last) != 1 || last != 0) {
    return std::unexpected("the cipher failed");
  }
  flush();
  return sealed;
}

}  // namespace brevane::app::shell
