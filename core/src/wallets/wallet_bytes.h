#pragma once
// The network's wallet key rule and public keys received as hex.
#include <optional>
#include <string_view>

#include "common/bytes.h"

namespace brevane::core {

// A public key is valid on this network when it is 897 bytes, begins with 0x09 and the first
// byte of its Skein-256 digest is 0xEF. The digest is computed only after the first two checks.
bool wallet_key_rule(ByteView public_key);

// The public key of hex text from the node: 897 bytes passing the rule, or 898 bytes whose
// first byte is 0x02 followed by such a key. Nothing otherwise.
std::optional<Bytes> decode_public_key_hex(std::string_view hex);

}  // namespace brevane::core
