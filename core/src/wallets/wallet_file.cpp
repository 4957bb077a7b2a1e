/*
 * Converts a saved wallet to its JSON text and back. Writing produces a fixed layout; reading
 * checks the size limits first and then runs a recursive-descent reader over the bytes. The reader
 * takes the record either as an object, with members in any order and unknown ones skipped, or as
 * an array of four elements in a fixed order. Its methods share one cursor that only moves forward
 * and return either a value or an error text. Error positions are computed from that cursor, so
 * where a method leaves it on failure is part of its result.
 */
#include "wallets/wallet_file.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "common/json_limits.h"
#include "common/json_text.h"
#include "common/utf8.h"
#include "wallets/load_wallets.h"

namespace brevane::core {

// The member order and spacing are fixed, and no newline ends the text. A missing vanity address
// is written as null, which read_field turns back into an unset value.
std::string serialize_saved_wallet(const SavedWallet& wallet) {
  std::string out = "{\n  \"short_address\": ";
  append_json_string(out, wallet.short_address);
  out += ",\n  \"vanity_address\": ";
  if (wallet.vanity_address) {
    append_json_string(out, *wallet.vanity_address);
  } else {
    out += "null";
  }
  out += ",\n  \"public_key\": ";
  append_json_string(out, wallet.public_key);
  out += ",\n  \"private_key\": ";
  append_json_string(out, wallet.private_key);
  out += "\n}";
  return out;
}

namespace {

// A reader that follows the usual strict JSON rules and words its errors the way wallet files
// have always been reported: the message, then " at line L column C", where the column counts
// bytes on the line up to the point of the error.
class WalletFileReader {
 public:
  // Only a view is kept, so the file's bytes must outlive the reader.
  explicit WalletFileReader(ByteView s) : s_(s) {}

  std::expected<SavedWallet, std::string> read() {
    auto wallet = read_struct();
    if (!wallet) return std::unexpected(wallet.error());
    // Only white space may follow.
    if (skip_ws()) return std::unexpected(peek_error("trailing characters"));
    return wallet;
  }

 private:
  using Failure = std::unexpected<std::string>;
  // A name's index here is the field number used by seen and read_field, and also its place in the
  // array form. Reordering the names would change which member each value is stored in.
  static constexpr std::array<std::string_view, 4> kFields = {"short_address", "vanity_address",
                                                              "public_key", "private_key"};

  ByteView s_;
  // The next unread byte. It may equal the size of the input but never passes it, which the
  // subtraction in hex_escape relies on.
  std::size_t i_ = 0;
  std::size_t depth_ = 0;  // containers open inside the top-level one

  std::string at(std::size_t index) const {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t k = 0; k < index; ++k) {
      if (s_[k] == '\n') {
        ++line;
        line_start = k + 1;
      }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(index - line_start);
  }
  // Errors at the consumed position, or at the byte being looked at.
  std::string error(std::string_view msg) const { return std::string(msg) + at(i_); }
  // Counts the byte under the cursor as if it were already read. The min keeps the index inside
  // the text at its end, because at() reads each byte below the index.
  std::string peek_error(std::string_view msg) const {
    return std::string(msg) + at(std::min(s_.size(), i_ + 1));
  }

  bool eof() const { return i_ >= s_.size(); }
  // Skips white space; true when a byte follows.
  bool skip_ws() {
    while (i_ < s_.size() &&
           (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\t' || s_[i_] == '\r')) {
      ++i_;
    }
    return i_ < s_.size();
  }
  // Has no bounds test, so call it only after skip_ws() or eof() has shown that a byte is left.
  std::uint8_t peek() const { return s_[i_]; }

  // A failure of the record's fields; a missing or duplicate field or a short array is found
  // without a place of its own and is placed where the record reading stopped.
  struct FieldFailure {
    std::string text;
    // False while the text still lacks its " at line L column C" part, which read_struct then
    // adds.
    bool placed = true;
  };
  using FieldsRead = std::expected<SavedWallet, FieldFailure>;
  static std::unexpected<FieldFailure> placed(std::string text) {
    return std::unexpected(FieldFailure{std::move(text), true});
  }
  static std::unexpected<FieldFailure> unplaced(std::string text) {
    return std::unexpected(FieldFailure{std::move(text), false});
  }

  std::expected<SavedWallet, std::string> read_struct() {
    if (!skip_ws()) return Failure(peek_error("EOF while parsing a value"));
    FieldsRead result;
    if (peek() == '{') {
      ++i_;
      result = read_object_fields();
      // Tried even after the fields failed, because an unplaced error takes its position from the
      // cursor after the closing bracket: "{}" reports the missing short_address at column 2. If
      // both fail, the fields' error is the one returned.
      auto end = end_map();
      if (result && !end) return Failure(end.error());
    } else if (peek() == '[') {
      ++i_;
      result = read_array_fields();
      auto end = end_seq();
      if (result && !end) return Failure(end.error());
    } else {
      return Failure(invalid_type("struct SavedWallet"));
    }
    if (!result) {
      return Failure(result.error().placed ? result.error().text : error(result.error().text));
    }
    return std::move(*result);
  }

  // Object members of the record. Errors without a position get the one after the object's end.
  FieldsRead read_object_fields() {
    std::array<bool, 4> seen{};
    SavedWallet w;
    bool first = true;
    while (true) {
      auto has_key = next_key(first);
      if (!has_key) return placed(has_key.error());
      if (!*has_key) break;
      auto key = read_string(true);
      if (!key) return placed(key.error());
      // The size of kFields stands for a key that is not one of the four.
      std::size_t field = kFields.size();
      for (std::size_t f = 0; f < kFields.size(); ++f) {
        if (*key == kFields[f]) field = f;
      }
      // Tested before the colon, so a duplicate is reported without reading its value. Unknown
      // keys may repeat, since seen covers only the four known ones.
      if (field < kFields.size() && seen[field]) {
        return unplaced("duplicate field `" + std::string(kFields[field]) + "`");
      }
      if (auto colon = object_colon(); !colon) return placed(colon.error());
      if (field == kFields.size()) {
        if (auto skipped = skip_value(); !skipped) return placed(skipped.error());
        continue;
      }
      seen[field] = true;
      if (auto r = read_field(w, field); !r) return placed(r.error());
    }
    // Index 1, vanity_address, is left out of the list: an object without it loads as a wallet
    // with no vanity address.
    for (std::size_t f : {0u, 2u, 3u}) {
      if (!seen[f]) return unplaced("missing field `" + std::string(kFields[f]) + "`");
    }
    return w;
  }

  // Elements carry no names, so all four must be present and an absent vanity address has to be
  // given as null. Whatever follows the fourth element is left for end_seq to judge.
  FieldsRead read_array_fields() {
    SavedWallet w;
    bool first = true;
    for (std::size_t f = 0; f < kFields.size(); ++f) {
      auto has = next_element(first);
      if (!has) return placed(has.error());
      if (!*has) {
        return unplaced("invalid length " + std::to_string(f) +
                        ", expected struct SavedWallet with 4 elements");
      }
      if (auto r = read_field(w, f); !r) return placed(r.error());
    }
    return w;
  }

  std::expected<void, std::string> read_field(SavedWallet& w, std::size_t field) {
    // Only the vanity address may be null. For the other three fields a null reaches invalid_type
    // and is refused.
    if (field == 1) {
      if (!skip_ws()) return Failure(peek_error("EOF while parsing a value"));
      if (peek() == 'n') {
        ++i_;
        if (auto r = ident("ull"); !r) return Failure(r.error());
        w.vanity_address.reset();
        return {};
      }
      auto text = read_string_value();
      if (!text) return Failure(text.error());
      w.vanity_address = std::move(*text);
      return {};
    }
    auto text = read_string_value();
    if (!text) return Failure(text.error());
    (field == 0 ? w.short_address : field == 2 ? w.public_key : w.private_key) = std::move(*text);
    return {};
  }

  std::expected<std::string, std::string> read_string_value() {
    if (!skip_ws()) return Failure(peek_error("EOF while parsing a value"));
    if (peek() != '"') return Failure(invalid_type("a string"));
    return read_string(true);
  }

  // Returns true with the cursor on the key's opening quote, or false with it on the '}', which
  // end_map consumes. Once first is cleared, a comma is required before each further key. A comma
  // straight after the opening brace fails as "key must be a string".
  std::expected<bool, std::string> next_key(bool& first) {
    if (!skip_ws()) return Failure(peek_error("EOF while parsing an object"));
    if (peek() == '}') return false;
    if (peek() == ',' && !first) {
      ++i_;
      if (!skip_ws()) return Failure(peek_error("EOF while parsing a value"));
    } else if (first) {
      first = false;
    } else {
      return Failure(peek_error("expected `,` or `}`"));
    }
    if (peek() == '"') return true;
    if (peek() == '}') return Failure(peek_error("trailing comma"));
    return Failure(peek_error("key must be a string"));
  }

  // Works like next_key, but anything other than ']' counts as the start of an element; whether it
  // is a valid value is found out when the caller reads it.
  std::expected<bool, std::string> next_element(bool& first) {
    if (!skip_ws()) return Failure(peek_error("EOF while parsing a list"));
    if (peek() == ']') return false;
    if (peek() == ',' && !first) {
      ++i_;
      if (!skip_ws()) return Failure(peek_error("EOF while parsing a value"));
    } else if (first) {
      first = false;
    } else {
      return Failure(peek_error("expected `,` or `]`"));
    }
    if (peek() == ']') return Failure(peek_error("trailing comma"));
    return true;
  }

  std::expected<void, std::string> object_colon() {
    if (!skip_ws()) return Failure(peek_error("EOF while parsing an object"));
    if (peek() != ':') return Failure(peek_error("expected `:`"));
    ++i_;
    return {};
  }

  // After a completed member loop the cursor is already on '}'. The error branches are therefore
  // reached only when read_struct calls this after a failed read, and it then drops their text.
  std::expected<void, std::string> end_map() {
    if (!skip_ws()) return Failure(peek_error("EOF while parsing an object"));
    if (peek() == '}') {
      ++i_;
      return {};
    }
    if (peek() == ',') return Failure(peek_error("trailing comma"));
    return Failure(peek_error("trailing characters"));
  }

  // Unlike end_map, this can fail after a good read, because read_array_fields stops at four
  // elements without looking further. A comma followed by ']' is a trailing comma; a comma
  // followed by anything else, such as a fifth element, is trailing characters.
  std::expected<void, std::string> end_seq() {
    if (!skip_ws()) return Failure(peek_error("EOF while parsing a list"));
    if (peek() == ']') {
      ++i_;
      return {};
    }
    if (peek() == ',') {
      ++i_;
      if (skip_ws() && peek() == ']') return Failure(peek_error("trailing comma"));
      return Failure(peek_error("trailing characters"));
    }
    return Failure(peek_error("trailing characters"));
  }

  // The caller has already consumed the first letter, so null is checked as "ull". The cursor
  // stops just behind the first wrong byte. What follows the word is not tested here: in "nullx"
  // the x is caught by the next check for a separator or end.
  std::expected<void, std::string> ident(std::string_view rest) {
    for (char c : rest) {
      if (eof()) return Failure(error("EOF while parsing a value"));
      const auto b = s_[i_++];
      if (b != static_cast<std::uint8_t>(c)) return Failure(error("expected ident"));
    }
    return {};
  }

  // Consumes the value at the cursor and describes it for an invalid-type message.
  std::string invalid_type(std::string_view expected) {
    std::string found;
    switch (peek()) {
      case 'n':
        ++i_;
        // When the value is itself malformed, its own error replaces the type message; strings and
        // numbers below follow the same rule.
        if (auto r = ident("ull"); !r) return r.error();
        found = "null";
        break;
      case 't':
        ++i_;
        if (auto r = ident("rue"); !r) return r.error();
        found = "boolean `true`";
        break;
      case 'f':
        ++i_;
        if (auto r = ident("alse"); !r) return r.error();
        found = "boolean `false`";
        break;
      case '"': {
        auto text = read_string(true);
        if (!text) return text.error();
        found = describe_json_value(*text);
        break;
      }
      // A list or map is named without being read, so the reported position counts only the bytes
      // before its bracket.
      case '[':
        found = "sequence";
        break;
      case '{':
        found = "map";
        break;
      default:
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
          auto number = read_number();
          if (!number) return number.error();
          found = *number;
          break;
        }
        return peek_error("expected value");
    }
    return error(invalid_type_message(found, expected));
  }

  // Parses a number and returns its description ("integer `5`", "floating point `1.5`").
  std::expected<std::string, std::string> read_number() {
    const std::size_t start = i_;
    const bool negative = peek() == '-';
    if (negative) ++i_;
    if (eof()) return Failure(error("invalid number"));
    // A leading zero must stand alone in the whole part: "0", "0.5" and "0e1" pass, "05" does not.
    if (s_[i_] == '0') {
      ++i_;
      if (!eof() && s_[i_] >= '0' && s_[i_] <= '9') return Failure(peek_error("invalid number"));
    } else if (s_[i_] >= '1' && s_[i_] <= '9') {
      while (!eof() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    } else {
      // Steps over the bad byte so that error() counts it in the column.
      ++i_;
      return Failure(error("invalid number"));
    }
    bool is_float = false;
    if (!eof() && s_[i_] == '.') {
      is_float = true;
      ++i_;
      if (eof()) return Failure(peek_error("EOF while parsing a value"));
      if (s_[i_] < '0' || s_[i_] > '9') return Failure(peek_error("invalid number"));
      while (!eof() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    }
    if (!eof() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      is_float = true;
      ++i_;
      if (!eof() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (eof()) return Failure(error("EOF while parsing a value"));
      if (s_[i_] < '0' || s_[i_] > '9') {
        ++i_;
        return Failure(error("invalid number"));
      }
      while (!eof() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    }
    const char* first = reinterpret_cast<const char*>(s_.data()) + start;
    const char* last = reinterpret_cast<const char*>(s_.data()) + i_;
    // Whole numbers are tried as 64-bit integers, unsigned unless there is a minus sign. One that
    // does not fit, such as 18446744073709551616, falls through to the double below. So does "-0",
    // which an integer could not hold with its sign.
    if (!is_float) {
      if (!negative) {
        std::uint64_t u = 0;
        if (std::from_chars(first, last, u).ec == std::errc()) {
          return describe_json_value(u);
        }
      } else {
        std::int64_t v = 0;
        if (std::from_chars(first, last, v).ec == std::errc() && v != 0) {
          return describe_json_value(v);
        }
      }
    }
    double d = 0;
    const auto parsed = std::from_chars(first, last, d);
    if (parsed.ec == std::errc::result_out_of_range && std::abs(d) > 1.0) {
      return Failure(error("number out of range"));
    }
    if (std::isinf(d)) return Failure(error("number out of range"));
    return describe_json_float(d);
  }

  // Reads a string at the cursor (which is on its opening quote). With `validate`, control
  // characters, lone surrogates and invalid UTF-8 are refused.
  std::expected<std::string, std::string> read_string(bool validate) {
    ++i_;  // opening quote
    std::string out;
    while (true) {
      if (eof()) return Failure(error("EOF while parsing a string"));
      const auto b = s_[i_];
      if (b == '"') {
        ++i_;
        // Tested once over the finished text, so bad UTF-8 is reported at the closing quote and
        // not at the offending byte.
        if (validate && !is_valid_utf8(out)) return Failure(error("invalid unicode code point"));
        return out;
      }
      if (b < 0x20) {
        // The byte is consumed only when validating, so in a skipped string the reported column is
        // one lower.
        if (validate) ++i_;
        return Failure(error("control character (\\u0000-\\u001F) found while parsing a string"));
      }
      ++i_;
      if (b != '\\') {
        out.push_back(static_cast<char>(b));
        continue;
      }
      if (eof()) return Failure(error("EOF while parsing a string"));
      const auto e = s_[i_++];
      switch (e) {
        case '"':
          out.push_back('"');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case '/':
          out.push_back('/');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          auto unit = hex_escape();
          if (!unit) return Failure(unit.error());
          char32_t cp = *unit;
          // A low surrogate is valid only as the second half of a pair, so it may not come first.
          if (validate && cp >= 0xDC00 && cp <= 0xDFFF) {
            return Failure(error("lone leading surrogate in hex escape"));
          }
          if (validate && cp >= 0xD800 && cp <= 0xDBFF) {
            for (char want : {'\\', 'u'}) {
              if (eof()) return Failure(error("EOF while parsing a string"));
              if (s_[i_++] != static_cast<std::uint8_t>(want)) {
                return Failure(error("unexpected end of hex escape"));
              }
            }
            auto low = hex_escape();
            if (!low) return Failure(low.error());
            if (*low < 0xDC00 || *low > 0xDFFF) {
              return Failure(error("lone leading surrogate in hex escape"));
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
          }
          // Without validation the code point is dropped: skip_value discards the text anyway, and
          // an unpaired surrogate has no UTF-8 form.
          if (validate) utf8_append(out, cp);
          break;
        }
        default:
          return Failure(error("invalid escape"));
      }
    }
  }

  std::expected<char32_t, std::string> hex_escape() {
    // Too few bytes for four digits moves the cursor to the end, so the error names the end of the
    // input.
    if (s_.size() - i_ < 4) {
      i_ = s_.size();
      return Failure(error("EOF while parsing a string"));
    }
    char32_t v = 0;
    bool ok = true;
    for (int k = 0; k < 4; ++k) {
      const auto c = s_[i_ + k];
      int d = -1;
      if (c >= '0' && c <= '9') d = c - '0';
      if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      // A bad digit does not stop the loop. All four bytes are consumed first, so the error
      // position lies behind the whole escape.
      if (d < 0) ok = false;
      v = v * 16 + static_cast<char32_t>(d < 0 ? 0 : d);
    }
    i_ += 4;
    if (!ok) return Failure(error("invalid escape"));
    return v;
  }

  // Skips any JSON value (an unknown key's value).
  std::expected<void, std::string> skip_value() {
    if (!skip_ws()) return Failure(peek_error("EOF while parsing a value"));
    switch (peek()) {
      case 'n':
        ++i_;
        return ident("ull");
      case 't':
        ++i_;
        return ident("rue");
      case 'f':
        ++i_;
        return ident("alse");
      case '"': {
        // A skipped string value is not checked for UTF-8 or paired surrogates, while the keys of
        // skipped objects are.
        auto s = read_string(false);
        if (!s) return Failure(s.error());
        return {};
      }
      case '[':
      case '{': {
        // Each nested container is a recursive call, so this limit bounds the stack. The record's
        // own brackets are not counted. A failure leaves depth_ raised, which does no harm because
        // it ends the whole read.
        if (++depth_ >= kJsonDepthLimit) return Failure(error("recursion limit exceeded"));
        const bool object = peek() == '{';
        ++i_;
        bool first = true;
        while (true) {
          auto more = object ? next_key(first) : next_element(first);
          if (!more) return Failure(more.error());
          if (!*more) break;
          if (object) {
            auto key = read_string(true);
            if (!key) return Failure(key.error());
            if (auto colon = object_colon(); !colon) return Failure(colon.error());
          }
          if (auto r = skip_value(); !r) return r;
        }
        --depth_;
        return object ? end_map() : end_seq();
      }
      default:
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
          auto n = read_number();
          if (!n) return Failure(n.error());
          return {};
        }
        return Failure(peek_error("expected value"));
    }
  }
};

}  // namespace

std::expected<SavedWallet, std::string> deserialize_saved_wallet(ByteView file) {
  // A file past the kind's limits is refused before any reader builds it; one that is not JSON
  // is left to the strict reader, whose texts say where.
  const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
  if (auto within = check_json_within(text, kWalletFileLimits);
      !within && within.error().fault == JsonFault::kPastLimit) {
    return std::unexpected(std::move(within.error().reason));
  }
  return WalletFileReader(file).read();
}

}  // namespace brevane::core
