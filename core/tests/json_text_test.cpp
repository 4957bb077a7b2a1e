/*
 * Exercises the JSON text helpers: string escaping, quoting and describing values for error
 * messages, duplicate-key refusal and the nesting limit. Most tests are tables of an input and the
 * exact text expected for it. The last one runs several readers over the same generated nesting,
 * so that they all stop at one depth even though the wallet reader words its error differently.
 */
#include "common/json_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/exact_json.h"
#include "wallets/wallet_file.h"

namespace brevane::core {
namespace {

using nlohmann::ordered_json;

TEST(JsonString, IllFormedUtf8PassesOrIsReplacedAsAsked) {
  // 0xff can never occur in UTF-8, while 0x01 is valid but must be escaped, so one text shows both
  // treatments side by side.
  const std::string text = "a\xff\x01";
  std::string passed;
  append_json_string(passed, text, InvalidUtf8::kPassThrough);
  EXPECT_EQ(passed, "\"a\xff\\u0001\"");
  std::string replaced;
  // Without a third argument the bad byte becomes U+FFFD, written as the three bytes ef bf bd.
  append_json_string(replaced, text);
  EXPECT_EQ(replaced, "\"a\xef\xbf\xbd\\u0001\"");
}

// Plain runs are copied whole between escapes: escapes first, last, side by side and alone.
TEST(JsonString, EscapesBetweenPlainRuns) {
  struct Case {
    std::string text;
    std::string json;
  };
  // The case with the NUL gives its length of 4, since a plain literal would end at the first zero
  // byte.
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"plain /text\x7f", "\"plain /text\x7f\""},
      {"\"starts", R"("\"starts")"},
      {"ends\\", R"("ends\\")"},
      {"a\n\r\tb", R"("a\n\r\tb")"},
      {std::string("\0\x1f\b\f", 4), R"("\u0000\u001f\b\f")"},
      {"x\"\"y\\", R"("x\"\"y\\")"},
      {"\xc3\xa9\n\xe2\x82\xac", "\"\xc3\xa9\\n\xe2\x82\xac\""},
  };
  for (const auto& c : cases) {
    // The text already in the buffer must survive, because the function appends; substr(7) later
    // drops these seven characters before parsing.
    std::string out = "prefix:";
    append_json_string(out, c.text);
    EXPECT_EQ(out, "prefix:" + c.json) << c.json;
    // Parsing back proves that the escapes mean the original text, not just that they match the
    // table.
    EXPECT_EQ(ordered_json::parse(out.substr(7)).get<std::string>(), c.text) << c.json;
  }
}

TEST(JsonText, DebugQuotingOfTexts) {
  struct Case {
    std::string text;
    std::string quoted;
  };
  const std::vector<Case> cases = {
      {"a:1", R"("a:1")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string(1, '\0'), R"("\u{0}")"},
      {"\x01\x1f", R"("\u{1}\u{1f}")"},
      {"\x7f", R"("\u{7f}")"},  // DEL is a control character like the C0 ones
      {"\b\f", R"("\u{8}\u{c}")"},
      {"/\xc3\xa9\xe2\x82\xac", "\"/\xc3\xa9\xe2\x82\xac\""},
      {"x\xff", "\"x\xef\xbf\xbd\""},  // the message stays valid UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(debug_quoted(c.text), c.quoted) << c.quoted;
}

TEST(JsonText, DescribesEveryKindOfValue) {
  struct Case {
    ordered_json value;
    std::string found;
  };
  // Integers are shown exactly at both 64-bit limits. Floating point values keep a decimal part
  // and the sign of zero, so -1.0 is not mistaken for the integer -1.
  const std::vector<Case> cases = {
      {nullptr, "null"},
      {true, "boolean `true`"},
      {false, "boolean `false`"},
      {5, "integer `5`"},
      {-5, "integer `-5`"},
      {std::numeric_limits<std::uint64_t>::max(), "integer `18446744073709551615`"},
      {std::numeric_limits<std::int64_t>::min(), "integer `-9223372036854775808`"},
      {1.5, "floating point `1.5`"},
      {-1.0, "floating point `-1.0`"},
      {-0.0, "floating point `-0.0`"},
      {1e21, "floating point `1000000000000000000000.0`"},  // never an exponent
      {0.000001, "floating point `0.000001`"},
      {"x\x7f", "string \"x\\u{7f}\""},
      {ordered_json::array(), "sequence"},
      {ordered_json::object(), "map"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe_json_value(c.value), c.found) << c.found;
  EXPECT_EQ(invalid_type(ordered_json(5), "a string"),
            "invalid type: integer `5`, expected a string");
}

TEST(JsonText, ParsingRefusesAKeyGivenTwiceInOneObject) {
  EXPECT_EQ(parse_json_refusing_duplicates(R"({"a":1,"b":{"a":2},"c":[{"a":3}]})").value().dump(),
            R"({"a":1,"b":{"a":2},"c":[{"a":3}]})");  // one key in several objects is fine
  // Keys keep the order of the text; a sorting object type would give "a" first.
  EXPECT_EQ(parse_json_refusing_duplicates(R"({"b":1,"a":2})").value().begin().key(), "b");
  // The repeat sits one object down, so inner objects are checked too, and the message names the
  // bare key without its path.
  EXPECT_EQ(
      parse_json_refusing_duplicates(R"({"x":{"wallet_path":"a","wallet_path":"b"}})").error(),
      "duplicate field `wallet_path`");
  // Truncated text comes back as an error value, not as an exception.
  EXPECT_FALSE(parse_json_refusing_duplicates(R"({"a":)").has_value());
}

// Arrays and objects open `depth` levels deep, alternating, around one value.
std::string nested(std::size_t depth) {
  std::string open;
  std::string close;
  for (std::size_t level = 0; level < depth; ++level) {
    open += level % 2 == 0 ? "[" : "{\"k\":";
    // Closers go in at the front so that they mirror the openers: depth 3 gives [{"k":[1]}] and
    // depth 0 gives just 1.
    close.insert(0, level % 2 == 0 ? "]" : "}");
  }
  return open + "1" + close;
}

TEST(JsonText, EveryReaderStopsAtTheDepthLimit) {
  using Reader = std::function<std::string(std::size_t depth)>;  // "" when read
  const auto error_of = [](const auto& result) { return result ? std::string() : result.error(); };
  const struct {
    const char* reader;
    Reader read;
    std::string too_deep;
  } cases[] = {
      {"refusing duplicates",
       [&](std::size_t d) { return error_of(parse_json_refusing_duplicates(nested(d))); },
       "nested deeper than 128 levels"},
      {"keeping wide integers",
       [&](std::size_t d) { return error_of(parse_json_keeping_wide_integers(nested(d))); },
       "nested deeper than 128 levels"},
      {"exact", [&](std::size_t d) { return error_of(parse_exact_json(nested(d))); },
       "nested deeper than 128 levels"},
      {"text scan",
       [&](std::size_t d) { return json_nesting_within(nested(d)) ? "" : json_too_deep(); },
       "nested deeper than 128 levels"},
      {"wallet file",
       [&](std::size_t d) {
         // The wallet object is itself one level, so the inner value gets d - 1. The extra field
         // "x" is tolerated, yet its depth still counts.
         const std::string text = R"({"short_address":"a","public_key":"b","x":)" + nested(d - 1) +
                                  R"(,"private_key":"c"})";
         return error_of(deserialize_saved_wallet(as_bytes(text)));
       },
       "recursion limit exceeded"},
  };
  for (const auto& c : cases) {
    // Exactly at the limit the text must be read, which also shows that a later refusal comes from
    // depth and not from the shape of the text.
    EXPECT_EQ(c.read(kJsonDepthLimit), "") << c.reader;
    EXPECT_TRUE(c.read(kJsonDepthLimit + 1).starts_with(c.too_deep)) << c.reader;
    // A depth of 50000 shows that a reader gives up early instead of recursing until the stack
    // runs out.
    EXPECT_TRUE(c.read(50000).starts_with(c.too_deep)) << c.reader;
  }
  // Brackets inside strings, escaped quotes included, do not count.
  EXPECT_TRUE(json_nesting_within(R"(["\")" + std::string(200, '[') + R"("])"));
  // Here the first backslash escapes the second, so the quote does close the string and the 200
  // brackets after it count.
  EXPECT_FALSE(json_nesting_within(R"(["\\")" + std::string(200, '[')));
}

}  // namespace
}  // namespace brevane::core
