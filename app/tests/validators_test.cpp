/*
 * Table-driven checks pin the exact output and error text of the wallet's input validators. A test
 * lists input and expected text, run_table calls the validator on each row, and as_text turns a
 * typed result into text so that one row type serves integers, booleans and strings. Error
 * messages are compared in full, so rewording one in the validators breaks these tables. Cases
 * that need a second argument wrap the validator in a lambda, and a few checks on vanity addresses
 * call the function directly.
 */
#include "wallet_app/validators.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/u128.h"

namespace brevane::app {
namespace {

// One row: input text, and either the expected value as decimal text or the exact message.
struct Case {
  std::string input;
  // Holds the normalized value when ok is true and the whole error message when it is false.
  std::string expected;
  bool ok;
};

Case ok(std::string in, std::string out) {
  return {std::move(in), std::move(out), true};
}
Case bad(std::string in, std::string message) {
  return {std::move(in), std::move(message), false};
}

// The order of the branches matters. The 128-bit types come first because std::to_string has no
// overload for them, and bool comes before the integer branches because it counts as unsigned and
// would print as 1 or 0. Small integers are widened, so a uint8_t of 7 gives "7" and not a
// character.
template <typename T>
std::string as_text(const T& v) {
  if constexpr (std::is_same_v<T, core::u128>) {
    return core::u128_to_string(v);
  } else if constexpr (std::is_same_v<T, core::i128>) {
    return core::i128_to_string(v);
  } else if constexpr (std::is_same_v<T, bool>) {
    return v ? "true" : "false";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return v;
  } else if constexpr (std::is_signed_v<T>) {
    return std::to_string(static_cast<long long>(v));
  } else {
    return std::to_string(static_cast<unsigned long long>(v));
  }
}

// Callers name T explicitly because it cannot be deduced from a lambda passed as std::function. A
// failed ASSERT returns from this function only: the remaining rows of that table are skipped, but
// the calling test goes on to its next table.
template <typename T>
void run_table(const char* name, std::function<std::expected<T, std::string>(std::string_view)> fn,
               const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    auto r = fn(c.input);
    if (c.ok) {
      // GoogleTest evaluates the streamed text only when the assertion fails, so r.error() is not
      // read while r holds a value.
      ASSERT_TRUE(r.has_value()) << name << " [" << c.input << "]: " << r.error();
      EXPECT_EQ(as_text(*r), c.expected) << name << " [" << c.input << "]";
    } else {
      ASSERT_FALSE(r.has_value()) << name << " [" << c.input << "] accepted";
      EXPECT_EQ(r.error(), c.expected) << name << " [" << c.input << "]";
    }
  }
}

TEST(Validators, ParseU64Text) {
  const std::string m = "Transfer value must be an unsigned atomic value.";
  // The limit is 2^64 - 1, and one more must fail rather than wrap to 0. One plus sign and leading
  // zeros are accepted, but "-0" is refused although its value is zero. Trimming covers Unicode
  // spaces such as U+00A0 and U+3000, while the Arabic-Indic digit U+0661 is not taken as a digit.
  run_table<std::uint64_t>(
      "parse_u64_text", [](std::string_view t) { return parse_u64_text(t, "Transfer value"); },
      {ok("  +42 ", "42"), ok("007", "7"), ok("18446744073709551615", "18446744073709551615"),
       ok("\u00a0\u300012\u2029", "12"), bad("18446744073709551616", m), bad("-0", m), bad("", m),
       bad("+", m), bad("++1", m), bad("1 2", m), bad("1_000", m), bad("0x10", m), bad("1.5", m),
       bad("1e3", m), bad("\u0661", m)});
}

TEST(Validators, StorageIntegerRanges) {
  const std::string u8m = "Storage u8 value must be between 0 and 255.";
  // Empty text and a lone sign give the same range message as an overflow, so callers see one
  // error per type.
  run_table<std::uint8_t>("u8", check_storage_u8_value,
                          {ok("+7", "7"), ok("255", "255"), ok(" 0 ", "0"), bad("256", u8m),
                           bad("-1", u8m), bad("-0", u8m), bad("", u8m), bad("+", u8m)});
  const std::string u16m = "Storage u16 value must be between 0 and 65535.";
  run_table<std::uint16_t>("u16", check_storage_u16_value,
                           {ok("65535", "65535"), bad("65536", u16m)});
  const std::string u32m = "Storage u32 value must be between 0 and 4294967295.";
  run_table<std::uint32_t>("u32", check_storage_u32_value,
                           {ok("4294967295", "4294967295"), bad("4294967296", u32m)});
  const std::string u128m = "Storage u128 value must be an unsigned 128-bit value.";
  // 2^128 - 1 passes and the next value fails. The row of nines has more digits than the 39-digit
  // maximum, so overflow must also be caught when digits keep coming after the limit is passed.
  run_table<core::u128>(
      "u128", check_storage_u128_value,
      {ok("+0042", "42"),
       ok("340282366920938463463374607431768211455", "340282366920938463463374607431768211455"),
       bad("340282366920938463463374607431768211456", u128m),
       bad("99999999999999999999999999999999999999999", u128m), bad("-1", u128m)});
  const std::string i8m = "Storage i8 value must be between -128 and 127.";
  // Signed types accept "-0" as 0, unlike the unsigned ones, and allow exactly one sign. The range
  // is lopsided: -128 fits but 128 does not.
  run_table<std::int8_t>(
      "i8", check_storage_i8_value,
      {ok("-128", "-128"), ok("+127", "127"), ok("-0", "0"), ok("-007", "-7"), bad("-129", i8m),
       bad("128", i8m), bad("--1", i8m), bad("+-1", i8m), bad("-", i8m)});
  const std::string i16m = "Storage i16 value must be between -32768 and 32767.";
  run_table<std::int16_t>("i16", check_storage_i16_value,
                          {ok("-32768", "-32768"), bad("32768", i16m)});
  const std::string i32m = "Storage i32 value must be between -2147483648 and 2147483647.";
  run_table<std::int32_t>("i32", check_storage_i32_value,
                          {ok("-2147483648", "-2147483648"), bad("2147483648", i32m)});
  const std::string i64m = "Storage i64 value must be a signed 64-bit value.";
  // The magnitude of the minimum, 2^63, does not fit in a positive int64_t, so parsing the digits
  // as positive and negating afterwards would reject a valid value.
  run_table<std::int64_t>("i64", check_storage_i64_value,
                          {ok("-9223372036854775808", "-9223372036854775808"),
                           ok("9223372036854775807", "9223372036854775807"),
                           bad("9223372036854775808", i64m), bad("-9223372036854775809", i64m)});
  const std::string i128m = "Storage i128 value must be a signed 128-bit value.";
  // The same edges at 128 bits: -2^127 and 2^127 - 1 pass, and one step beyond either fails.
  run_table<core::i128>(
      "i128", check_storage_i128_value,
      {ok("-170141183460469231731687303715884105728", "-170141183460469231731687303715884105728"),
       ok("170141183460469231731687303715884105727", "170141183460469231731687303715884105727"),
       bad("170141183460469231731687303715884105728", i128m),
       bad("-170141183460469231731687303715884105729", i128m)});
}

TEST(Validators, StorageBoolAndString) {
  const std::string bm = "Storage bool value must be true or false.";
  // Case and outer spaces are ignored, but only whole words count: "yes" is accepted while "y" and
  // "on" are not.
  run_table<bool>("bool", check_storage_bool_value,
                  {ok(" YES ", "true"), ok("1", "true"), ok("True", "true"), ok("no", "false"),
                   ok("0", "false"), ok("FALSE", "false"), bad("y", bm), bad("2", bm),
                   bad("on", bm), bad("", bm)});

  const std::string s180(180, 'a');
  const std::string ascii_m = "Storage string value must contain ASCII characters only.";
  const std::string long_m = "Storage string value cannot exceed 180 characters.";
  // Text is trimmed, then padded on the right to 180 characters, so "hi" gains 178 spaces and
  // empty input becomes all spaces. The last row is both too long and non-ASCII, and must report
  // the ASCII error.
  run_table<std::string>(
      "string", check_storage_string_value,
      {ok(s180, s180), ok("", std::string(180, ' ')), ok("   ", std::string(180, ' ')),
       ok("  hi  ", "hi" + std::string(178, ' ')), bad(s180 + "a", long_m),
       bad("caf\u00e9", ascii_m), bad(std::string(200, 'a') + "\u00e9", ascii_m)});
}

TEST(Validators, AsciiTextFields) {
  auto keyword = [](std::string_view t) { return check_ascii_text_field(t, 40, "Keyword"); };
  const std::string w40(40, 'k');
  // This field is required, so text that trims to nothing is an error instead of 40 spaces. Length
  // is measured after trimming, and "ab" is filled with 38 spaces.
  run_table<std::string>(
      "keyword", keyword,
      {ok(w40, w40), ok(" ab ", "ab" + std::string(38, ' ')), bad("  ", "Keyword cannot be empty."),
       bad("", "Keyword cannot be empty."), bad(w40 + "k", "Keyword cannot exceed 40 characters."),
       bad("caf\u00e9", "Keyword must contain ASCII characters only."),
       // ASCII comes before length.
       bad(w40 + "\u00e9", "Keyword must contain ASCII characters only.")});

  auto desc = [](std::string_view t) {
    return check_optional_ascii_text_field(t, 100, "NFT description");
  };
  // The optional variant turns blank input, tabs included, into a full-width field of 100 spaces.
  run_table<std::string>(
      "desc", desc,
      {ok("", std::string(100, ' ')), ok(" \t ", std::string(100, ' ')),
       bad(std::string(101, 'd'), "NFT description cannot exceed 100 characters."),
       bad("\u00e9", "NFT description must contain ASCII characters only.")});
}

TEST(Validators, MarketingAdType) {
  const std::string m = "Marketing ad type must be banner, social, or text.";
  // Results are six characters wide, so "text" gets two trailing spaces. "text  x" shows that
  // input is matched whole and not cut to that width first.
  run_table<std::string>("ad type", check_marketing_ad_type,
                         {ok(" Banner ", "banner"), ok("SOCIAL", "social"), ok("TEXT", "text  "),
                          bad("video", m), bad("", m), bad("text  x", m)});
}

TEST(Validators, StorageKeyHashAndPrevious) {
  const std::string upper(64, 'A');
  const std::string len_m = "Storage key hash must be a 32-byte hexadecimal value.";
  // Hex decoding runs before the length check, so 63 digits report an odd count, while 62 digits
  // decode to 31 bytes and report the length. A "0x" prefix is not stripped: the 'x' is reported
  // at its zero-based position 1.
  run_table<std::string>(
      "storage key", check_storage_key_hash,
      {ok(" " + upper + " ", std::string(64, 'a')),
       bad(std::string(63, 'a'), "Invalid storage key hash: Odd number of digits"),
       bad("0x" + std::string(62, 'a'),
           "Invalid storage key hash: Invalid character 'x' at position 1"),
       bad(std::string(62, 'a'), len_m), bad("", len_m), bad(std::string(66, 'a'), len_m)});
  // Empty text and a single "0" stand for 64 zeros and must be recognised before decoding, where
  // "0" would be an odd digit count. "00" gets no such treatment: it decodes to one byte and fails
  // on length.
  run_table<std::string>(
      "previous", previous_hash_or_zero,
      {ok("0", std::string(64, '0')), ok("  0  ", std::string(64, '0')),
       ok("", std::string(64, '0')), ok(upper, std::string(64, 'a')), bad("00", len_m),
       bad("abc", "Invalid storage key hash: Odd number of digits")});
}

TEST(Validators, TransferAssetAndTicker) {
  const std::string base = "BVTC           ";
  auto asset = [&](std::string_view t) { return normalize_transfer_asset(t, base); };
  const std::string norm_m = "Transfer asset must normalize to 3-15 alphanumeric characters.";
  // Inner spaces are removed before the length is checked, so "b v t c" becomes the base asset,
  // but other punctuation is refused, not dropped. Results are upper case, padded to 15
  // characters. Blank input has its own message here, unlike a blank ticker.
  run_table<std::string>(
      "asset", asset,
      {ok("bvtc", base), ok(" BvTc ", base), ok(" AB c1 ", "ABC1           "),
       ok("abc", "ABC            "), bad("ab", norm_m), bad("ab_c", norm_m),
       ok("b v t c", "BVTC           "), bad("   ", "Transfer asset cannot be empty.")});
  const std::string tm = "Token ticker must normalize to 3-15 alphanumeric characters.";
  run_table<std::string>("ticker", normalize_token_ticker_text,
                         {ok(" abc ", "ABC            "), ok("bvtc", "BVTC           "),
                          bad("", tm), bad("a-b-c", tm), bad(std::string(16, 'a'), tm)});
}

TEST(Validators, VanityAddressForActiveWallet) {
  const std::string own = "0123456789abcdef0123456789abcdef01234567.bvtc";
  auto vanity = [&](std::string_view name) { return vanity_address_for_active_wallet(name, own); };
  // Names are lowered and right-aligned in 20 characters, then take the suffix of the wallet's own
  // address: "alice" gets 15 spaces in front. Inner spaces are not removed, so "al ice" fails.
  run_table<std::string>("vanity", vanity,
                         {ok(" Alice ", std::string(15, ' ') + "alice.bvtc"),
                          ok(std::string(20, 'Z'), std::string(20, 'z') + ".bvtc"),
                          bad(std::string(21, 'a'), "Vanity name must be 1-20 letters."),
                          bad("", "Vanity name must be 1-20 letters."),
                          bad("al ice", "Vanity name can only contain letters."),
                          bad("alice1", "Vanity name can only contain letters.")});
  // The address is checked only after the name has passed. When both are wrong, as in the next
  // check, the name error wins.
  EXPECT_EQ(vanity_address_for_active_wallet("alice", "nope").error(),
            "Active wallet short address is invalid.");
  EXPECT_EQ(vanity_address_for_active_wallet("al1ce", "nope").error(),
            "Vanity name can only contain letters.");
  // The suffix is copied from the address in lower case and need not be four letters: ".BVC" gives
  // ".bvc".
  EXPECT_EQ(
      *vanity_address_for_active_wallet("bob", "0123456789ABCDEF0123456789ABCDEF01234567.BVC"),
      std::string(17, ' ') + "bob.bvc");
}

TEST(Validators, VanityDisplayText) {
  struct Row {
    std::string in;
    std::optional<std::string> out;
  };
  // Leading padding is removed, and nullopt means there is no dot or nothing before it. Later dots
  // are kept, and "bob." passes with an empty suffix.
  const std::vector<Row> rows = {
      {"               alice.bvtc", "alice.bvtc"},
      {"alice", std::nullopt},
      {"      .bvtc", std::nullopt},
      {" a.b.bvtc", "a.b.bvtc"},
      {"bob.", "bob."},
  };
  for (const auto& r : rows) EXPECT_EQ(vanity_display_text(r.in), r.out) << r.in;
}

}  // namespace
}  // namespace brevane::app
