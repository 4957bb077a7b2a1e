#pragma once
// Builds node reply fixtures field by field, little-endian, as the node lays them out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace brevane::testing {

struct ReplyBytes {
  core::Bytes bytes;

  ReplyBytes() = default;
  // A reply that starts with this byte (the fuzz target picks its decoder by it).
  explicit ReplyBytes(std::uint8_t first) { bytes.push_back(first); }

  ReplyBytes& u8(std::uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  ReplyBytes& u16(std::uint16_t v) { return le(v, 2); }
  ReplyBytes& u32(std::uint32_t v) { return le(v, 4); }
  ReplyBytes& u64(std::uint64_t v) { return le(v, 8); }
  ReplyBytes& le(std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  // The text padded (or cut) to `width` bytes.
  ReplyBytes& text(std::string_view t, std::size_t width, char fill = ' ') {
    std::string field(t);
    field.resize(width, fill);
    bytes.insert(bytes.end(), field.begin(), field.end());
    return *this;
  }
  ReplyBytes& fill(std::uint8_t b, std::size_t n) {
    bytes.insert(bytes.end(), n, b);
    return *this;
  }
  // A 22-byte short address: 20 bytes of `first`, '.', the network byte.
  ReplyBytes& address(std::uint8_t first, std::uint8_t network) {
    fill(first, 20);
    bytes.push_back('.');
    bytes.push_back(network);
    return *this;
  }
};

}  // namespace brevane::testing
