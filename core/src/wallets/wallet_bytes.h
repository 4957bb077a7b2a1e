#pragma once
// The network's wallet key rule and public keys received as hex.
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace brevane::core {

// A public key is valid on this network when it is 897 bytes, begins with 0x09 and the first
// byte of its Skein-256 digest is 0xEF. The digest is computed only after the first two checks.
bool wallet_key_rule(ByteView public_key);

// The public key of hex text from the node: 897 bytes passing the rule, or 898 bytes whose
// first byte is 0x02 followed by such a key. Nothing otherwise.
std::optional<Bytes> decode_public_key_hex(std::string_view hex);

// The 22-byte short address of a public key passing the rule: RIPEMD-160 of its Skein-256
// digest, '.', and network byte 2 (every derived address). Nothing for a key failing the rule.
std::optional<Bytes> short_address_from_public_key(ByteView public_key);

// "<40 lower-case hex>.bvc" or ".bvtc" of 22 bytes with '.' at 20 and network byte 1 or 2.
std::optional<std::string> short_address_to_text(ByteView address);

// The 22 bytes of "<40 hex digits, either case>.<suffix>", the suffix being exactly bvc, BVC,
// bvtc or BVTC (divided at the last '.'; nothing is trimmed).
std::optional<Bytes> short_address_from_text(std::string_view text);

}  // namespace brevane::core
