#pragma once
// Skein-256-256 (Skein 1.3): the one digest of the system.
#include <array>
#include <cstdint>
#include <string>

#include "common/bytes.h"

namespace brevane::core {

using Digest256 = std::array<std::uint8_t, 32>;

// Skein-256-256 of the bytes (one pass, no key, output counter 0).
Digest256 skein256(ByteView bytes);

// The digest as 64 lower-case hex characters. Never fails.
std::string skein256_hex(ByteView bytes);
inline std::string skein256_hex(std::string_view text) {
  return skein256_hex(as_bytes(text));
}

}  // namespace brevane::core
