#pragma once
// IPFS content identifiers (multiformats CID): a version-0 identifier (46 base58btc characters
// beginning "Qm", a sha2-256 multihash) or a multibase text whose bytes are a version-1
// identifier (version varint, codec varint, multihash).
#include <cstddef>
#include <string_view>

namespace brevane::app {

// True when the text is a whole, well-formed CID. Multibase prefixes understood: identity (NUL),
// '0' base2, '7' base8, '9' base10, 'f'/'F' base16, 'b'/'B' base32, 'c'/'C' base32 padded,
// 'v'/'V' base32hex, 't'/'T' base32hex padded, 'h' base32z, 'k'/'K' base36, 'z' base58btc,
// 'Z' base58flickr, 'm'/'M' base64 (M padded), 'u'/'U' base64url (U padded). Every encoding is
// read canonically: no stray padding, no non-zero trailing bits, no bytes after the multihash.
// A text longer than kMaxIpfsCidLength is refused before any decoding: reading a base-N text is
// quadratic in its length, and no identifier the wallet stores comes near it.
bool is_valid_ipfs_cid(std::string_view text);

inline constexpr std::size_t kMaxIpfsCidLength = 1024;

}  // namespace brevane::app
