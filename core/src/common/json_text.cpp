/*
 * Writes JSON strings and documents, parses JSON under a nesting limit in two ways, and words what
 * is wrong with a text or a value. One parser refuses repeated keys, the other keeps integers too
 * wide for 64 bits as strings. Both turn the JSON library's exceptions into messages and look for
 * a NUL byte once a parse has succeeded. Positions in messages are worded by json_text_place, and
 * string values by debug_quoted.
 */
#include "common/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "common/utf8.h"

namespace brevane::core {

namespace {

// Bytes that a JSON string cannot hold as they are: '"', '\\' and the controls below 0x20.
constexpr bool needs_escape(unsigned char byte) {
  // The unsigned type matters: as a negative char, a UTF-8 byte above 0x7F would pass for a
  // control character.
  return byte < 0x20 || byte == '"' || byte == '\\';
}

void append_escape(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (byte) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\b':
      out += "\\b";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\f':
      out += "\\f";
      break;
    case '\r':
      out += "\\r";
      break;
    default: {
      const char escape[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0x0F]};
      out.append(escape, sizeof escape);
    }
  }
}

// Runs of bytes that need no escape are copied whole.
void append_escaped(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!needs_escape(byte)) continue;
    // Copies up to the byte before the escaped one. For a"b that is the a, and the next run starts
    // at index 2.
    out.append(text.data() + run, i - run);
    append_escape(out, byte);
    run = i + 1;
  }
  // The rest after the last escape, or the whole text when nothing needed one.
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
}

}  // namespace

// Only ill-formed text under kReplace is rewritten; under another setting its bad bytes are copied
// as they are.
void append_json_string(std::string& out, std::string_view text, InvalidUtf8 invalid) {
  if (invalid == InvalidUtf8::kReplace && !is_valid_utf8(text)) {
    append_escaped(out, utf8_lossy(text));
  } else {
    append_escaped(out, text);
  }
}

// The indent of -1 gives the compact form, and false leaves characters outside ASCII unescaped.
void append_json_document(std::string& out, const nlohmann::ordered_json& document) {
  // The replacing error handler keeps a document with ill-formed strings from throwing.
  out += document.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string json_too_deep(std::size_t limit) {
  return "nested deeper than " + std::to_string(limit) + " levels";
}

std::string json_text_place(std::string_view text, std::size_t read) {
  const std::size_t at = std::min(read == 0 ? 0 : read - 1, text.size());
  const std::string_view before = text.substr(0, at);
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t newline = before.rfind('\n');
  const std::size_t column = at - (newline == std::string_view::npos ? 0 : newline + 1) + 1;
  return "at line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::optional<std::string> json_nul_refusal(std::string_view text) {
  const std::size_t at = text.find('\0');
  if (at == std::string_view::npos) return std::nullopt;
  // The index is 0-based and json_text_place takes a count of bytes read, hence the 1 added.
  return "its text is not JSON (" + json_text_place(text, at + 1) + ")";
}

// Scans brackets without parsing, so it neither recurses nor checks that they match. With limit 2,
// "[[[" fails at the third bracket. A stray closing bracket at depth 0 is ignored, since the
// unsigned count would wrap.
bool json_nesting_within(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        // The byte after a backslash is passed over, so \" does not end the string and the second
        // of two backslashes escapes nothing.
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

std::expected<nlohmann::ordered_json, std::string> parse_json_refusing_duplicates(
    std::string_view text) {
  using Json = nlohmann::ordered_json;
  // Thrown out of the callback to end the parse at once; answering false there would only discard
  // a value and read on.
  struct Duplicate {
    std::string key;
  };
  struct TooDeep {};
  // One set of keys per open object, so {"a":{"a":1}} passes and {"a":1,"a":2} does not.
  std::vector<std::set<std::string, std::less<>>> open_objects;
  // `depth` counts the containers already open around the one that starts.
  const auto check = [&](int depth, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        if (static_cast<std::size_t>(depth) >= kJsonDepthLimit) throw TooDeep{};
        open_objects.emplace_back();
        break;
      // Arrays are held to the same depth but push no set, because keys belong to the innermost
      // open object.
      case Json::parse_event_t::array_start:
        if (static_cast<std::size_t>(depth) >= kJsonDepthLimit) throw TooDeep{};
        break;
      case Json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      case Json::parse_event_t::key:
        if (!open_objects.empty() &&
            !open_objects.back().insert(parsed.get<std::string>()).second) {
          throw Duplicate{parsed.get<std::string>()};
        }
        break;
      default:
        break;
    }
    return true;
  };
  try {
    Json parsed = Json::parse(text.begin(), text.end(), check);
    // The parser takes a NUL byte for the end, so without this a document followed by NUL and
    // other bytes would be accepted.
    if (auto nul = json_nul_refusal(text)) return std::unexpected(std::move(*nul));
    return parsed;
  } catch (const Duplicate& duplicate) {
    return std::unexpected("duplicate field `" + duplicate.key + "`");
  } catch (const TooDeep&) {
    return std::unexpected(json_too_deep());
  } catch (const Json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

namespace {

// The DOM builder, except that a number token of digits only (an integer beyond 64 bits) is kept
// as its text and that nesting stops at the depth limit; sax_parse calls through the static type,
// so hiding those members is enough.
class WideIntegerDomParser : public nlohmann::detail::json_sax_dom_parser<nlohmann::ordered_json> {
 public:
  using Base = nlohmann::detail::json_sax_dom_parser<nlohmann::ordered_json>;
  using Base::Base;

  // Tells a refusal for depth from other false answers of the parse.
  bool too_deep = false;

  // open() runs first, so the base builds no container past the limit.
  bool start_object(std::size_t elements) { return open() && Base::start_object(elements); }
  bool start_array(std::size_t elements) { return open() && Base::start_array(elements); }
  // Cannot pass below zero: the parser reports an end only for a container whose start was
  // accepted.
  bool end_object() {
    --depth_;
    return Base::end_object();
  }
  bool end_array() {
    --depth_;
    return Base::end_array();
  }

  // The parser hands an integer beyond 64 bits to this event with its text in `raw`. So
  // 18446744073709551616 becomes a string with all its digits, where a double would round others
  // like it, while 1.0 and 1e3 stay numbers. A minus sign is set aside for the test only.
  bool number_float(double value, const std::string& raw) {
    const std::string_view digits =
        !raw.empty() && raw.front() == '-' ? std::string_view(raw).substr(1) : raw;
    const bool integer =
        !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
    if (integer) {
      // A copy, because the base takes a string it may change and `raw` is const.
      std::string text = raw;
      return Base::string(text);
    }
    return Base::number_float(value, raw);
  }

 private:
  bool open() {
    if (depth_ >= kJsonDepthLimit) {
      too_deep = true;
      return false;
    }
    ++depth_;
    return true;
  }

  std::size_t depth_ = 0;
};

}  // namespace

std::expected<nlohmann::ordered_json, std::string> parse_json_keeping_wide_integers(
    std::string_view text) {
  using Json = nlohmann::ordered_json;
  // Blank text is caught before the parser would call it a syntax error.
  if (trim_ascii(text).empty()) return std::unexpected(std::string("it is empty"));
  Json result;
  try {
    // With true, the base throws on a parse error, so the catch clauses below choose the message
    // and a false answer is left for events the handler refused.
    WideIntegerDomParser sax(result, true);
    if (!Json::sax_parse(text.begin(), text.end(), &sax)) {
      return std::unexpected(sax.too_deep ? json_too_deep() : std::string("its text is not JSON"));
    }
  } catch (const Json::parse_error& e) {
    return std::unexpected("its text is not JSON (" + json_text_place(text, e.byte) + ")");
  } catch (const Json::out_of_range&) {
    // The library throws this for a number whose double would be infinite, such as 1e999. It must
    // be caught before the general exception, its base class.
    return std::unexpected(std::string("it holds a number too large to read"));
  } catch (const Json::exception&) {
    return std::unexpected(std::string("its text is not JSON"));
  }
  if (auto nul = json_nul_refusal(text)) return std::unexpected(std::move(*nul));
  return result;
}

// Uses the same words as parse_json_keeping_wide_integers, from the position and the library's
// error number instead of a caught exception. Blank text comes first, whatever the number says.
std::string json_parse_failure_words(std::string_view text, std::size_t byte, int parser_error_id) {
  if (trim_ascii(text).empty()) return "it is empty";
  if (parser_error_id == 406) return "it holds a number too large to read";
  return "its text is not JSON (" + json_text_place(text, byte) + ")";
}

std::string debug_quoted(std::string_view text) {
  // Ill-formed text is repaired first, so the loop below decodes valid UTF-8.
  const std::string valid = is_valid_utf8(text) ? std::string(text) : utf8_lossy(text);
  std::string out = "\"";
  std::size_t pos = 0;
  while (pos < valid.size()) {
    const auto cp = utf8_next(valid, pos);
    if (!cp) break;
    switch (*cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (*cp < 0x20 || *cp == 0x7F) {
          char buf[8];
          auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<unsigned>(*cp), 16);
          (void)ec;
          out += "\\u{";
          out.append(buf, end);
          out += '}';
        } else {
          utf8_append(out, *cp);
        }
    }
  }
  out += '"';
  return out;
}

std::string describe_json_float(double value) {
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string shown = ec == std::errc() ? std::string(buf, end) : std::string("?");
  // The shortest fixed form of 3.0 is "3", so ".0" is added to keep it from reading as an integer.
  // Infinity and NaN stay as they are.
  if (std::isfinite(value) && shown.find('.') == std::string::npos) shown += ".0";
  return "floating point `" + shown + "`";
}

// Scalars are shown with their value, while arrays and objects are named by kind alone, so the
// message does not grow with their contents.
std::string describe_json_value(const nlohmann::ordered_json& value) {
  using Type = nlohmann::ordered_json::value_t;
  switch (value.type()) {
    case Type::null:
      return "null";
    case Type::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Type::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    // Read as unsigned, since values above the signed 64-bit maximum would come out negative
    // otherwise.
    case Type::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Type::number_float:
      return describe_json_float(value.get<double>());
    case Type::string:
      return "string " + debug_quoted(value.get_ref<const std::string&>());
    case Type::array:
      return "sequence";
    case Type::object:
      return "map";
    case Type::binary:
      return "byte array";
    case Type::discarded:
      break;
  }
  return "value";
}

// With "null" and "a string" this gives "invalid type: null, expected a string".
std::string invalid_type_message(std::string_view found, std::string_view expected) {
  std::string out = "invalid type: ";
  out += found;
  out += ", expected ";
  out += expected;
  return out;
}

std::string invalid_type(const nlohmann::ordered_json& value, std::string_view expected) {
  return invalid_type_message(describe_json_value(value), expected);
}

}  // namespace brevane::core
