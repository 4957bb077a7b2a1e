#pragma once
// The UTF-8 byte-order mark that some editors write at the start of a text file.
#include <string_view>

namespace brevane::core {

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The text without a leading UTF-8 byte-order mark; a mark anywhere else stays part of the text.
constexpr std::string_view without_utf8_byte_order_mark(std::string_view text) {
  if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
  return text;
}

}  // namespace brevane::core
