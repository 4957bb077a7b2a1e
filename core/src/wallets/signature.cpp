#include "wallets/signature.h"

#include "common/hex.h"
#include "common/secret.h"
#include "crypto/fndsa.h"

namespace brevane::core {

Bytes message_bytes(std::string_view message) {
  if (is_hex(message)) return hex_decode(message).value();
  const ByteView own = as_bytes(message);
  return Bytes(own.begin(), own.end());
}

std::expected<std::string, std::string> sign_message(std::string_view message,
                                                     std::string_view private_key_hex) {
  // Checked before decoding so that no partly decoded key is left behind in freed memory.
  if (!is_hex(private_key_hex)) {
    return std::unexpected(std::string("Failed to decode private key hex"));
  }
  const SecretBytes key(hex_decode(private_key_hex).value());
  // fndsa_sign refuses a key that does not decode; the OS random source failing is the only
  // other way it gives nothing, and has no message of its own here.
  const auto signature = fndsa_sign(key.view(), message_bytes(message));
  if (!signature) return std::unexpected(std::string("Failed to decode FN-DSA private key"));
  return hex_encode(*signature);
}

bool verify_message(std::string_view message, ByteView signature, ByteView public_key) {
  return fndsa_verify(public_key, message_bytes(message), signature);
}

}  // namespace brevane::core
