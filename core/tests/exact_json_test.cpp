#include "common/exact_json.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace brevane::core {
namespace {

TEST(ExactJson, WritesThePrettyFormAndTheCompactForm) {
  struct Case {
    const char* in;
    const char* pretty;
    const char* compact;
  } cases[] = {
      {" \n {} \t", "{}", "{}"},
      {R"({"b":1,"a":[]})", "{\n  \"b\": 1,\n  \"a\": []\n}", R"({"b":1,"a":[]})"},
      {R"([1,{"x":[true,null]},"s"])",
       "[\n  1,\n  {\n    \"x\": [\n      true,\n      null\n    ]\n  },\n  \"s\"\n]",
       R"([1,{"x":[true,null]},"s"])"},
      {"7", "7", "7"},
      {R"("caf\u00e9 \u2603 \/ \n")", "\"caf\xc3\xa9 \xe2\x98\x83 / \\n\"",
       "\"caf\xc3\xa9 \xe2\x98\x83 / \\n\""},
      // Numbers keep their own text where a double would change them.
      {"[123456789012345678901234567890,-9223372036854775808,18446744073709551615]",
       "[\n  123456789012345678901234567890,\n  -9223372036854775808,\n  18446744073709551615\n]",
       "[123456789012345678901234567890,-9223372036854775808,18446744073709551615]"},
      {"[0.12345678901234567890123,1.50,1E2,-0.0]",
       "[\n  0.12345678901234567890123,\n  1.50,\n  1E2,\n  -0.0\n]",
       "[0.12345678901234567890123,1.50,1E2,-0.0]"},
      // A key given twice keeps its first place and its last value.
      {R"({"a":1,"b":2,"a":{"c":3}})", "{\n  \"a\": {\n    \"c\": 3\n  },\n  \"b\": 2\n}",
       R"({"a":{"c":3},"b":2})"},
  };
  for (const auto& c : cases) {
    const auto doc = parse_exact_json(c.in);
    ASSERT_TRUE(doc.has_value()) << c.in << ": " << doc.error();
    EXPECT_EQ(doc->pretty(), c.pretty) << c.in;
    EXPECT_EQ(doc->compact(), c.compact) << c.in;
    // The pretty form reads back as the same document.
    EXPECT_EQ(parse_exact_json(doc->pretty())->compact(), c.compact) << c.in;
  }
}

// Refused in words, with the place of the fault: the parser's own texts never reach the person.
TEST(ExactJson, RefusesWhatIsNotOneJsonValue) {
  const struct {
    std::string in;
    std::string error;
  } cases[] = {
      {"", "it is empty"},
      {"  \n", "it is empty"},
      {"{} x", "its text is not JSON (at line 1, column 4)"},
      {"{}{}", "its text is not JSON (at line 1, column 3)"},
      {"{'a':1}", "its text is not JSON (at line 1, column 2)"},
      {"[1,\n]", "its text is not JSON (at line 2, column 1)"},
      {"\"\xff\"", "its text is not JSON (at line 1, column 2)"},
      {std::string("\"a\0b\"", 5), "its text is not JSON (at line 1, column 3)"},
      {"// c\n1", "its text is not JSON (at line 1, column 1)"},
      {"1e400", "it holds a number too large to read"},
      {"\"\\ud800\"", "its text is not JSON (at line 1, column 8)"},
  };
  for (const auto& c : cases) {
    const auto doc = parse_exact_json(c.in);
    ASSERT_FALSE(doc.has_value()) << c.in;
    EXPECT_EQ(doc.error(), c.error) << c.in;
  }
}

TEST(ExactJson, DeepNestingNeitherRecursesNorFails) {
  const std::size_t depth = 100000;
  const std::string text = std::string(depth, '[') + std::string(depth, ']');
  EXPECT_EQ(parse_exact_json(text).error(), "nested deeper than 128 levels");
  // A caller may allow more; reading, writing and destroying still never recurse.
  const auto doc = parse_exact_json(text, depth);
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(doc->compact(), text);
  EXPECT_EQ(parse_exact_json(doc->pretty(), depth)->compact(), text);
}

// Nested containers of `depth` levels around `inner`: arrays, or objects with one member "k".
std::string nested(std::size_t depth, const std::string& inner, bool objects = false) {
  std::string out;
  for (std::size_t i = 0; i < depth; ++i) out += objects ? "{\"k\":" : "[";
  out += inner;
  for (std::size_t i = 0; i < depth; ++i) out += objects ? "}" : "]";
  return out;
}

std::string wide(std::size_t count, const std::string& element) {
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i) out += (i == 0 ? "" : ",") + element;
  return out + "]";
}

TEST(ExactJson, PrettyFormStaysWithinAFewTimesTheCompactForm) {
  const struct {
    const char* shape;
    std::string text;
  } cases[] = {
      {"deep arrays", nested(127, "1")},
      {"deep objects", nested(127, "1", true)},
      {"wide", wide(100000, "1")},
      {"wide of objects", wide(30000, R"({"a":1})")},
      {"deep and wide", nested(126, wide(100000, "1"))},
      {"wide at the deepest indented level", nested(kMaxIndentedDepth - 1, wide(100000, "1"))},
      {"wide of deep", wide(2000, nested(100, "0"))},
      {"deep objects around wide", nested(125, wide(50000, "[]"), true)},
      // Lists of tiny containers whose insides reach the deepest indented level pay a line
      // going in and one coming out at every level: up to 13 times without the white-space share.
      {"[[]] at depth 7", nested(6, wide(20000, "[[]]"))},
      {"[[[]]] at depth 6", nested(5, wide(20000, "[[[]]]"))},
      {"[0] at depth 7", nested(6, wide(20000, "[0]"))},
      {"[[[0]]] at depth 5", nested(4, wide(20000, "[[[0]]]"))},
      {"[[0]] at depth 6", nested(5, wide(20000, "[[0]]"))},
      {"[[0]] at depth 6 in objects", nested(5, wide(20000, R"({"k":[0]})"), true)},
      {"tiny containers after a normal part",
       "[" + wide(5000, R"({"name":"an address book label","n":12})") + "," +
           nested(5, wide(20000, "[[0]]")) + "]"},
  };
  constexpr double kMostGrowth = 4;
  for (const auto& c : cases) {
    const auto doc = parse_exact_json(c.text);
    ASSERT_TRUE(doc.has_value()) << c.shape << ": " << doc.error();
    const std::string compact = doc->compact();
    ASSERT_EQ(compact, c.text) << c.shape;
    const std::string pretty = doc->pretty();
    EXPECT_LE(static_cast<double>(pretty.size()), kMostGrowth * static_cast<double>(compact.size()))
        << c.shape << ": " << pretty.size() << " bytes for " << compact.size();
    EXPECT_EQ(parse_exact_json(pretty)->compact(), compact) << c.shape;
  }
  // The document the writer once grew 128 times: 1 MB nested 126 deep is written in under 2 MB.
  const std::string attack = nested(126, wide(500000, "1"));
  EXPECT_LT(parse_exact_json(attack)->pretty().size(), 2 * attack.size());
}

TEST(ExactJson, IndentationEndsAtTheDeepestIndentedLevel) {
  // Shallow documents keep the full pretty form; below the deepest indented level the members
  // are written compactly.
  std::string expected;
  for (std::size_t d = 0; d < kMaxIndentedDepth; ++d) {
    expected += "{\n" + std::string(2 * (d + 1), ' ') + "\"k\": ";
  }
  expected += "{\"k\":[1,{\"a\":2}]}";
  for (std::size_t d = kMaxIndentedDepth; d-- > 0;) {
    expected += "\n" + std::string(2 * d, ' ') + "}";
  }
  const auto doc = parse_exact_json(nested(kMaxIndentedDepth + 1, R"([1,{"a":2}])", true));
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(doc->pretty(), expected);
}

TEST(ExactJson, PastItsShareOfWhiteSpaceTheRestIsCompact) {
  // Eight arrays around 0: 17 bytes, so 51 bytes of white space. The lines down to the sixth
  // level take 48; the seventh would take 15 more, so from there on nothing is indented.
  const auto doc = parse_exact_json(nested(8, "0"));
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(doc->pretty(),
            "[\n  [\n    [\n      [\n        [\n          [\n            [[0]]]]]]]]");
  EXPECT_EQ(parse_exact_json(doc->pretty())->compact(), nested(8, "0"));
}

// A random document of up to `depth` levels: containers of random width (empty ones among
// them), keys and strings with quotes, backslashes, control characters and non-ASCII, numbers
// of every form the parser keeps.
std::string random_document(std::mt19937& random, std::size_t depth) {
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const auto string = [&] {
    static const char* const kBits[] = {"a",
                                        "\\\\",
                                        "\\\"",
                                        "\\n",
                                        "\\u0001",
                                        "\\u001f",
                                        "\\/",
                                        "caf\xc3\xa9",
                                        "\xe2\x98\x83",
                                        ",",
                                        ":",
                                        "[",
                                        "}",
                                        " ",
                                        "\\\\\\\"",
                                        "\\u2603",
                                        "\\ud83d\\ude00"};
    std::string out = "\"";
    for (std::size_t n = pick(5); n-- > 0;) out += kBits[pick(std::size(kBits))];
    return out + "\"";
  };
  static const char* const kNumbers[] = {"0",
                                         "-1",
                                         "7",
                                         "1.50",
                                         "1E2",
                                         "-0.0",
                                         "2e-3",
                                         "1e+5",
                                         "18446744073709551615",
                                         "-9223372036854775808",
                                         "123456789012345678901234567890"};
  const std::size_t shape = depth == 0 ? pick(4) : pick(7);
  switch (shape) {
    case 0:
      return string();
    case 1:
      return kNumbers[pick(std::size(kNumbers))];
    case 2:
      return pick(2) ? "true" : (pick(2) ? "false" : "null");
    case 3:
      return pick(2) ? "[]" : "{}";
    default: {
      const bool object = shape % 2 == 0;
      std::string out = object ? "{" : "[";
      for (std::size_t n = pick(depth > 9 ? 3 : 6); n-- > 0;) {
        if (out.size() > 1) out += ',';
        if (object) out += string() + ':';
        out += random_document(random, depth - 1);
      }
      return out + (object ? "}" : "]");
    }
  }
}

TEST(ExactJson, PrettyFromCompactWritesWhatThePrettyFormIs) {
  std::vector<std::string> texts = {
      "7",
      "\"s\"",
      "null",
      "{}",
      "[]",
      "[[],{},[[]],{\"a\":{}}]",
      R"({"b":1,"a":[]})",
      R"([1,{"x":[true,null]},"s"])",
      // Quotes, backslashes and marks inside keys and strings.
      R"({"a\"b":"c\\","\\":"\\\"","[{,:}]":",","k":"\u0001\t\n\/"})",
      R"(["caf\u00e9 \u2603",{"\u00e9\"":["\\\\",""]}])",
      "[123456789012345678901234567890,-9223372036854775808,18446744073709551615,0."
      "12345678901234567890123,1.50,1E2,-0.0]",
      // Past the deepest indented level, and at it.
      nested(kMaxIndentedDepth + 1, R"([1,{"a":2}])", true),
      nested(kMaxIndentedDepth, wide(50, "[1,[]]")),
      nested(kMaxIndentedDepth - 1, wide(50, "[1,[]]")),
      nested(40, wide(30, R"({"k":[0,{}]})")),
      nested(127, "1", true),
      // Shapes that spend the white-space share, early and late.
      nested(8, "0"),
      nested(6, wide(2000, "[[]]")),
      nested(5, wide(2000, R"({"k":[0]})"), true),
      "[" + wide(500, R"({"name":"an address book label","n":12})") + "," +
          nested(5, wide(2000, "[[0]]")) + "]",
  };
  std::mt19937 random(20261217);
  for (int i = 0; i < 3000; ++i) texts.push_back(random_document(random, 1 + i % 16));
  // Lists of small random values a few levels down, many of which spend the share part way.
  for (int i = 0; i < 1000; ++i) {
    texts.push_back(nested(1 + i % 8, wide(1 + i % 40, random_document(random, 2)), i % 3 == 0));
  }
  for (const auto& text : texts) {
    const auto doc = parse_exact_json(text);
    ASSERT_TRUE(doc.has_value()) << text << ": " << doc.error();
    const std::string compact = doc->compact();
    const std::string pretty = doc->pretty();
    ASSERT_EQ(pretty_from_compact(compact), pretty) << compact;
  }
}

TEST(ExactJson, MembersAndBuiltObjects) {
  const auto doc = parse_exact_json(R"({"detail":{"n":1.000000000000000000001},"m":null})");
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(doc->member("detail")->compact(), R"({"n":1.000000000000000000001})");
  EXPECT_FALSE(doc->member("x").has_value());
  EXPECT_FALSE(parse_exact_json("[1]")->member("x").has_value());
  const auto detail = *doc->member("detail");
  const auto mime = ExactJson::text("image/png");
  const auto flag = ExactJson::boolean(true);
  const ExactJson null;
  EXPECT_EQ(ExactJson::object({{"a", &detail}, {"b", &null}, {"c", &mime}, {"d", &flag}}).pretty(),
            "{\n  \"a\": {\n    \"n\": 1.000000000000000000001\n  },\n  \"b\": null,\n  \"c\": "
            "\"image/png\",\n  \"d\": true\n}");
  EXPECT_EQ(*mime.string_value(), "image/png");
  EXPECT_EQ(flag.string_value(), nullptr);
}

}  // namespace
}  // namespace brevane::core
