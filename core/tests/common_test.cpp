/*
 * Pins down the exact results and error texts of the low-level helpers: hex, base64, UTF-8,
 * decimal text of narrow and 128-bit integers, little-endian bytes and the handling of secrets.
 * The tests share no state, and the larger ones walk a local table of inputs paired with the
 * expected result or failure. The secret tests look into raw string storage, past the visible
 * size, to find leftovers. The core-dump test forks, so that the process-wide switch it throws
 * stays in a child.
 */
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/base64.h"
#include "common/core_dumps.h"
#include "common/decimal.h"
#include "common/hex.h"
#include "common/little_endian.h"
#include "common/secret.h"
#include "common/u128.h"
#include "common/utf8.h"

namespace brevane::core {
namespace {

TEST(Hex, EncodesLowerCaseAndDecodesEitherCase) {
  const Bytes b = {0x00, 0xab, 0xCD, 0xff};
  EXPECT_EQ(hex_encode(b), "00abcdff");
  EXPECT_EQ(hex_decode("00ABcdFF").value(), b);
  EXPECT_TRUE(hex_decode("").value().empty());
}

TEST(Hex, FailureTexts) {
  // A bad byte is reported alone, not as part of its sequence: 0xE2, the first byte of a euro
  // sign, is shown as U+00E2, which is C3 A2 in UTF-8.
  struct Case {
    // A string_view rather than a C string, so that the case "0\0" can carry its zero byte with an
    // explicit length of 2.
    std::string_view input;
    const char* error;
  } cases[] = {
      {"abc", "Odd number of digits"},
      {"zzz", "Odd number of digits"},  // the length is checked first
      {"0g", "Invalid character 'g' at position 1"},
      {"x0", "Invalid character 'x' at position 0"},
      {"00 1", "Invalid character ' ' at position 2"},
      // The first bad byte, shown as its Latin-1 character (in UTF-8); the position counts bytes.
      {"00\xC3\xA9", "Invalid character '\xC3\x83' at position 2"},
      {"0\xE2\x82\xAC", "Invalid character '\xC3\xA2' at position 1"},
      {"\xF0\x9F\x98\x80", "Invalid character '\xC3\xB0' at position 0"},
      {"0\xFF", "Invalid character '\xC3\xBF' at position 1"},
      {"0\xA0", "Invalid character '\xC2\xA0' at position 1"},
      // Escapes for control characters, the backslash and the quote.
      {"0\t", "Invalid character '\\t' at position 1"},
      {"\n0", "Invalid character '\\n' at position 0"},
      {"0\r", "Invalid character '\\r' at position 1"},
      {std::string_view("0\0", 2), "Invalid character '\\0' at position 1"},
      {"0\\", "Invalid character '\\\\' at position 1"},
      {"'0", "Invalid character '\\'' at position 0"},
      {"\"0", "Invalid character '\"' at position 0"},
      {"0\x1b", "Invalid character '\\u{1b}' at position 1"},
      {"0\x7f", "Invalid character '\\u{7f}' at position 1"},
      {"0\x85", "Invalid character '\\u{85}' at position 1"},
  };
  for (const auto& c : cases) {
    const auto r = hex_decode(c.input);
    // Ends the test when decoding succeeds, because error() may be called only on a result that
    // holds an error.
    ASSERT_FALSE(r.has_value()) << c.input;
    EXPECT_EQ(r.error(), c.error) << c.input;
  }
}

TEST(Base64, RoundTripsAndRefusesNonCanonicalText) {
  // Lengths 0 to 6 meet each remainder modulo 3 and so each ending: "==" after "f" and "foob", "="
  // after "fo" and "fooba", no padding for the rest.
  for (std::string s : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
    const auto enc = base64_encode(as_bytes(s));
    const auto dec = base64_decode(enc);
    ASSERT_TRUE(dec.has_value()) << s;
    EXPECT_EQ(std::string(dec->begin(), dec->end()), s);
  }
  EXPECT_EQ(base64_encode(as_bytes(std::string_view("foobar"))), "Zm9vYmFy");
  // Chosen to reach both ends of the alphabet: fb ff bf splits into the six-bit groups 62, 63, 62,
  // 63, which are "+/+/", and 00 10 83 into 0, 1, 2, 3, which are "ABCD".
  EXPECT_EQ(base64_encode(Bytes{0xfb, 0xff, 0xbf, 0x00, 0x10, 0x83}), "+/+/ABCD");
  // Covers each byte value once; 256 is 85 groups of three and one byte over, so the text also
  // ends in padding.
  Bytes every(256);
  for (std::size_t i = 0; i < every.size(); ++i) every[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(base64_decode(base64_encode(every)), every);
  // "Zh==" has a valid shape but is not canonical: 'h' is 33, or 100001, the single byte takes its
  // top two bits, and the four left over are not zero. With 'g', 32 or 100000, they are zero, so
  // "Zg==" passes below.
  for (const char* bad :
       {"Zm9", "Zm9v\n", "Zm=v", "Zm9=Zm9v", "Zh==", "Zm9w=", "Z===", "Zm 9", "Zm9v====", "Zm-v"}) {
    EXPECT_FALSE(base64_decode(bad).has_value()) << bad;
  }
  EXPECT_TRUE(base64_decode("Zg==").has_value());
  EXPECT_TRUE(base64_decode("Zm8=").has_value());
}

TEST(Base64, DescribesTheFirstFault) {
  // Symbols are given as decimal byte values (45 is '-', 61 is '=', 104 is 'h') and offsets count
  // from 0. In "Zm9w=x==" the early '=' at offset 4 is named, not the 'x' after it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Zm9", "Invalid input length 3."},
      {"Zm-v", "Invalid symbol 45, offset 2."},
      {"Zm=v", "Invalid symbol 61, offset 2."},
      {"Zm9=Zm9v", "Invalid symbol 61, offset 3."},
      {"Zh==", "Invalid last symbol 104, offset 1."},
      {"Zm9w=x==", "Invalid symbol 61, offset 4."},
  };
  for (const auto& [text, message] : cases) {
    EXPECT_EQ(base64_decode_described(text).error(), message) << text;
  }
}

TEST(Utf8, ValidationAndLossyDecoding) {
  EXPECT_TRUE(is_valid_utf8("abc \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"));
  // EF BF BD is U+FFFD, the replacement character. F4 90 gives one for each of its four bytes,
  // since after F4 the second byte may be at most 8F, while the cut-off F0 9F 98 is a valid
  // beginning and gives a single one.
  struct Case {
    std::string input;
    std::string lossy;
  } cases[] = {
      {"\x80", "\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong: two bad bytes
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xE2\x82", "\xEF\xBF\xBD"},                              // truncated: one maximal subpart
      {"a\xF0\x9F\x98z", "a\xEF\xBF\xBDz"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xFF", "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(is_valid_utf8(c.input));
    EXPECT_EQ(utf8_lossy(c.input), c.lossy);
  }
}

// Validation reads ASCII eight bytes at a time: a sequence anywhere in a word, across two words
// or cut off at the end is judged as on its own (the lossy decoder, which reads byte by byte,
// keeps a text unchanged exactly when it is valid).
TEST(Utf8, ValidationIsTheSameAtEveryOffsetOfALongAsciiText) {
  const std::vector<std::string> pieces = {
      "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\x80", "\xC0\xAF", "\xED\xA0\x80",
      "\xE2\x82", "\xF0\x9F\x98", "\xF4\x90\x80\x80", "\xFF", "\x7F",     std::string(1, '\0')};
  for (const auto& piece : pieces) {
    // Runs past two whole words, so a piece starts at each of the eight positions in a word. With
    // 7 bytes before it, C3 ends the first word and A9 begins the second.
    for (std::size_t before = 0; before <= 17; ++before) {
      for (const std::size_t after : {0, 1, 7, 8, 9}) {
        const std::string text = std::string(before, 'a') + piece + std::string(after, 'b');
        EXPECT_EQ(is_valid_utf8(text), utf8_lossy(text) == text)
            << ::testing::PrintToString(piece) << " after " << before << " before " << after;
      }
    }
  }
  // Eight whole words with no tail, then a text with no word at all.
  EXPECT_TRUE(is_valid_utf8(std::string(64, 'x')));
  EXPECT_TRUE(is_valid_utf8(""));
}

TEST(Utf8, TrimsUnicodeWhiteSpaceOnly) {
  // Both ends mix ASCII blanks or multi-byte spaces from U+0085 to U+3000; the blank inside "x y"
  // has to stay.
  EXPECT_EQ(
      trim_unicode(" \t\r\n\xC2\x85\xC2\xA0\xE1\x9A\x80\xE2\x80\x80x y\xE2\x80\x8A\xE2\x80\xA8"
                   "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80"),
      "x y");
  EXPECT_EQ(trim_unicode(std::string("\0a\0", 3)), std::string("\0a\0", 3));
  // The literal is split because a hex escape takes as many hex digits as follow it: "\xBFa" would
  // be read as one escape.
  EXPECT_EQ(trim_unicode("\xEF\xBB\xBF"
                         "a"),
            "\xEF\xBB\xBF"
            "a");  // U+FEFF is not white space
  EXPECT_EQ(trim_unicode("\xE2\x80\x8B"
                         "a"),
            "\xE2\x80\x8B"
            "a");  // nor U+200B
  EXPECT_EQ(trim_unicode("   "), "");
}

TEST(U128, ExactDecimalText) {
  EXPECT_EQ(u128_to_string(kU128Max), "340282366920938463463374607431768211455");
  EXPECT_EQ(i128_to_string(kI128Min), "-170141183460469231731687303715884105728");
  EXPECT_EQ(i128_to_string(kI128Max), "170141183460469231731687303715884105727");
  EXPECT_EQ(parse_u128("340282366920938463463374607431768211455"), kU128Max);
  EXPECT_FALSE(parse_u128("340282366920938463463374607431768211456"));
  EXPECT_EQ(parse_i128("-170141183460469231731687303715884105728"), kI128Min);
  // The magnitude 2^127 fits only with a minus sign, so the text accepted on the line above is
  // refused here without it.
  EXPECT_FALSE(parse_i128("170141183460469231731687303715884105728"));
  for (const char* bad : {"", "-", "+1", " 1", "1 ", "0x1", "1.0"}) {
    EXPECT_FALSE(parse_u128(bad)) << bad;
    EXPECT_FALSE(parse_i128(bad)) << bad;
  }
  // Leading zeros are accepted and do not make the number octal.
  EXPECT_EQ(parse_u128("007"), u128{7});
}

TEST(Decimal, SignRulesAndFailureOrder) {
  using enum Sign;
  using enum DecimalError;
  struct Case {
    const char* text;
    Sign sign;
    // Holds either the number or the failure, so the single comparison in the loop checks which of
    // the two came back as well as its content.
    std::expected<std::uint16_t, DecimalError> want;
  } cases[] = {
      {"65535", kDigitsOnly, 65535},
      {"0065535", kDigitsOnly, 65535},
      {"65536", kDigitsOnly, std::unexpected(kTooLarge)},
      {"+7", kDigitsOnly, std::unexpected(kInvalidDigit)},
      {"+7", kPlusAllowed, 7},
      {"++7", kPlusAllowed, std::unexpected(kInvalidDigit)},
      {"+", kPlusAllowed, std::unexpected(kInvalidDigit)},
      {"", kPlusAllowed, std::unexpected(kEmpty)},
      {"-0", kPlusOrMinus, std::unexpected(kInvalidDigit)},  // unsigned target: no minus
      {" 1", kPlusAllowed, std::unexpected(kInvalidDigit)},
      {"1 ", kPlusAllowed, std::unexpected(kInvalidDigit)},
      {"\xd9\xa1", kPlusAllowed, std::unexpected(kInvalidDigit)},  // a non-ASCII digit
      // A bad byte after an overflow still names the bad byte.
      {"999999x", kPlusAllowed, std::unexpected(kInvalidDigit)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_decimal<std::uint16_t>(c.text, c.sign), c.want) << c.text;
  }
  EXPECT_EQ(parse_decimal<std::uint64_t>("18446744073709551615"), ~std::uint64_t{0});
  EXPECT_FALSE(parse_decimal<std::uint64_t>("18446744073709551616"));
  EXPECT_EQ(parse_decimal<std::int8_t>("-128", Sign::kPlusOrMinus), std::int8_t{-128});
  // A number below the minimum is reported with the same kTooLarge as one above the maximum; there
  // is no separate error for it here.
  EXPECT_EQ(parse_decimal<std::int8_t>("-129", Sign::kPlusOrMinus), std::unexpected(kTooLarge));
  EXPECT_EQ(parse_decimal<std::int8_t>("128", Sign::kPlusOrMinus), std::unexpected(kTooLarge));
  EXPECT_EQ(parse_decimal<i128>("-170141183460469231731687303715884105728", Sign::kPlusOrMinus),
            kI128Min);
  EXPECT_EQ(decimal_error_text(kEmpty), "cannot parse integer from empty string");
  EXPECT_EQ(decimal_error_text(kInvalidDigit), "invalid digit found in string");
  EXPECT_EQ(decimal_error_text(kTooLarge), "number too large to fit in target type");
}

TEST(LittleEndian, WritesAndReadsEachWidth) {
  Bytes out;
  append_le<std::uint32_t>(out, 0x0A0B0C0D);
  // The third argument is the number of low bytes to write: 0x00ABCDEF with 3 becomes ef cd ab and
  // the top zero byte is left out.
  append_le<std::uint32_t>(out, 0x00ABCDEF, 3);
  append_le<i128>(out, -2, 16);
  ASSERT_EQ(out.size(), 4u + 3 + 16);
  EXPECT_EQ(hex_encode(ByteView(out).first(7)), "0d0c0b0aefcdab");
  EXPECT_EQ(read_le<std::uint32_t>(out.data()), 0x0A0B0C0Du);
  // Three bytes read into a four-byte type leave the missing high byte zero.
  EXPECT_EQ(read_le<std::uint32_t>(ByteView(out).subspan(4, 3)), 0x00ABCDEFu);
  EXPECT_TRUE(read_le<i128>(ByteView(out).subspan(7)) == -2);
  // The last byte is the most significant one. The set high bits show that a byte is widened
  // without its sign spilling over the others.
  const Bytes high = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe};
  EXPECT_EQ(read_le<std::uint64_t>(high.data()), 0xfeffffffffffffffu);
}

// The whole buffer of a string, past its size up to its capacity: a short string keeps its bytes
// inside the object, where a move copies them and leaves the source's bytes in place.
std::string_view whole_buffer(const std::string& s) {
  // The view points into `s` and owns nothing, so use it before `s` is changed or destroyed.
  return {s.data(), s.capacity()};
}

TEST(Secret, JoiningAroundASecretLeavesOneCopy) {
  // The short length fits the inline buffer of common string implementations and the long one
  // needs the heap, so both kinds of storage are checked.
  for (const std::size_t length : {std::size_t{12}, std::size_t{5000}}) {
    std::string secret(length, 'k');
    const std::string joined = join_wiping("{\"value\":\"", secret, "\"}");
    EXPECT_EQ(joined, "{\"value\":\"" + std::string(length, 'k') + "\"}");
    EXPECT_TRUE(secret.empty());
    // The string is empty by now, so searching its visible text would prove nothing; the search
    // has to cover the capacity.
    EXPECT_EQ(whole_buffer(secret).find('k'), std::string_view::npos);
  }
}

// The switch each program throws at start: no core file, no dumpable memory.
TEST(Secret, ForbiddenCoreDumps) {
  // A lowered hard limit cannot be raised again by an ordinary process, so the change is made in a
  // child and the test process keeps its own limits. The child reports through its exit code and
  // leaves with _exit, which skips the exit handlers and stream buffers it inherited.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{};
    const bool ok = forbid_core_dumps().has_value() && ::prctl(PR_GET_DUMPABLE) == 0 &&
                    ::getrlimit(RLIMIT_CORE, &limit) == 0 && limit.rlim_cur == 0 &&
                    limit.rlim_max == 0;
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit code has a meaning only when the child ended by itself and not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Secret, MovedFromHoldersKeepNoCopyOfAShortSecret) {
  constexpr std::string_view kSecret = "short-key-77";  // fits a string's inline buffer
  {
    SecretString from(kSecret);
    const SecretString to(std::move(from));
    EXPECT_EQ(to.view(), kSecret);
    // Searches for the tail only. Emptying a string puts a terminator over its first byte, so a
    // search for the whole secret would miss the rest even if it were still there.
    EXPECT_EQ(whole_buffer(from.str()).find("key-77"), std::string_view::npos);
  }
  {
    SecretString from(kSecret);
    SecretString to;
    // Assignment is a separate path from construction and has to clear its source as well.
    to = std::move(from);
    EXPECT_EQ(to.view(), kSecret);
    EXPECT_EQ(whole_buffer(from.str()).find("key-77"), std::string_view::npos);
  }
  {
    std::string from(kSecret);
    const std::string to(std::move(from));
    // A plain string's move clears nothing beyond its size, so wipe has to reach the buffer of a
    // string that may already count as empty.
    wipe(from);
    EXPECT_EQ(whole_buffer(from).find("key-77"), std::string_view::npos);
  }
}

}  // namespace
}  // namespace brevane::core
