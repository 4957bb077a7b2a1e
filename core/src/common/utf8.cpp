/*
 * Decodes UTF-8 one code point at a time and builds validation, lossy conversion and Unicode
 * trimming on that single step. decode_step reports how many bytes to consume and either a code
 * point or nothing: is_valid_utf8 stops at the first nothing, utf8_lossy writes a replacement and
 * goes on, and trim_unicode tests both ends through utf8_next. The ASCII helpers compare single
 * bytes and leave those of multi-byte characters alone. No state is kept between calls.
 */
#include "common/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace brevane::core {
namespace {

// Length of the maximal subpart starting at `pos`, and the decoded code point when it is a
// complete, well-formed sequence (Unicode 3.9, table 3-7).
struct Step {
  std::size_t length;
  std::optional<char32_t> cp;
};

// The caller must pass a `pos` before the end, since the first byte is read unchecked. The length
// is at least 1 even on failure, so a loop that adds it always advances.
Step decode_step(std::string_view s, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) return {1, b0};
  std::size_t need;
  char32_t cp;
  // Bounds for the second byte alone. Narrowing them rejects bad sequences before decoding: E0
  // needs A0 or more and F0 needs 90 or more (else overlong), ED stops at 9F (else a surrogate),
  // F4 stops at 8F (else above U+10FFFF).
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {1, std::nullopt};
  }
  std::size_t i = 1;
  for (; i <= need; ++i) {
    // Both failures return i, the bytes accepted so far, and leave the offending byte for the next
    // step. E2 82 41 gives length 2 without a code point, then 41 decodes as 'A'.
    if (pos + i >= s.size()) return {i, std::nullopt};
    const unsigned char b = byte(pos + i);
    const unsigned char l = i == 1 ? lo : 0x80;
    const unsigned char h = i == 1 ? hi : 0xBF;
    if (b < l || b > h) return {i, std::nullopt};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {need + 1, cp};
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  // Stored documents are nearly all ASCII: eight bytes at a time until one has its high bit set,
  // then that code point is decoded in full.
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    if (bytes.size() - pos >= sizeof(std::uint64_t)) {
      std::uint64_t word;
      // memcpy allows an unaligned position, and the mask is the same in each byte, so byte order
      // does not matter.
      std::memcpy(&word, bytes.data() + pos, sizeof word);
      if ((word & kHighBits) == 0) {
        pos += sizeof word;
        continue;
      }
    }
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const Step st = decode_step(bytes, pos);
    if (!st.cp) return false;
    pos += st.length;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const Step st = decode_step(bytes, pos);
    if (st.cp) {
      out.append(bytes.substr(pos, st.length));
    } else {
      out += "\xEF\xBF\xBD";
    }
    pos += st.length;
  }
  return out;
}

Utf8Step utf8_lossy_step(std::string_view bytes, std::size_t pos) {
  const Step st = decode_step(bytes, pos);
  return {st.length, st.cp};
}

// `pos` moves only on success, so a caller that gets nothing can still tell where decoding
// stopped.
std::optional<char32_t> utf8_next(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return std::nullopt;
  const Step st = decode_step(text, pos);
  if (!st.cp) return std::nullopt;
  pos += st.length;
  return st.cp;
}

// The branch picks the length and six bits go into each continuation byte: U+20AC becomes E2 82
// AC.
void utf8_append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_unicode_white_space(char32_t cp) {
  switch (cp) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

std::string_view trim_unicode(std::string_view text) {
  // Leading: walk forward over white space.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t p = start;
    const auto cp = utf8_next(text, p);
    if (!cp || !is_unicode_white_space(*cp)) break;
    start = p;
  }
  // Trailing: step back to the start of each code point (continuation bytes are 10xxxxxx).
  std::size_t end = text.size();
  while (end > start) {
    std::size_t b = end - 1;
    while (b > start && (static_cast<unsigned char>(text[b]) & 0xC0) == 0x80) --b;
    std::size_t p = b;
    const auto cp = utf8_next(text, p);
    // `p != end` catches a code point that stops short of the end: for the bytes 20 80, b lands on
    // the space but p is one short of `end`, so nothing is trimmed.
    if (!cp || p != end || !is_unicode_white_space(*cp)) break;
    end = b;
  }
  return text.substr(start, end - start);
}

std::string trim_unicode_copy(std::string_view text) {
  return std::string(trim_unicode(text));
}

std::string_view trim_ascii(std::string_view text) {
  constexpr std::string_view kWs = " \t\n\v\f\r";
  const auto b = text.find_first_not_of(kWs);
  if (b == std::string_view::npos) return {};
  const auto e = text.find_last_not_of(kWs);
  return text.substr(b, e - b + 1);
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace brevane::core
