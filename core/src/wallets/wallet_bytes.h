#pragma once
// The network's wallet key rule, public keys received as hex, and short and vanity addresses.
#include <cstdint>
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

// "BVC" for network byte 1, "BVTC" for 2, empty for any other byte.
std::string network_suffix(std::uint8_t network_byte);

// A 20-byte vanity name field (spaces, then one or more ASCII letters) with its letters
// lower-cased; nothing for any other field.
std::optional<std::string> check_vanity_name(ByteView field);

// The 22 bytes of "<20-byte name field>.<suffix>" (suffix as for short addresses; the field
// must already be right-aligned, see parse_vanity_address).
std::optional<Bytes> vanity_address_to_bytes(std::string_view text);

// The stored text "<field>.<bvc|bvtc>" of 22 vanity address bytes, field lower-cased.
std::optional<std::string> vanity_address_to_text(ByteView address);

// The canonical text of a short address, else of a vanity address in its stored form; nothing
// for any other text. Nothing is trimmed.
std::optional<std::string> canonical_address_text(std::string_view text);

// What a user typed ("Alice.BVTC"), trimmed, as the stored vanity text: the name (1 to 20 ASCII
// letters) lower-cased and right-aligned in 20 characters, '.', the lower-case suffix.
std::optional<std::string> parse_vanity_address(std::string_view text);

}  // namespace brevane::core
