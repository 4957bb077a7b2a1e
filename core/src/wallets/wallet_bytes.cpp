#include "wallets/wallet_bytes.h"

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

}  // namespace brevane::core
