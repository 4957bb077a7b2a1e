#pragma once
// UTF-8 checks, lossy decoding and Unicode white-space trimming.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brevane::core {

// True when the bytes are well-formed UTF-8 (no surrogates, no overlong forms, at most U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Well-formed UTF-8 text of the bytes: every maximal ill-formed subpart becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// One character of utf8_lossy at `pos` (before the end): the bytes it takes, and its code point,
// or nothing for a maximal ill-formed subpart (one U+FFFD).
struct Utf8Step {
  std::size_t length;
  std::optional<char32_t> cp;
};
Utf8Step utf8_lossy_step(std::string_view bytes, std::size_t pos);

// Decodes one code point at `pos` of valid UTF-8 and advances `pos`; nothing at the end or on
// ill-formed input.
std::optional<char32_t> utf8_next(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of a code point.
void utf8_append(std::string& out, char32_t cp);

// True for the code points with the Unicode White_Space property.
bool is_unicode_white_space(char32_t cp);

// The text without leading and trailing Unicode White_Space (the text must be valid UTF-8;
// ill-formed bytes are never trimmed).
std::string_view trim_unicode(std::string_view text);
std::string trim_unicode_copy(std::string_view text);

// Without leading and trailing ASCII white space (space, tab, LF, VT, FF, CR).
std::string_view trim_ascii(std::string_view text);

// True when no byte has its high bit set.
bool is_ascii(std::string_view text);

// ASCII lower- and upper-casing; other bytes are left as they are.
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace brevane::core
