#pragma once
// Normal forms of token tickers (15 characters) and of a loan's collateral field (21 characters).
// Every operation yields a value or nothing; callers word their own failures.
#include <optional>
#include <string>
#include <string_view>

namespace brevane::core {

inline constexpr std::size_t kTickerWidth = 15;
inline constexpr std::size_t kCollateralWidth = 21;

// The text's ASCII letters and digits, upper-cased, padded with blanks to 15; every other
// character is dropped. Nothing when fewer than 3 or more than 15 remain.
std::optional<std::string> normalize_ticker(std::string_view text);

// As normalize_ticker, but nothing when the text holds a character other than an ASCII letter,
// digit, tab, LF, FF, CR or blank (a vertical tab refuses).
std::optional<std::string> check_and_normalize_ticker(std::string_view text);

// True when the text already is a ticker normal form, byte for byte.
bool is_normalized_ticker(std::string_view text);

// An NFT item reference "NAME_ITEM" (name of 3 to 15 ASCII letters and digits, upper-cased; item
// of 1 to 5 digits, not zero, kept as written), or the ticker normal form when the trimmed text
// holds no underscore, or nothing.
std::optional<std::string> parse_asset_with_series(std::string_view text);

// parse_asset_with_series padded with blanks to 21, or nothing.
std::optional<std::string> normalize_collateral(std::string_view text);

// The collateral field for the text: the trimmed base coin ticker as the caller spelled it when
// the text names it (ASCII case ignored), else normalize_collateral; padded to 21, or nothing.
std::optional<std::string> pad_collateral_field(std::string_view text,
                                                std::string_view base_ticker);

// True when the field is 21 bytes and pad_collateral_field gives it back unchanged.
bool collateral_field_matches(std::string_view field, std::string_view base_ticker);

}  // namespace brevane::core
