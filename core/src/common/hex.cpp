/*
 * Turns bytes into hex text and hex text back into bytes. hex_decode and is_hex both read digits
 * through hex_digit_value, so they accept the same texts; the decoder also names the first bad
 * character and its index. No state is kept between calls.
 */
#include "common/hex.h"

#include "common/utf8.h"

namespace brevane::core {

std::string hex_encode(ByteView bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.resize(bytes.size() * 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The byte 0xA7 gives 'a' from its high nibble (10) and '7' from its low one.
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0x0f];
  }
  return out;
}

// The -1 lies outside 0 to 15, so callers test for a negative result.
int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

namespace {

// The byte as the character of that code point (Latin-1 above 127, so the text stays UTF-8),
// escaped inside single quotes: \0 \t \r \n \\ \' and \u{..} for the other control characters.
void append_quoted_byte(std::string& out, unsigned char byte) {
  switch (byte) {
    case '\0':
      out += "\\0";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\'':
      out += "\\'";
      return;
    default:
      break;
  }
  if (byte < 0x20 || (byte >= 0x7F && byte <= 0x9F)) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += "\\u{";
    if (byte >= 0x10) out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0f];
    out += '}';
    return;
  }
  utf8_append(out, static_cast<char32_t>(byte));
}

}  // namespace

std::expected<Bytes, std::string> hex_decode(std::string_view text) {
  // The even length also keeps text[i + 1] in range below.
  if (text.size() % 2 != 0) return std::unexpected(std::string("Odd number of digits"));
  Bytes out(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = hex_digit_value(text[i]);
    const int lo = hex_digit_value(text[i + 1]);
    if (hi < 0 || lo < 0) {
      // The high digit is tested first, so the earlier of two bad ones is named; "0g" reports
      // position 1.
      const std::size_t bad = hi < 0 ? i : i + 1;
      std::string msg = "Invalid character '";
      append_quoted_byte(msg, static_cast<unsigned char>(text[bad]));
      msg += "' at position ";
      msg += std::to_string(bad);
      return std::unexpected(std::move(msg));
    }
    out[i / 2] = static_cast<std::uint8_t>((hi << 4) | lo);
  }
  return out;
}

// Empty text passes, as hex_decode turns it into no bytes.
bool is_hex(std::string_view text) {
  if (text.size() % 2 != 0) return false;
  for (char c : text) {
    if (hex_digit_value(c) < 0) return false;
  }
  return true;
}

}  // namespace brevane::core
