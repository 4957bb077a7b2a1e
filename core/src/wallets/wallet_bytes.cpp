#include "wallets/wallet_bytes.h"

#include <openssl/evp.h>

#include <memory>

#include "common/hex.h"
#include "crypto/fndsa.h"
#include "crypto/skein256.h"

namespace brevane::core {

bool wallet_key_rule(ByteView public_key) {
  if (public_key.size() != kFndsaPublicKeySize) return false;
  if (public_key[0] != 0x09) return false;
  return skein256(public_key)[0] == 0xEF;
}

std::optional<Bytes> decode_public_key_hex(std::string_view hex) {
  auto bytes = hex_decode(hex);
  if (!bytes) return std::nullopt;
  if (wallet_key_rule(*bytes)) return std::move(*bytes);
  if (bytes->size() == kFndsaPublicKeySize + 1 && (*bytes)[0] == 0x02 &&
      wallet_key_rule(ByteView(*bytes).subspan(1))) {
    return Bytes(bytes->begin() + 1, bytes->end());
  }
  return std::nullopt;
}

namespace {

struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct MdDeleter {
  void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};

std::optional<int> network_byte_of_suffix(std::string_view suffix) {
  if (suffix == "bvtc" || suffix == "BVTC") return 2;
  if (suffix == "bvc" || suffix == "BVC") return 1;
  return std::nullopt;
}

}  // namespace

std::optional<Bytes> short_address_from_public_key(ByteView public_key) {
  if (!wallet_key_rule(public_key)) return std::nullopt;
  const Digest256 digest = skein256(public_key);
  std::unique_ptr<EVP_MD, MdDeleter> md(EVP_MD_fetch(nullptr, "RIPEMD160", nullptr));
  std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
  if (!md || !ctx) return std::nullopt;
  Bytes address(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (EVP_DigestInit_ex(ctx.get(), md.get(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), digest.data(), digest.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), address.data(), &length) != 1 || length != 20) {
    return std::nullopt;
  }
  address.resize(20);
  address.push_back(0x2E);
  address.push_back(0x02);
  return address;
}

std::optional<std::string> short_address_to_text(ByteView address) {
  if (address.size() != 22 || address[20] != 0x2E) return std::nullopt;
  if (address[21] != 1 && address[21] != 2) return std::nullopt;
  return hex_encode(address.first(20)) + (address[21] == 1 ? ".bvc" : ".bvtc");
}

std::optional<Bytes> short_address_from_text(std::string_view text) {
  const auto dot = text.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const auto network = network_byte_of_suffix(text.substr(dot + 1));
  if (!network) return std::nullopt;
  const auto body = text.substr(0, dot);
  if (body.size() != 40) return std::nullopt;
  auto bytes = hex_decode(body);
  if (!bytes) return std::nullopt;
  bytes->push_back(0x2E);
  bytes->push_back(static_cast<std::uint8_t>(*network));
  return std::move(*bytes);
}

}  // namespace brevane::core
