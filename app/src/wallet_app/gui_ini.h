#pragma once
// The GUI side's INI dialect: a forgiving line scanner over the shared settings text, and the
// two editors that rewrite the GUI's own parts of it. Nothing here fails or touches a file.
//
// Lines are cut at LF (a CR before the LF goes with it; the piece after the last LF counts only
// when not empty) and tested through a copy trimmed of Unicode white space. "[name]" is a
// header whose name is compared with ASCII case ignored; a section may appear more than once.
// A leading UTF-8 byte-order mark is no part of the first line; the editors keep it in front of
// the text they write (never a second one).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "views/row_views.h"

namespace brevane::app {

// The value of the first `key` line inside any appearance of `section`: the text after the first
// '=', trimmed, with every leading and trailing '"' and then every leading and trailing '\''
// removed. Comment lines (';', '#') and lines without '=' are skipped.
std::optional<std::string> ini_get_value(std::string_view text, std::string_view section,
                                         std::string_view key);

// True when the value is "1", "yes" or "true" in any ASCII case; `fallback` when absent.
bool ini_get_bool(std::string_view text, std::string_view section, std::string_view key,
                  bool fallback);

// `name` beside the last component of `path` (its parent folder joined with `name`, or `name`
// alone when the path is blank or has no folder), every '\' written as '/' before the parent is
// taken.
std::string path_beside(std::string_view path, std::string_view name);

// A node entry: `label` the key as written, trimmed; `address` the value, never empty.
using core::BroadcastNodeView;

// The entries of section Piggyback (header in any ASCII case, no spaces inside the brackets)
// whose key begins with "PIGGYBACK_" in any ASCII case and whose value is not blank, sorted by
// entry number, then by label bytes, file order kept for equal labels; an entry whose address
// equals the one kept just before it is dropped.
std::vector<BroadcastNodeView> parse_piggyback_nodes(std::string_view text);

// The number after the last '_' of a label (optional '+', decimal digits, trimmed), or
// 4294967295 when there is none or it does not read as an unsigned 32-bit number.
std::uint32_t piggyback_entry_number(std::string_view label);

struct IniEntry {
  std::string key;
  std::string value;  // already in written form
};

// '\' becomes '/', '"' becomes '\"', and the whole is put in double quotes.
std::string ini_quote_value(std::string_view value);

// PIGGYBACK_1 ... PIGGYBACK_n with the quoted nodes in list order.
std::vector<IniEntry> piggyback_lines(const std::vector<std::string>& nodes);

// The key padded with spaces to 20 characters, " = ", the value.
std::string ini_entry_line(const IniEntry& entry);

// The section's body replaced by `entries` (its first appearance gets them, later appearances
// keep only their header, written in the caller's spelling); a missing section is appended.
// The output ends every line with LF.
std::string ini_replace_section(std::string_view text, std::string_view section,
                                const std::vector<IniEntry>& entries);

// The lines of the section whose key `owns` (comments never) give way to `entries`, written where
// the first such line stood, else at the end of the section's first appearance before the blank
// lines that close it; every other line, the section's comments and other keys among them, is kept
// as written. A missing section is appended.
std::string ini_replace_owned_keys(std::string_view text, std::string_view section,
                                   const std::vector<IniEntry>& entries,
                                   const std::function<bool(std::string_view key)>& owns);

// The given keys of the section rewritten where they stand and the missing ones appended at the
// end of each appearance; every other line is kept as written.
std::string ini_update_section(std::string_view text, std::string_view section,
                               const std::vector<IniEntry>& entries);

}  // namespace brevane::app
