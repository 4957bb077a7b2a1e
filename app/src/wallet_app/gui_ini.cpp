/*
 * Reads and edits INI settings text held in memory. Readers and editors share one view of the
 * format: split_lines cuts the text into views, header_name marks where a section starts, and
 * section names are compared without regard to ASCII case. The three editors differ in how much of
 * a section they give up: ini_replace_section drops its whole body, ini_replace_owned_keys the
 * lines a predicate claims, and ini_update_section the lines whose key gets a new value. They
 * collect their output in a LineList of views into the input, so the input must stay alive until
 * the joined text is returned.
 */
#include "wallet_app/gui_ini.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <set>

#include "common/byte_order_mark.h"
#include "common/utf8.h"

namespace brevane::app {
namespace {

using core::ascii_iequals;
using core::ascii_lower;
using core::trim_unicode;

constexpr std::size_t kKeyWidth = 20;

// The text's lines; a leading byte-order mark is no part of the first, so every reader skips it.
// A rewritten text starts with the mark when its input did (see byte_order_mark_of): dropped, a
// first line that itself begins with U+FEFF would lose that character to the next reading.
std::vector<std::string_view> split_lines(std::string_view whole) {
  const std::string_view text = core::without_utf8_byte_order_mark(whole);
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  // A closing newline adds no empty line: "a\r\nb\n" gives a and b, and an empty text gives no
  // lines.
  while (pos < text.size()) {
    const std::size_t lf = text.find('\n', pos);
    if (lf == std::string_view::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    std::string_view line = text.substr(pos, lf - pos);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    pos = lf + 1;
  }
  return lines;
}

// What a rewritten text starts with: the input's own byte-order mark, never a second one.
std::string_view byte_order_mark_of(std::string_view text) {
  return text.starts_with(core::kUtf8ByteOrderMark) ? core::kUtf8ByteOrderMark : "";
}

// The name of a header line (already trimmed), or nothing.
std::optional<std::string_view> header_name(std::string_view trimmed) {
  // The size test keeps front and back off an empty view. Spaces inside the brackets stay part of
  // the name, so "[ a ]" does not match a.
  if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') return std::nullopt;
  return trimmed.substr(1, trimmed.size() - 2);
}

// Removes whole runs of quotes, paired or not, double ones first: "'x'" becomes x, while '"x"'
// keeps its double quotes, which come to the outside only after the single ones are gone.
std::string_view strip_quotes(std::string_view v) {
  while (!v.empty() && v.front() == '"') v.remove_prefix(1);
  while (!v.empty() && v.back() == '"') v.remove_suffix(1);
  while (!v.empty() && v.front() == '\'') v.remove_prefix(1);
  while (!v.empty() && v.back() == '\'') v.remove_suffix(1);
  return v;
}

bool is_blank(std::string_view line) {
  return trim_unicode(line).empty();
}

// The lines of an edited text: views of the input's own lines and lines made by the editor.
// Input lines are never copied (the text holds the database password), so the joined result,
// made at its final size, is the only copy.
class LineList {
 public:
  void keep(std::string_view raw) { lines_.push_back(raw); }
  void add(std::string line) {
    made_.push_back(std::move(line));
    lines_.push_back(made_.back());
  }
  bool empty() const { return lines_.empty(); }
  std::string_view back() const { return lines_.back(); }

  std::string join(std::string_view start) const {
    std::size_t size = start.size();
    // One byte more per line for its newline. The sum is exact, so the string does not grow while
    // it is filled and no outgrown buffer holding the text is left in freed memory. CRLF input
    // comes out with LF.
    for (const auto l : lines_) size += l.size() + 1;
    std::string out;
    out.reserve(size);
    out += start;
    for (const auto l : lines_) {
      out += l;
      out += '\n';
    }
    return out;
  }

 private:
  // lines_ points into these strings. Growth of a vector would move short strings, whose
  // characters usually sit inside the string object itself, and leave those views dangling.
  std::deque<std::string> made_;  // stays in place as it grows
  std::vector<std::string_view> lines_;
};

void append_missing_section(LineList& out, std::string_view section,
                            const std::vector<IniEntry>& entries) {
  if (out.empty() || !is_blank(out.back())) out.add("");
  out.add("[" + std::string(section) + "]");
  for (const auto& e : entries) out.add(ini_entry_line(e));
}

}  // namespace

// The first match wins, and a section that appears several times is searched in each place. A key
// with nothing after its equals sign gives an empty string, unlike the nullopt of a missing key.
// The first '=' splits the line, so "a = b=c" gives "b=c".
std::optional<std::string> ini_get_value(std::string_view text, std::string_view section,
                                         std::string_view key) {
  bool inside = false;
  for (const std::string_view raw : split_lines(text)) {
    const std::string_view line = trim_unicode(raw);
    if (line.empty()) continue;
    if (const auto name = header_name(line)) {
      inside = ascii_iequals(*name, section);
      continue;
    }
    if (!inside || line.front() == '#' || line.front() == ';') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    if (!ascii_iequals(trim_unicode(line.substr(0, eq)), key)) continue;
    return std::string(strip_quotes(trim_unicode(line.substr(eq + 1))));
  }
  return std::nullopt;
}

// The fallback stands in only for a missing key. Another word that is present, such as "on", reads
// as false even when the fallback is true.
bool ini_get_bool(std::string_view text, std::string_view section, std::string_view key,
                  bool fallback) {
  const auto v = ini_get_value(text, section, key);
  if (!v) return fallback;
  const std::string lower = ascii_lower(*v);
  return lower == "1" || lower == "yes" || lower == "true";
}

// Puts name in the folder that holds path: with the name log, "C:\cfg\app.ini" gives "C:/cfg/log",
// "/a/b/" gives "/a/log", and a path with no folder gives just "log".
std::string path_beside(std::string_view path, std::string_view name) {
  // A folder written with '\' (a settings file from Windows) has its parent found like any other.
  std::string normalised(trim_unicode(path));
  std::replace(normalised.begin(), normalised.end(), '\\', '/');
  std::string_view p = normalised;
  std::string out;
  if (p.empty()) {
    out = name;
  } else {
    // The folder holding the last component; a trailing separator does not make a component.
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    std::string_view parent;
    const std::size_t slash = p.rfind('/');
    if (p == "/") {
      parent = p;  // the root has no parent and stands for itself
    } else if (slash != std::string_view::npos) {
      parent = p.substr(0, slash);
      while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
      if (parent.empty()) parent = "/";
    }
    if (parent.empty()) {
      out = name;
    } else {
      out = parent;
      if (out.back() != '/') out += '/';
      out += name;
    }
  }
  return out;
}

// Reads the number after the last underscore; a label without a usable one gets the largest 32-bit
// value and so sorts last.
std::uint32_t piggyback_entry_number(std::string_view label) {
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  const std::size_t underscore = label.rfind('_');
  if (underscore == std::string_view::npos) return kNone;
  std::string_view digits = trim_unicode(label.substr(underscore + 1));
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return kNone;
  std::uint64_t v = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return kNone;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after every digit, so v is at most 4294967295 before the next multiplication and
    // cannot overflow 64 bits however many digits follow.
    if (v > kNone) return kNone;
  }
  return static_cast<std::uint32_t>(v);
}

std::vector<BroadcastNodeView> parse_piggyback_nodes(std::string_view text) {
  std::vector<BroadcastNodeView> entries;
  bool inside = false;
  for (const std::string_view raw : split_lines(text)) {
    const std::string_view line = trim_unicode(raw);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (const auto name = header_name(line)) {
      inside = ascii_iequals(*name, "Piggyback");
      continue;
    }
    if (!inside) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim_unicode(line.substr(0, eq));
    if (!core::ascii_upper(key).starts_with("PIGGYBACK_")) continue;
    // Trimmed again once the quotes are off, so " host " in quotes becomes host and a quoted blank
    // counts as empty.
    const std::string_view value = trim_unicode(strip_quotes(trim_unicode(line.substr(eq + 1))));
    if (value.empty()) continue;
    entries.push_back({std::string(key), std::string(value)});
  }
  // Numeric order puts PIGGYBACK_2 before PIGGYBACK_10, which plain text order would reverse.
  // Equal numbers fall back to the label, and equal labels keep their order in the file.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    const auto na = piggyback_entry_number(a.label);
    const auto nb = piggyback_entry_number(b.label);
    if (na != nb) return na < nb;
    return a.label < b.label;
  });
  std::vector<BroadcastNodeView> out;
  for (auto& e : entries) {
    // Compares with the last kept entry only, so just neighbours in sorted order are merged:
    // addresses A, A, B, A give A, B, A.
    if (!out.empty() && out.back().address == e.address) continue;
    out.push_back(std::move(e));
  }
  return out;
}

std::string ini_quote_value(std::string_view value) {
  std::string out = "\"";
  for (const char c : value) {
    if (c == '\\') {
      out += '/';
    } else if (c == '"') {
      out += "\\\"";
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::vector<IniEntry> piggyback_lines(const std::vector<std::string>& nodes) {
  std::vector<IniEntry> out;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    out.push_back({"PIGGYBACK_" + std::to_string(i + 1), ini_quote_value(nodes[i])});
  }
  return out;
}

// Pads the key to kKeyWidth, so PIGGYBACK_1 with its 11 characters gets nine spaces; a longer key
// is kept whole. The readers trim keys, so the padding does not reach them.
std::string ini_entry_line(const IniEntry& entry) {
  std::string line = entry.key;
  if (line.size() < kKeyWidth) line.append(kKeyWidth - line.size(), ' ');
  line += " = ";
  line += entry.value;
  return line;
}

// Drops everything in the section, comments and blank lines included, and writes the entries in
// place of the first body. written stays set, so a repeated section keeps its header but loses its
// body.
std::string ini_replace_section(std::string_view text, std::string_view section,
                                const std::vector<IniEntry>& entries) {
  LineList out;
  bool inside = false;
  bool written = false;
  bool found = false;
  const auto write_entries = [&] {
    for (const auto& e : entries) out.add(ini_entry_line(e));
    written = true;
  };
  for (const std::string_view raw : split_lines(text)) {
    const auto name = header_name(trim_unicode(raw));
    if (name) {
      if (inside && !written) write_entries();
      if (ascii_iequals(*name, section)) {
        out.add("[" + std::string(section) + "]");
        found = true;
        inside = true;
      } else {
        inside = false;
        out.keep(raw);
      }
      continue;
    }
    if (!inside) out.keep(raw);
  }
  if (inside && !written) write_entries();
  if (!found) append_missing_section(out, section, entries);
  return out.join(byte_order_mark_of(text));
}

// Works in two passes: the first fixes the insertion index, the second copies the lines and leaves
// out the owned ones. owns is asked in both, so it has to answer alike for the same key; it gets
// the key trimmed but with its case unchanged. Empty entries simply remove the owned lines.
std::string ini_replace_owned_keys(std::string_view text, std::string_view section,
                                   const std::vector<IniEntry>& entries,
                                   const std::function<bool(std::string_view key)>& owns) {
  const std::vector<std::string_view> lines = split_lines(text);
  // The key of an owned line of the section, tested on a copy trimmed like the scanner's.
  const auto owned = [&](std::string_view raw) {
    const std::string_view line = trim_unicode(raw);
    if (line.empty() || line.front() == '#' || line.front() == ';') return false;
    const std::size_t eq = line.find('=');
    return eq != std::string_view::npos && owns(trim_unicode(line.substr(0, eq)));
  };
  // Where the entries go: the first owned line, else the end of the first appearance before
  // its closing blank lines.
  std::optional<std::size_t> at;
  std::optional<std::size_t> first_end;
  bool inside = false;
  for (std::size_t i = 0; i < lines.size() && !at; ++i) {
    if (const auto name = header_name(trim_unicode(lines[i]))) {
      if (inside && !first_end) first_end = i;
      inside = ascii_iequals(*name, section);
      continue;
    }
    if (inside && owned(lines[i])) at = i;
  }
  if (!at && inside && !first_end) first_end = lines.size();
  if (!at && first_end) {
    // With the lines [S], x=1, a blank and [T], and nothing owned, first_end is 3 and stepping
    // back over the blank gives 2, so the entries land right after x=1. The section's own header
    // is not blank and stops the walk.
    std::size_t end = *first_end;
    while (end > 0 && is_blank(lines[end - 1])) --end;
    at = end;
  }

  LineList out;
  inside = false;
  const auto write_entries = [&] {
    for (const auto& e : entries) out.add(ini_entry_line(e));
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Comes before the skip below, because the line at this index may itself be an owned one that
    // is about to be left out.
    if (at == i) write_entries();
    const auto name = header_name(trim_unicode(lines[i]));
    if (name) inside = ascii_iequals(*name, section);
    if (!name && inside && owned(lines[i])) continue;
    out.keep(lines[i]);
  }
  if (at == lines.size()) write_entries();
  if (!at) append_missing_section(out, section, entries);
  return out.join(byte_order_mark_of(text));
}

// Rewrites matching lines in place and keeps the others; entries that matched nothing are added
// where the section ends, in the caller's order.
std::string ini_update_section(std::string_view text, std::string_view section,
                               const std::vector<IniEntry>& entries) {
  LineList out;
  std::set<std::string> replaced;  // keys lower-cased in ASCII
  bool inside = false;
  bool found = false;
  const auto append_missing = [&] {
    for (const auto& e : entries) {
      if (!replaced.contains(ascii_lower(e.key))) out.add(ini_entry_line(e));
    }
  };
  for (const std::string_view raw : split_lines(text)) {
    const std::string_view line = trim_unicode(raw);
    if (const auto name = header_name(line)) {
      if (inside) append_missing();
      inside = ascii_iequals(*name, section);
      found = found || inside;
      out.keep(raw);
      continue;
    }
    if (inside) {
      const std::size_t eq = line.find('=');
      if (eq != std::string_view::npos) {
        const std::string_view key = trim_unicode(line.substr(0, eq));
        const auto match = std::find_if(entries.begin(), entries.end(), [&](const IniEntry& e) {
          return ascii_iequals(e.key, key);
        });
        if (match != entries.end()) {
          out.add(ini_entry_line(*match));
          // Noted in lower case, as append_missing looks it up, so that an entry written here is
          // not added again at the section's end.
          replaced.insert(ascii_lower(match->key));
          continue;
        }
      }
    }
    out.keep(raw);
  }
  if (inside) append_missing();
  if (!found) append_missing_section(out, section, entries);
  return out.join(byte_order_mark_of(text));
}

}  // namespace brevane::app
