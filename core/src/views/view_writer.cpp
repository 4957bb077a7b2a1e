/*
 * Appends JSON strings and whole documents to the caller's buffer, replacing ill-formed UTF-8
 * instead of failing on it. Strings are checked, repaired if needed, then quoted and escaped;
 * documents leave all of that to the JSON library.
 */
#include "views/view_writer.h"

#include "common/utf8.h"

namespace brevane::core {

namespace {

void write_escaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (char c : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and fall into the
    // control-character branch below.
    const auto byte = static_cast<unsigned char>(c);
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
      case '\f':
        out += "\\f";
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
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0x0f]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

}  // namespace

void write_json_string(std::string& out, std::string_view text) {
  if (is_valid_utf8(text)) {
    write_escaped(out, text);
  } else {
    write_escaped(out, utf8_lossy(text));
  }
}

void write_json_document(std::string& out, const nlohmann::ordered_json& document) {
  // The replacing error handler keeps a document with ill-formed strings from throwing.
  out += document.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace brevane::core
