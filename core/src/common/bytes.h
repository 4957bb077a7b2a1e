#pragma once
// Byte buffer type shared by every module.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace brevane::core {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// The bytes of a text, unchanged.
inline ByteView as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace brevane::core
