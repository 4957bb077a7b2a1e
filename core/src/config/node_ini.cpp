#include "config/node_ini.h"

#include "common/byte_order_mark.h"
#include "common/hex.h"
#include "common/secret.h"
#include "common/utf8.h"

namespace brevane::core {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string at_line(std::string_view reason, std::size_t line) {
  return std::string(reason) + " at line " + std::to_string(line);
}

// The file cut into lines at LF, a CR before the LF removed.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    pos = end + 1;
  }
  return lines;
}

// Makes room for `n` more bytes without leaving a copy behind: a full buffer moves to a larger
// one and is wiped.
void ensure_room(std::string& out, std::size_t n) {
  if (out.capacity() - out.size() >= n) return;
  std::string larger;
  larger.reserve(out.capacity() * 2 + n);
  larger = out;
  wipe(out);
  out.swap(larger);
}

void push_wiping(std::string& out, char c) {
  ensure_room(out, 1);
  out.push_back(c);
}

class ValueReader {
 public:
  ValueReader(const std::vector<std::string_view>& lines, std::size_t& index)
      : lines_(lines), index_(index) {}
  ValueReader(const ValueReader&) = delete;
  ValueReader& operator=(const ValueReader&) = delete;
  // What is left of a value read (a failed one, or the inline bytes of a moved one) is wiped.
  ~ValueReader() {
    out_.resize(out_.capacity());
    wipe(out_);
  }

  // Reads the value that starts at `rest` on line `index_`; advances `index_` past the lines
  // that escaped line ends joined.
  std::expected<std::string, std::string> read(std::string_view rest) {
    rest = trim_leading(rest);
    out_.reserve(rest.size());
    if (!rest.empty() && rest.front() == '"') return read_quoted(rest.substr(1));
    return read_plain(rest);
  }

 private:
  static std::string_view trim_leading(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    return s;
  }

  std::size_t line_number() const { return index_ + 1; }

  // Handles the escape whose backslash ended at `s` (s starts after the backslash). Returns
  // false when the line end was escaped and `s` now holds the next line.
  std::expected<bool, std::string> escape(std::string_view& s, std::string& out) {
    if (s.empty()) {
      if (index_ + 1 < lines_.size()) {
        ++index_;
        s = lines_[index_];
      }
      return false;
    }
    const char c = s.front();
    s.remove_prefix(1);
    switch (c) {
      case '0':
        push_wiping(out, '\0');
        break;
      case 'a':
        push_wiping(out, '\a');
        break;
      case 'b':
        push_wiping(out, '\b');
        break;
      case 't':
        push_wiping(out, '\t');
        break;
      case 'r':
        push_wiping(out, '\r');
        break;
      case 'n':
        push_wiping(out, '\n');
        break;
      case 'x': {
        char32_t cp = 0;
        if (s.size() < 4) return std::unexpected(at_line("Invalid \\x escape", line_number()));
        for (int i = 0; i < 4; ++i) {
          const int d = hex_digit_value(s[static_cast<std::size_t>(i)]);
          if (d < 0) return std::unexpected(at_line("Invalid \\x escape", line_number()));
          cp = (cp << 4) | static_cast<char32_t>(d);
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) {
          return std::unexpected(at_line("Invalid \\x escape", line_number()));
        }
        s.remove_prefix(4);
        ensure_room(out, 4);
        utf8_append(out, cp);
        break;
      }
      default:
        push_wiping(out, c);
        break;
    }
    return true;
  }

  std::expected<std::string, std::string> read_quoted(std::string_view s) {
    std::string& out = out_;
    while (true) {
      if (s.empty()) return std::unexpected(at_line("Unterminated quoted value", line_number()));
      const char c = s.front();
      s.remove_prefix(1);
      if (c == '"') break;
      if (c == '\\') {
        auto e = escape(s, out);
        if (!e) return std::unexpected(e.error());
        continue;
      }
      push_wiping(out, c);
    }
    if (!trim_blanks(s).empty()) {
      return std::unexpected(at_line("Unexpected text after closing quote", line_number()));
    }
    return std::move(out);
  }

  std::expected<std::string, std::string> read_plain(std::string_view s) {
    std::string& out = out_;
    // Only white space written as such is dropped at the end; an escaped one is kept.
    std::size_t keep = 0;
    while (!s.empty()) {
      const char c = s.front();
      s.remove_prefix(1);
      if (c == '\\') {
        auto e = escape(s, out);
        if (!e) return std::unexpected(e.error());
        if (*e) keep = out.size();
        continue;
      }
      push_wiping(out, c);
      if (!is_blank(c)) keep = out.size();
    }
    wipe(out.data() + keep, out.size() - keep);
    out.resize(keep);
    return std::move(out);
  }

  const std::vector<std::string_view>& lines_;
  std::size_t& index_;
  std::string out_;
};

}  // namespace

std::optional<std::string_view> NodeIniSection::get(std::string_view key) const {
  for (const auto& [k, v] : entries) {
    if (k == key) return std::string_view(v);
  }
  return std::nullopt;
}

NodeIniSection::~NodeIniSection() {
  for (auto& entry : entries) wipe(entry.second);
}

const NodeIniSection* NodeIni::section(std::string_view name) const {
  const auto found = index.find(std::string(name));
  return found == index.end() ? nullptr : &sections[found->second];
}

std::expected<NodeIni, std::string> parse_node_ini(std::string_view text) {
  if (!is_valid_utf8(text)) return std::unexpected(std::string("Settings file is not valid UTF-8"));
  NodeIni ini;
  ini.sections.emplace_back("");
  ini.index.emplace("", 0);
  std::size_t current = 0;
  // A byte-order mark that an editor put at the start is no part of the first line.
  const auto lines = split_lines(without_utf8_byte_order_mark(text));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view raw = lines[i];
    if (!raw.empty() && (raw.front() == ';' || raw.front() == '#')) continue;
    const std::string_view line = trim_blanks(raw);
    if (line.empty()) continue;
    const std::size_t n = i + 1;
    if (line.front() == ';' || line.front() == '#') {
      return std::unexpected(at_line("Comment marker after leading white space", n));
    }
    if (line.front() == '[') {
      if (line.back() != ']') return std::unexpected(at_line("Unterminated section header", n));
      const std::string name(trim_blanks(line.substr(1, line.size() - 2)));
      if (name.empty()) return std::unexpected(at_line("Empty section name", n));
      const auto [place, added] = ini.index.emplace(name, ini.sections.size());
      if (added) ini.sections.emplace_back(name);
      current = place->second;
      continue;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::unexpected(at_line("Expected '='", n));
    const std::string key(trim_blanks(line.substr(0, eq)));
    if (key.empty()) return std::unexpected(at_line("Missing key", n));
    // The value is read from the untrimmed line: a blank after a final backslash is an escaped
    // blank, not a line join.
    const std::size_t value_start = static_cast<std::size_t>(line.data() - raw.data()) + eq + 1;
    ValueReader reader(lines, i);
    auto value = reader.read(raw.substr(value_start));
    if (!value) return std::unexpected(value.error());
    ini.sections[current].entries.emplace_back(key, std::move(*value));
  }
  return ini;
}

}  // namespace brevane::core
