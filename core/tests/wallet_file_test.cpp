/*
 * Pins the wallet file format from both sides: the exact text that serialize_saved_wallet writes,
 * the JSON forms that deserialize_saved_wallet takes, and the message for each kind of text it
 * refuses. The read helper turns text into the byte view the reader wants, so a case is just a
 * text and its outcome. Written records go back through the same helper, which ties the two
 * directions together. No case touches the disk.
 */
#include "wallets/wallet_file.h"

#include <gtest/gtest.h>

#include <string>

namespace brevane::core {
namespace {

std::expected<SavedWallet, std::string> read(std::string_view text) {
  return deserialize_saved_wallet(as_bytes(text));
}

TEST(WalletFile, ExactSixLineText) {
  // An absent vanity address is written as null, not left out, so a written file has the same four
  // keys in the same order. The text ends at the closing brace, with no newline after it.
  const SavedWallet plain{"ab.bvtc", std::nullopt, "09ff", "iVBOR="};
  EXPECT_EQ(serialize_saved_wallet(plain),
            "{\n"
            "  \"short_address\": \"ab.bvtc\",\n"
            "  \"vanity_address\": null,\n"
            "  \"public_key\": \"09ff\",\n"
            "  \"private_key\": \"iVBOR=\"\n"
            "}");
  // The leading spaces belong to the vanity address and must survive unchanged. The last field
  // holds a quote, a backslash and a newline, each of which must come out as a two-character
  // escape.
  const SavedWallet named{"ab.bvtc", "           annabelle.bvtc", "09ff", "a\"b\\c\n"};
  EXPECT_EQ(serialize_saved_wallet(named),
            "{\n"
            "  \"short_address\": \"ab.bvtc\",\n"
            "  \"vanity_address\": \"           annabelle.bvtc\",\n"
            "  \"public_key\": \"09ff\",\n"
            "  \"private_key\": \"a\\\"b\\\\c\\n\"\n"
            "}");
  // An expected holding an error never equals a SavedWallet, so a refusal fails here just as a
  // changed field would.
  EXPECT_EQ(read(serialize_saved_wallet(plain)), plain);
  EXPECT_EQ(read(serialize_saved_wallet(named)), named);
}

TEST(WalletFile, ReaderAcceptsEveryOrdinaryForm) {
  const SavedWallet expected{"s", std::nullopt, "p", "k"};
  const SavedWallet with_vanity{"s", "v", "p", "k"};
  const struct {
    std::string text;
    SavedWallet wallet;
  } cases[] = {
      {R"({"short_address":"s","public_key":"p","private_key":"k"})", expected},
      {R"({"private_key":"k","vanity_address":null,"public_key":"p","short_address":"s"})",
       expected},
      {" \t\r\n{\"short_address\":\"s\",\"public_key\":\"p\",\"private_key\":\"k\"}\n\n ",
       expected},
      {R"({"extra":[1,{"x":-2.5e3},"y",true,null],"short_address":"s","public_key":"p",)"
       R"("private_key":"k","vanity_address":"v"})",
       with_vanity},
      {R"(["s",null,"p","k"])", expected},
      {R"(["s","v","p","k"])", with_vanity},
      {R"({"short_address":"\u0073","public_key":"p","private_key":"k"})", expected},
  };
  for (const auto& c : cases) {
    const auto got = read(c.text);
    // Ends the test at the first refused text, since the next line dereferences the result; the
    // text is printed because the loop hides which row failed.
    ASSERT_TRUE(got) << c.text << ": " << got.error();
    EXPECT_EQ(*got, c.wallet) << c.text;
  }
  // An unknown key is gone once the record is written again.
  const auto extra = read(R"({"extra":1,"short_address":"s","public_key":"p","private_key":"k"})");
  ASSERT_TRUE(extra);
  EXPECT_EQ(serialize_saved_wallet(*extra).find("extra"), std::string::npos);
}

TEST(WalletFile, ReaderMessagesCarryPositions) {
  // Lines count from 1 and columns count the characters consumed on that line, so empty input is
  // at column 0. In the integer case the 5 is the 19th character and is reported there, while the
  // map in the same place is reported at 18, before its brace is consumed. A duplicate is reported
  // at the end of the second key, before its value is read.
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {R"({"short_address": "a", "public_key": "b", "public_key": "c", "private_key": "d"})",
       "duplicate field `public_key` at line 1 column 54"},
      {R"({"short_address": "a", "public_key": "b"})",
       "missing field `private_key` at line 1 column 41"},
      {"{\n  \"short_address\": \"a\",\n  \"vanity_address\": null,\n  \"public_key\": \"b\"\n}",
       "missing field `private_key` at line 5 column 1"},
      {R"({"short_address": 5, "public_key": "b", "private_key": "d"})",
       "invalid type: integer `5`, expected a string at line 1 column 19"},
      {R"({"short_address": {}, "public_key": "b", "private_key": "d"})",
       "invalid type: map, expected a string at line 1 column 18"},
      {R"({"short_address": "a", "vanity_address": true, "public_key": "b", "private_key": "d"})",
       "invalid type: boolean `true`, expected a string at line 1 column 45"},
      {R"(["a", null, "b"])",
       "invalid length 3, expected struct SavedWallet with 4 elements at line 1 column 16"},
      {R"(["a", null, "b", "c", "d"])", "trailing characters at line 1 column 23"},
      {R"({"short_address": "a", "public_key": "b", "private_key": "d"} x)",
       "trailing characters at line 1 column 63"},
      {R"("wallet")",
       "invalid type: string \"wallet\", expected struct SavedWallet at line 1 column 8"},
      {"5", "invalid type: integer `5`, expected struct SavedWallet at line 1 column 1"},
      {"-1.5",
       "invalid type: floating point `-1.5`, expected struct SavedWallet at line 1 column 4"},
      {"null", "invalid type: null, expected struct SavedWallet at line 1 column 4"},
      {"x", "expected value at line 1 column 1"},
      {R"({"short_address": "a",})", "trailing comma at line 1 column 23"},
      {R"({"short_address" "a"})", "expected `:` at line 1 column 18"},
      {R"({"short_address": "a" "b"})", "expected `,` or `}` at line 1 column 23"},
      {R"({5: "a"})", "key must be a string at line 1 column 2"},
      {R"({"short_address": "a)", "EOF while parsing a string at line 1 column 20"},
      {R"({"short_address": "a\q"})", "invalid escape at line 1 column 22"},
      {"{\"short_address\": \"a\tb\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 21"},
      {R"({"short_address": "a")", "EOF while parsing an object at line 1 column 21"},
      {R"({"x": 01})", "invalid number at line 1 column 8"},
      {R"({"x": nul})", "expected ident at line 1 column 10"},
      {R"({"short_address": "\ud800"})", "unexpected end of hex escape at line 1 column 26"},
  };
  for (const auto& c : cases) {
    const auto got = read(c.text);
    ASSERT_FALSE(got) << c.text;
    // Compares the whole message, because load_wallets puts this text in parentheses inside its
    // own errors.
    EXPECT_EQ(got.error(), c.message) << c.text;
  }
}

}  // namespace
}  // namespace brevane::core
