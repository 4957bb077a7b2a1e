/*
 * Turns ticker and collateral texts into fixed-width, blank-padded normal forms. normalize_ticker
 * is the base: the strict check filters its input first, and parse_asset_with_series falls back to
 * it when there is no item number. The collateral functions pad that result further, and the two
 * predicates normalize a text again and compare bytes. No state is shared between calls.
 */
#include "blocks/tickers.h"

#include <algorithm>

#include "common/utf8.h"

namespace brevane::core {

namespace {

bool is_ascii_alnum(char c) {
  // Plain range tests do not depend on the locale, and bytes of multi-byte UTF-8 characters fail
  // all three.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

char ascii_upper_char(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

std::string pad_right(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

std::optional<std::string> normalize_ticker(std::string_view text) {
  std::string kept;
  for (char c : text) {
    if (!is_ascii_alnum(c)) continue;
    // More than 15 can never pass; stop collecting early on long input.
    if (kept.size() > kTickerWidth) return std::nullopt;
    // The guard above still lets a sixteenth character in here; the length check after the loop
    // refuses it.
    kept.push_back(ascii_upper_char(c));
  }
  if (kept.size() < 3 || kept.size() > kTickerWidth) return std::nullopt;
  return pad_right(std::move(kept), kTickerWidth);
}

std::optional<std::string> check_and_normalize_ticker(std::string_view text) {
  for (char c : text) {
    const bool white = c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
    if (!is_ascii_alnum(c) && !white) return std::nullopt;
  }
  // Only white space is left to drop: "a b c" gives "ABC" and 12 blanks.
  return normalize_ticker(text);
}

bool is_normalized_ticker(std::string_view text) {
  const auto normal = normalize_ticker(text);
  return normal && *normal == text;
}

std::optional<std::string> parse_asset_with_series(std::string_view text) {
  const std::string_view trimmed = trim_unicode(text);
  const auto underscore = trimmed.find('_');
  if (underscore == std::string_view::npos) return normalize_ticker(trimmed);

  const std::string_view name = trimmed.substr(0, underscore);
  // The cut is at the first underscore, so a second one lands in the item and fails its digit
  // test.
  const std::string_view item = trimmed.substr(underscore + 1);
  if (name.size() < 3 || name.size() > kTickerWidth ||
      !std::all_of(name.begin(), name.end(), is_ascii_alnum)) {
    return std::nullopt;
  }
  if (item.empty() || item.size() > 5 || !std::all_of(item.begin(), item.end(), is_ascii_digit) ||
      std::all_of(item.begin(), item.end(), [](char c) { return c == '0'; })) {
    return std::nullopt;
  }
  std::string reference = ascii_upper(name);
  reference.push_back('_');
  // The digits are copied, not converted, so "abc_007" gives "ABC_007", which differs from
  // "ABC_7".
  reference.append(item);
  return reference;
}

std::optional<std::string> normalize_collateral(std::string_view text) {
  auto asset = parse_asset_with_series(text);
  if (!asset) return std::nullopt;
  // The longest reference has 15 + 1 + 5 = 21 characters, so the padded result is exactly 21 wide.
  return pad_right(std::move(*asset), kCollateralWidth);
}

std::optional<std::string> pad_collateral_field(std::string_view text,
                                                std::string_view base_ticker) {
  const std::string_view trimmed_text = trim_unicode(text);
  const std::string_view trimmed_base = trim_unicode(base_ticker);
  // An empty base ticker names no coin: without this guard a blank text would become a field of
  // 21 blanks.
  if (!trimmed_base.empty() && trimmed_base.size() <= kCollateralWidth &&
      ascii_iequals(trimmed_text, trimmed_base)) {
    return pad_right(std::string(trimmed_base), kCollateralWidth);
  }
  return normalize_collateral(text);
}

bool collateral_field_matches(std::string_view field, std::string_view base_ticker) {
  if (field.size() != kCollateralWidth) return false;
  const auto padded = pad_collateral_field(field, base_ticker);
  return padded && *padded == field;
}

}  // namespace brevane::core
