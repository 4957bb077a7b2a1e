#pragma once
// The node side's INI dialect: strict and exact. Section and key names are compared with their
// letter case; values may be written in double quotes and carry backslash escapes.
//
// Rules (the file is UTF-8 text, lines end in LF or CR LF):
// - An empty line, or one whose very first character is ';' or '#', is skipped. A ';' or '#'
//   after leading white space, where a key or header would begin, fails the load.
// - "[name]" opens a section (white space around the name is dropped). A section that appears
//   again continues the earlier one. Lines before the first header belong to the section "".
// - Any other line is "key = value": the key is the trimmed text before the first '='; a line
//   without '=' or with an empty key fails the load. There are no comments after a value.
// - A value in double quotes runs to the next unescaped quote; only white space may follow it.
//   An unquoted value loses its surrounding white space. In both, a backslash starts an escape:
//   \0 \a \b \t \r \n, \xHHHH (a code point in four hex digits), a backslash that is the
//   line's very last character joins the next line, and a backslash before any other character
//   (a blank too) stands for it.
// - A key repeated within a section keeps every entry in file order; a lookup answers the first
//   one, as the GUI's own reader does, so both halves of the program see the same value.
// Failures read "<reason> at line <n>", n counted from 1.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace brevane::core {

struct NodeIniSection {
  std::string name;
  std::vector<std::pair<std::string, std::string>> entries;  // file order

  NodeIniSection() = default;
  explicit NodeIniSection(std::string section_name) : name(std::move(section_name)) {}
  NodeIniSection(const NodeIniSection&) = default;
  NodeIniSection(NodeIniSection&&) = default;
  NodeIniSection& operator=(const NodeIniSection&) = default;
  NodeIniSection& operator=(NodeIniSection&&) = default;
  // Values may hold the database password: they are wiped.
  ~NodeIniSection();

  // The first value of the key, compared exactly.
  std::optional<std::string_view> get(std::string_view key) const;
};

struct NodeIni {
  std::vector<NodeIniSection> sections;                // order of first appearance
  std::unordered_map<std::string, std::size_t> index;  // section name -> place in `sections`

  const NodeIniSection* section(std::string_view name) const;
};

std::expected<NodeIni, std::string> parse_node_ini(std::string_view text);

}  // namespace brevane::core
