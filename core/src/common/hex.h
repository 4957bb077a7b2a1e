#pragma once
// Hex text: written with lower-case digits, read in either case.
#include <expected>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace brevane::core {

// Lower-case hex of the bytes, two digits per byte, high nibble first.
std::string hex_encode(ByteView bytes);

// Decodes hex text in either case. Fails with "Odd number of digits" (checked first) or
// "Invalid character 'c' at position n": n is the 0-based index of the first bad byte, c that
// byte as the character of its code point (Latin-1 above 127), with \0 \t \r \n \\ \' and \u{..}
// escapes for the backslash, the quote and control characters.
std::expected<Bytes, std::string> hex_decode(std::string_view text);

// True when the text has an even length and every character is a hex digit.
bool is_hex(std::string_view text);

// The value of one hex digit, or -1.
int hex_digit_value(char c);

}  // namespace brevane::core
