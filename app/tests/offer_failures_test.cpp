/*
 * Checks the helpers that turn a missing value into one fixed sentence per offer operation and
 * pass a present value through. Raw text is first parsed into an optional, which the error helper
 * turns into the value or the sentence; the swap expiration does its sum and its failure in one
 * call. The tests share no state and can run in any order.
 */
#include "wallet_app/builders/offer_failures.h"

#include <gtest/gtest.h>

#include "blocks/tickers.h"

namespace brevane::app {
namespace {

// Fifteen characters wide, while the padded fields below are 21: a 15-character name and the six
// of a _xxxxx ending.
constexpr std::string_view kBaseCoinField = "BVTC           ";

TEST(OfferFailures, CollateralField) {
  const std::string refused =
      "Collateral must be the base coin, a 3-15 character asset, or a numbered NFT ending in "
      "_xxxxx.";
  struct Row {
    const char* collateral;
    std::optional<std::string> field;
  };
  const Row rows[] = {
      {" bvtc ", "BVTC                 "},
      {"art_7", "ART_7                "},
      {"art_00012", "ART_00012            "},
      {"art_00000", std::nullopt},
      {"art_123456", std::nullopt},
      {"ar_1", std::nullopt},
      {"a-b", std::nullopt},
  };
  for (const auto& row : rows) {
    auto r = invalid_collateral_error(core::pad_collateral_field(row.collateral, kBaseCoinField));
    if (row.field) {
      ASSERT_TRUE(r) << row.collateral;
      EXPECT_EQ(*r, *row.field);
    } else {
      ASSERT_FALSE(r) << row.collateral;
      EXPECT_EQ(r.error(), refused);
    }
  }
}

TEST(OfferFailures, SwapExpirationBoundary) {
  // 720 hours are 2592000 seconds, so a start at kLast expires exactly at the largest 32-bit value
  // and one second later overflows.
  constexpr std::uint32_t kLast = 4294967295u - 2592000u;
  auto at_limit = swap_offer_expiration(kLast, 720);
  ASSERT_TRUE(at_limit);
  EXPECT_EQ(*at_limit, 4294967295u);
  auto past = swap_offer_expiration(kLast + 1, 720);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error(), "Swap expiration overflowed.");
  // From a start of 0 the hours alone overflow: 1193047 * 3600 is 4294969200.
  EXPECT_EQ(swap_offer_expiration(0, 1193047).error(), "Swap expiration overflowed.");
  EXPECT_EQ(*swap_offer_expiration(100, 1), 3700u);
}

TEST(OfferFailures, RemainingBalance) {
  const std::string refused = "Loan contract returned an invalid remaining balance.";
  // No white space is trimmed, so " 5" is refused; the last text is 2^64, one past the range.
  for (const char* text : {"", "-5", "abc", "+", " 5", "18446744073709551616"}) {
    auto r = invalid_remaining_balance_error(read_atomic_balance(text));
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error(), refused);
  }
  EXPECT_EQ(*invalid_remaining_balance_error(read_atomic_balance("+0042")), 42u);
  EXPECT_EQ(*invalid_remaining_balance_error(read_atomic_balance("18446744073709551615")),
            18446744073709551615u);
}

// Each operation's failure is exactly the one sentence, whatever failed input led to it.
TEST(OfferFailures, EachOperationHasOneFailureText) {
  const std::string collateral =
      "Collateral must be the base coin, a 3-15 character asset, or a numbered NFT ending in "
      "_xxxxx.";
  const std::string swap = "Swap expiration overflowed.";
  const std::string balance = "Loan contract returned an invalid remaining balance.";
  // The got member owns its text because the results it comes from are temporaries, while text may
  // refer to the three sentences above, which outlive the array.
  const struct {
    std::string got;
    const std::string& text;
  } cases[] = {
      {invalid_collateral_error(std::nullopt).error(), collateral},
      {swap_expiration_overflow_error(std::nullopt).error(), swap},
      {swap_offer_expiration(4294967295u, 1).error(), swap},
      {invalid_remaining_balance_error(std::nullopt).error(), balance},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.text);
  // Present values pass through unchanged, an empty collateral field included.
  EXPECT_EQ(*invalid_collateral_error(std::string()), "");
  EXPECT_EQ(*swap_expiration_overflow_error(0u), 0u);
  EXPECT_EQ(*invalid_remaining_balance_error(0u), 0u);
}

}  // namespace
}  // namespace brevane::app
