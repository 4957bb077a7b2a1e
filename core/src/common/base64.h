#pragma once
// Standard base64 (RFC 4648 alphabet with '=' padding), strict on reading.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace brevane::core {

std::string base64_encode(ByteView bytes);

// The length of the base64 text of `size` bytes.
constexpr std::size_t base64_size(std::size_t size) {
  return (size + 2) / 3 * 4;
}

// Writes the base64 text of `bytes` to `out`, which holds base64_size(bytes.size()) characters:
// for a text made in pieces, every piece but the last a multiple of 3 bytes long.
void base64_encode_to(ByteView bytes, char* out);

// Decodes canonical base64 only: length a multiple of 4, correct padding, no white space or
// other characters, and zero bits after the last encoded byte. Anything else gives nothing.
std::optional<Bytes> base64_decode(std::string_view text);

// The same, failing with a description of the first fault: "Invalid input length <n>.",
// "Invalid symbol <byte>, offset <i>." (a character outside the alphabet or misplaced padding),
// "Invalid last symbol <byte>, offset <i>." (bits left over after the last byte).
std::expected<Bytes, std::string> base64_decode_described(std::string_view text);

}  // namespace brevane::core
