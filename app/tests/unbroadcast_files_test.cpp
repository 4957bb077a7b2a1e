// The unbroadcast folder, its file-name rule, the reader and the writer.
#include "commands/unbroadcast_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "unbroadcast_fixture.h"

namespace brevane::app {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using testing::UnbroadcastFixture;

// The message covers more than slashes: a colon, two dots in a row and control characters give the
// same text.
constexpr const char* kSeparators = "Transaction filename cannot contain path separators.";
constexpr const char* kEnding = "Transaction filename must end with .json.";
constexpr const char* kEmpty = "Transaction filename cannot be empty.";

// Outer whitespace is removed first, so a tab around the name is harmless while one inside it is
// refused. The ending is compared without regard to case, and the case of the name is kept.
// Forbidden characters are reported before a wrong ending, as ".." shows.
TEST(UnbroadcastFileName, Rule) {
  struct Case {
    std::string name;
    std::string result;  // the trimmed name, or the failure
  } cases[] = {
      {"  abc.json  ", "abc.json"},
      {"ABC.JSON", "ABC.JSON"},
      {"a.JSON", "a.JSON"},
      {".json", ".json"},
      {"a.b.json", "a.b.json"},
      {"\tabc.json\n", "abc.json"},
      {"a/b.json", kSeparators},
      {"a\\b.json", kSeparators},
      {"C:b.json", kSeparators},
      {"a:b.json", kSeparators},
      {"a..json", kSeparators},
      {"..", kSeparators},
      {"../x.json", kSeparators},
      {std::string("x\0.json", 7), kSeparators},
      {"x\x01y.json", kSeparators},
      {"x\ty.json", kSeparators},
      {"x\x1f.json", kSeparators},
      {"abc", kEnding},
      {"abc.jso", kEnding},
      {"abc.jsonx", kEnding},
      {"abc.json.bak", kEnding},
      {".abc.json.tmp-Ab12Cd", kEnding},
      {"   ", kEmpty},
      {"", kEmpty},
  };
  for (const auto& c : cases) {
    auto got = validate_transaction_file_name(c.name);
    // The name is printed as JSON so that control characters appear as escapes in the failure
    // message.
    EXPECT_EQ(got ? *got : got.error(), c.result) << testing::Json(c.name).dump();
  }
}

class UnbroadcastFilesTest : public UnbroadcastFixture {
 protected:
  // A signed burn in its flat form, except that it has no address. That is enough for the writer,
  // which needs the hash, but not for the review that follows the saving.
  static Json record(const std::string& hash) {
    return {{"txtype", 10},
            {"timestamp", 1797292800},
            {"coin", "GOLD           "},
            {"value", 5},
            {"nft_series", 0},
            {"txfee", 100000000},
            {"hash", hash},
            {"signature", std::string(1332, 'a')}};
  }
};

TEST_F(UnbroadcastFilesTest, FolderFromSettings) {
  // A configured folder wins. If it is empty or only spaces, the folder is "unbroadcast" beside
  // the last part of the wallet path, so ".../wallets/testnet" leads to ".../wallets/unbroadcast".
  struct Case {
    std::string wallet_path;
    std::string unbroadcast;
    std::string folder;
  } cases[] = {
      {"/n/wallets", (dir() / "set").string(), (dir() / "set").string()},
      {(dir() / "w" / "wallets" / "testnet").string(), "",
       (dir() / "w" / "wallets" / "unbroadcast").string()},
      {(dir() / "w" / "wallets" / "testnet").string(), "   ",
       (dir() / "w" / "wallets" / "unbroadcast").string()},
      // Relative folders are taken from the settings file's folder, not the working one.
      {"", "", (dir() / "unbroadcast").string()},
      {"", "saved/tx", (dir() / "saved/tx").string()},
      {"wallets/testnet", "", (dir() / "wallets/unbroadcast").string()},
      // A Windows-form wallet folder has its parent taken after '\\' became '/'.
      {"C:\\w\\wallets\\testnet", "", (dir() / "C:/w/wallets/unbroadcast").string()},
  };
  fs::create_directories(dir() / "elsewhere");
  // The working directory is moved to an empty folder, so a relative path resolved from the wrong
  // place would leave something behind there. The check after the loop looks for exactly that.
  fs::current_path(dir() / "elsewhere");
  for (const auto& c : cases) {
    set_paths(c.wallet_path, c.unbroadcast);
    auto folder = ensure_unbroadcast_directory();
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, c.folder);
    EXPECT_TRUE(fs::is_directory(c.folder)) << c.folder;
  }
  EXPECT_TRUE(fs::is_empty(dir() / "elsewhere"));

  // A file where the folder should be.
  write(dir() / "blocked", "x");
  // "blocked" is an ordinary file, so no directory can be created below it, and the failure must
  // be reported under the command's own text.
  set_paths("/n/wallets", (dir() / "blocked" / "unbroadcast").string());
  auto blocked = ensure_unbroadcast_directory();
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with("Unable to create unbroadcast transaction directory: "))
      << blocked.error();
}

TEST_F(UnbroadcastFilesTest, WriterSavesPrettyTextNamedByHash) {
  // The spaces around the hash are dropped for the file name only. The record is saved as given,
  // so the text expected below still has them.
  Json tx = record("  abc  ");
  tx["memo"] = Json::object();
  tx["list"] = Json::array({1, "é"});
  auto saved = write_unbroadcast_transaction_file(
      tx, ReviewingWallet{std::string(testing::kOwnAddress), std::string()});
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->folder, folder().string());
  EXPECT_EQ(saved->path, (folder() / "abc.json").string());
  EXPECT_EQ(saved->review.file.file_name, "abc.json");
  // The record is no whole burn (it has no address), so the review, holding the file to what
  // the broadcast checks, does not call it ready.
  EXPECT_EQ(saved->review.file.status, "invalid");
  EXPECT_EQ(saved->review.file.status_message, "Missing or invalid address.");
  EXPECT_EQ(saved->review.transaction, tx);
  // The text is compared in full: two-space indentation, members in their original order, an empty
  // object as {}, accented letters unescaped and no line break at the end.
  EXPECT_EQ(read(folder() / "abc.json"),
            "{\n  \"txtype\": 10,\n  \"timestamp\": 1797292800,\n  \"coin\": \"GOLD           \",\n"
            "  \"value\": 5,\n  \"nft_series\": 0,\n  \"txfee\": 100000000,\n"
            "  \"hash\": \"  abc  \",\n  \"signature\": \"" +
                std::string(1332, 'a') +
                "\",\n  \"memo\": {},\n  \"list\": [\n    1,\n    \"é\"\n  ]\n}");
  // A saved transaction is readable by everyone and writable by its owner, unlike a wallet file.
  EXPECT_EQ(fs::status(folder() / "abc.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);

  // Saving again replaces the whole file; no temporary is left beside it.
  Json second = record("abc");
  // The new hash has no spaces but leads to the same name, abc.json, and the changed value shows
  // which of the two records the file holds afterwards.
  second["value"] = 6;
  ASSERT_TRUE(write_unbroadcast_transaction_file(second, std::nullopt));
  EXPECT_EQ(saved_names(), std::vector<std::string>{"abc.json"});
  auto back = read_unbroadcast_transaction("abc.json");
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->transaction, second);
  EXPECT_EQ(back->path, (folder() / "abc.json").string());
}

TEST_F(UnbroadcastFilesTest, WriterRefusalsTouchNothing) {
  struct Case {
    // The hash is kept as JSON and not as text so that a number and a null can be tried as well.
    // Both are treated like a blank hash, while text that would make a bad file name gets the
    // message of the name rule.
    Json hash;
    const char* error;
  } cases[] = {
      {5, "Transaction hash could not be created."},
      {"  ", "Transaction hash could not be created."},
      {nullptr, "Transaction hash could not be created."},
      {"../x", kSeparators},
      {"a:b", kSeparators},
      {std::string("x\0", 2), kSeparators},
  };
  for (const auto& c : cases) {
    Json tx = record("x");
    tx["hash"] = c.hash;
    auto saved = write_unbroadcast_transaction_file(tx, std::nullopt);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), c.error) << c.hash.dump();
  }
  Json no_hash = record("x");
  no_hash.erase("hash");
  EXPECT_EQ(write_unbroadcast_transaction_file(no_hash, std::nullopt).error(),
            "Transaction hash could not be created.");
  // The hash and the name are checked before the folder is created, so these refusals leave the
  // disk as it was.
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_FALSE(fs::exists(dir() / "saved" / "x"));

  Json bad_text = record("bad");
  // A single 0xff byte is not UTF-8, so the record cannot be written out as JSON. The refusal must
  // leave no file, not even a partial one.
  bad_text["coin"] = "\xff";
  auto refused = write_unbroadcast_transaction_file(bad_text, std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Failed to serialize transaction: ")) << refused.error();
  EXPECT_TRUE(saved_names().empty());
}

TEST_F(UnbroadcastFilesTest, Reader) {
  // A bad name is refused before the folder is resolved.
  EXPECT_EQ(read_unbroadcast_transaction("../x.json").error(), kSeparators);
  EXPECT_FALSE(fs::exists(folder()));

  auto missing = read_unbroadcast_transaction("none.json");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("Unable to read unbroadcast transaction: "));
  // Reading creates the folder when it is absent, even though the file asked for is not there. A
  // refused name, as above, never gets that far.
  EXPECT_TRUE(fs::is_directory(folder()));

  write(folder() / "bad.json", "{\"a\": \"\xff\"}");
  write(folder() / "broken.json", "{\"a\": ");
  write(folder() / "list.json", "[]");
  write(folder() / "number.json", " 7 ");
  write(folder() / "wide.json",
        "{\"value\": 340282366920938463463374607431768211455, \"small\": -5, \"real\": 1.5}");
  const auto bad = read_unbroadcast_transaction("bad.json");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("Unable to read unbroadcast transaction: ")) << bad.error();
  const auto broken = read_unbroadcast_transaction(" broken.json ");
  ASSERT_FALSE(broken);
  // The message uses the trimmed name. The text has 6 characters and breaks off after the colon,
  // so the parser stops at column 7, one past the end.
  EXPECT_EQ(broken.error(),
            "broken.json is not a saved transaction file: its text is not JSON (at "
            "line 1, column 7)");
  // The reader accepts any JSON value, such as an empty list or a bare number. Whether the value
  // is a usable transaction is not decided here.
  EXPECT_EQ(read_unbroadcast_transaction("list.json")->transaction, Json::array());
  // The upper-case name passes the name rule, but the file on disk is number.json, so opening it
  // fails. The 40 characters compared are the fixed start of the message.
  EXPECT_EQ(read_unbroadcast_transaction("NUMBER.json").error().substr(0, 40),
            "Unable to read unbroadcast transaction: ");
  EXPECT_EQ(read_unbroadcast_transaction("number.json")->transaction, Json(7));

  // A 128-bit integer keeps its digits; it is never turned into floating point.
  const auto wide = read_unbroadcast_transaction("wide.json");
  ASSERT_TRUE(wide) << wide.error();
  // The number is 2^128 - 1, too large for a 64-bit integer, and it comes back as text with all
  // its digits. The small integer and the fraction stay numbers.
  EXPECT_EQ(wide->transaction.dump(),
            R"({"value":"340282366920938463463374607431768211455","small":-5,"real":1.5})");
}

// A saved transaction file is read up to 64 MiB and refused one byte past it (sparse files: a
// bracket, then zeros, which only the parser refuses).
TEST_F(UnbroadcastFilesTest, ReaderTakesFilesUpToTheirCap) {
  // 256 shifted left by 10 is 262144 bytes. The assertion ties this value to the reader's own
  // limit, so changing only one of them stops the build.
  constexpr off_t kCap = off_t{256} << 10;
  static_assert(kCap == kMaxTransactionFileBytes);
  fs::create_directories(folder());
  for (const auto& [name, size] : {std::pair{"at.json", kCap}, std::pair{"over.json", kCap + 1}}) {
    // Growing the file after writing the bracket fills the rest with zeros, which gives the exact
    // size without writing that much data.
    write(folder() / name, "[");
    fs::resize_file(folder() / name, static_cast<std::uintmax_t>(size));
  }
  // At exactly the cap the file is read and handed to the parser, so the complaint is about its
  // text and not about its size.
  const auto at_cap = read_unbroadcast_transaction("at.json");
  ASSERT_FALSE(at_cap);
  EXPECT_TRUE(
      at_cap.error().starts_with("at.json is not a saved transaction file: its text is not JSON"))
      << at_cap.error();
  // One byte more, 262145 in all, is refused for its size, with the limit named in the message and
  // no mention of JSON.
  EXPECT_EQ(read_unbroadcast_transaction("over.json").error(),
            "Unable to read unbroadcast transaction: File too large (more than 262144 bytes)");
}

}  // namespace
}  // namespace brevane::app
