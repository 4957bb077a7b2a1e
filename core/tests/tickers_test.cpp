/*
 * Checks how ticker text is brought to its stored form, upper case and padded with blanks to 15
 * characters, and how a name with a series number is parsed. The collateral tests build on both
 * forms in a wider field of 21 characters. Refused input yields nullopt.
 */
#include "blocks/tickers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace brevane::core {
namespace {

// Pads with blanks on the right; resize would also cut a longer text.
std::string pad(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

struct TickerCase {
  std::string input;
  std::optional<std::string> expected;
};

TEST(Tickers, NormalizeTickerDropsOtherCharactersAndUpperCases) {
  // Length is judged after other characters are dropped, so "ab-" is too short with two letters
  // left. The literal with the accented letter is split because a following c would be read as
  // part of the hex escape.
  const TickerCase cases[] = {
      {"bvtc", pad("BVTC", 15)},
      {"My-Token 1", pad("MYTOKEN1", 15)},
      {"ab", std::nullopt},
      {"ab-", std::nullopt},
      {"abcdefghijklmnop", std::nullopt},  // sixteen letters
      {"abcdefghijklmno", "ABCDEFGHIJKLMNO"},
      {"a_b\xc3\xa9"
       "c",
       pad("ABC", 15)},  // underscore and a non-ASCII letter dropped
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_ticker(c.input), c.expected) << c.input;
}

TEST(Tickers, CheckAndNormalizeRefusesCharactersOtherThanAlnumAndWhiteSpace) {
  // Here a hyphen or underscore refuses the input instead of being dropped. Blank, tab, newline,
  // form feed and carriage return are removed, but a vertical tab is refused.
  const TickerCase cases[] = {
      {"my token", pad("MYTOKEN", 15)},
      {" a\tb\nc\fd\re ", pad("ABCDE", 15)},
      {"my-token", std::nullopt},
      {"my_token", std::nullopt},
      {"my\vtoken", std::nullopt},
      {"tok\xc3\xa9n", std::nullopt},
      {"ab", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(check_and_normalize_ticker(c.input), c.expected) << c.input;
}

TEST(Tickers, IsNormalizedTickerOnlyForTheExactNormalForm) {
  EXPECT_TRUE(is_normalized_ticker(pad("BVTC", 15)));
  EXPECT_FALSE(is_normalized_ticker(pad("bvtc", 15)));
  EXPECT_FALSE(is_normalized_ticker("BVTC"));
  EXPECT_FALSE(is_normalized_ticker(pad("BV TC", 15)));
}

TEST(Tickers, ParseAssetWithSeries) {
  // A series has one to five digits and must not be zero; its leading zeros are kept. A plain name
  // comes back as a padded ticker.
  const TickerCase cases[] = {
      {" art_00042 ", "ART_00042"}, {"art_0", std::nullopt},  {"art_00000", std::nullopt},
      {"art_123456", std::nullopt}, {"ar_1", std::nullopt},   {"art_1_2", std::nullopt},
      {"art_", std::nullopt},       {"ar-t_1", std::nullopt}, {"art", pad("ART", 15)},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_asset_with_series(c.input), c.expected) << c.input;
}

TEST(Tickers, CollateralFields) {
  // 21 characters hold a 15-character name, the underscore and five digits.
  EXPECT_EQ(normalize_collateral("art_1"), pad("ART_1", 21));
  EXPECT_EQ(normalize_collateral("gold"), pad("GOLD", 21));
  EXPECT_EQ(normalize_collateral("abcdefghijklmno_12345"), "ABCDEFGHIJKLMNO_12345");
  EXPECT_EQ(normalize_collateral("ar_1"), std::nullopt);

  EXPECT_EQ(pad_collateral_field("bvtc", "BVTC"), pad("BVTC", 21));
  EXPECT_EQ(pad_collateral_field("bvtc", pad("BVTC", 15)), pad("BVTC", 21));
  EXPECT_EQ(pad_collateral_field(" art_7 ", "BVTC"), pad("ART_7", 21));
  EXPECT_EQ(pad_collateral_field("", ""), std::nullopt);

  // Matching wants the exact stored form: 20 characters or lower-case letters fail.
  EXPECT_FALSE(collateral_field_matches(pad("ART_1", 20), "BVTC"));
  EXPECT_FALSE(collateral_field_matches(pad("art_1", 21), "BVTC"));
  EXPECT_TRUE(collateral_field_matches(pad("ART_1", 21), "BVTC"));
  EXPECT_TRUE(collateral_field_matches(pad("BVTC", 21), pad("BVTC", 15)));
  EXPECT_FALSE(collateral_field_matches(pad("bvtc", 21), "BVTC"));
  EXPECT_TRUE(collateral_field_matches(pad("GOLD", 21), "BVTC"));
}

}  // namespace
}  // namespace brevane::core
