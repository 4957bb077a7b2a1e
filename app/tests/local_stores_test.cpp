/*
 * Runs the wallet's local store commands against real files in a test folder and checks both the
 * answers and what is left on disk. The stores() table describes five JSON stores by command
 * names, file and messages, so that shared rules are checked by looping over it, while separate
 * tests cover record names, batched reads, the index stamp, clearing and history export. Most
 * tests first activate a wallet, since its folder and address decide which files a command
 * touches. Several tests dispatch many commands before waiting on any answer, to check that
 * readers and writers never see or leave a mixed file.
 */
#include "wallet_app/local_stores.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <thread>

#include "store_fixture.h"

namespace brevane::app {
namespace {

namespace fs = std::filesystem;
using testing::kAddressA;
using testing::kAddressB;
using testing::kPrefixA;
using testing::kPrefixB;
using Json = nlohmann::ordered_json;

// One store as its commands see it.
struct Store {
  const char* read;
  const char* write;
  const char* key;           // the write command's document argument
  std::string file;          // below the wallet folder, for wallet A
  const char* absent;        // what a read answers before the first write
  const char* invalid_json;  // prefix of the write's parser failure
  const char* read_failure;  // prefix of a read failure
  // The complete message, unlike the three prefixes above, because nothing is added after it.
  const char* not_utf8;
  Json extra = Json::object();  // further arguments of both commands
};

// The rows are filled by position, so they must follow the field order of Store. The record store
// alone needs a further argument, the file name, and it goes to both its read and its write.
std::vector<Store> stores() {
  const std::string a = kPrefixA;
  const Json record{{"fileName", "00000001.json"}};
  return {
      {"read_local_transaction_cache", "write_local_transaction_cache", "cacheJson",
       a + ".address_transactions.json", "{}", "Transaction cache must be valid JSON: ",
       "Unable to read local transaction cache: ", "Local transaction cache is not valid UTF-8."},
      {"read_local_transaction_index", "write_local_transaction_index", "indexJson",
       a + ".address_transactions/index.json", "{}", "Transaction index must be valid JSON: ",
       "Unable to read local transaction index: ", "Local transaction index is not valid UTF-8."},
      {"read_local_transaction_record", "write_local_transaction_record", "recordJson",
       a + ".address_transactions/00000001.json", "{}", "Transaction record must be valid JSON: ",
       "Unable to read local transaction record: ", "Local transaction record is not valid UTF-8.",
       record},
      {"read_address_book", "write_address_book", "addressBookJson", "address_book.json",
       R"({"entries":{}})", "Address book must be valid JSON: ", "Unable to read address book: ",
       "Address book is not valid UTF-8."},
      {"read_storage_labels", "write_storage_labels", "storageLabelsJson",
       a + ".storage_labels.json", R"({"labels":{}})", "Storage labels must be valid JSON: ",
       "Unable to read storage labels: ", "Storage labels file is not valid UTF-8."},
  };
}

class LocalStores : public testing::StoreTest {
 protected:
  Json write_args(const Store& s, const std::string& document) {
    // Starts from a copy of the extra arguments, so the row itself stays unchanged and can be used
    // for the next call.
    Json args = s.extra;
    args[s.key] = document;
    return args;
  }
};

TEST_F(LocalStores, EveryStoreCommandNeedsAWallet) {
  for (const auto& s : stores()) {
    EXPECT_EQ(read(s.read, s.extra), "error: No wallet is loaded.") << s.read;
    EXPECT_EQ(call(s.write, write_args(s, "{}")).error(), "No wallet is loaded.") << s.write;
  }
  // The wallet check comes before the name and JSON checks.
  EXPECT_EQ(read("read_local_transaction_record", {{"fileName", "bad"}}),
            "error: No wallet is loaded.");
  // Both the name and the JSON are bad here, yet the missing wallet is what gets reported.
  EXPECT_EQ(
      call("write_local_transaction_record", {{"fileName", "bad"}, {"recordJson", "{"}}).error(),
      "No wallet is loaded.");
  for (const char* kind : {"history", "nft", "nft_details", "address_book"}) {
    EXPECT_EQ(call("clear_wallet_cache", {{"cacheKind", kind}}).error(), "No wallet is loaded.");
  }
  EXPECT_EQ(call("write_nft_cache", {{"nftName", "bad name"},
                                     {"series", 1u},
                                     {"detailJson", "{}"},
                                     {"metadataJson", "{}"},
                                     {"imageUrl", ""}})
                .error(),
            "No wallet is loaded.");
  EXPECT_EQ(call("read_nft_cache", {{"nftName", "x"}, {"series", 1u}}).error(),
            "No wallet is loaded.");
  EXPECT_EQ(call("prune_nft_cache", {{"keepKeys", Json::array()}}).error(), "No wallet is loaded.");
}

TEST_F(LocalStores, ReadsBeforeTheFirstWriteAnswerTheDefaultTextAndCreateNothing) {
  activate_a();
  for (const auto& s : stores()) EXPECT_EQ(read(s.read, s.extra), s.absent) << s.read;
  // Counts the entries of the wallet folder: a read must not create the history folder either,
  // even for the two stores whose file lies inside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(wallets()), fs::directory_iterator()), 0);
}

TEST_F(LocalStores, WritesStoreThePrettyFormAndReadsAnswerItUnchanged) {
  activate_a();
  // Picks what a careless reformat would lose: key order (b before a), an empty array, a number
  // with more digits than a double can hold, and text given both as an escape and as raw UTF-8.
  // The number must come back digit for digit, and the escape as the two bytes c3 a9.
  const std::string document =
      R"({"b":1,"a":[],"n":123456789012345678901234567890.5,"t":"caf\u00e9 ☃"})";
  const std::string pretty =
      "{\n  \"b\": 1,\n  \"a\": [],\n  \"n\": 123456789012345678901234567890.5,\n  \"t\": "
      "\"caf\xc3\xa9 \xe2\x98\x83\"\n}";
  for (const auto& s : stores()) {
    ASSERT_EQ(call(s.write, write_args(s, document)), Answer("null")) << s.write;
    EXPECT_EQ(file(wallets() / s.file), pretty) << s.write;
    EXPECT_EQ(read(s.read, s.extra), pretty) << s.read;
    // Blanks around the document are not stored, and an empty object stays on one line as "{}".
    ASSERT_EQ(call(s.write, write_args(s, "  {}  \n")), Answer("null"));
    EXPECT_EQ(file(wallets() / s.file), "{}");
    // Any JSON value is kept: the documents are the page's business.
    ASSERT_EQ(call(s.write, write_args(s, " 42 ")), Answer("null"));
    EXPECT_EQ(read(s.read, s.extra), "42");
  }
}

TEST_F(LocalStores, BadDocumentsAndFilesGiveTheirTextsAndKeepTheOldContent) {
  activate_a();
  for (const auto& s : stores()) {
    const fs::path path = wallets() / s.file;
    // Gives every store known content, so the loop below can show that a refused write leaves the
    // file exactly as it was.
    ASSERT_EQ(call(s.write, write_args(s, R"({"kept":true})")), Answer("null"));
    // In words, as the readers say it, never the JSON library's own text.
    const std::pair<const char*, const char*> bad_documents[] = {
        {"", "it is empty"},
        {"{", "its text is not JSON (at line 1, column 2)"},
        {"{} {}", "its text is not JSON (at line 1, column 4)"},
        {"{\"a\":1,\n}", "its text is not JSON (at line 2, column 1)"},
        {"nope", "its text is not JSON (at line 1, column 2)"},
    };
    // Columns count from 1 and point at the character that broke the parse, or just past the end
    // if the text ran out: "{" gives column 2, and in "{} {}" the second opening brace is column
    // 4. A line feed starts the next line at column 1 again.
    for (const auto& [bad, words] : bad_documents) {
      const Answer a = call(s.write, write_args(s, bad));
      ASSERT_FALSE(a.has_value()) << s.write << " " << bad;
      EXPECT_EQ(a.error(), std::string(s.invalid_json) + words);
      EXPECT_EQ(file(path), "{\n  \"kept\": true\n}") << s.write;
    }
    // Only the JSON a store holds is answered: a damaged file is refused by name, and one with
    // nothing in it reads as none.
    put(path, "{\"half\": [1, 2");
    // The damaged text is 14 characters long and simply stops, so the position reported is column
    // 15.
    EXPECT_EQ(read(s.read, s.extra), std::string("error: ") + s.read_failure +
                                         "its text is not JSON (at line 1, column 15)")
        << s.read;
    put(path, "{\"x\":\"\xff\xfe\"}");
    EXPECT_EQ(read(s.read, s.extra), std::string("error: ") + s.not_utf8);
    put(path, "{} {}");
    EXPECT_TRUE(read(s.read, s.extra).starts_with(std::string("error: ") + s.read_failure))
        << s.read;
    // The length of 14 is given because a plain literal would end at the zero byte, leaving a
    // valid "{}" in the file. The read has to look past that byte and refuse what follows.
    put(path, std::string("{}\0{\"after\":1}", 14));
    EXPECT_TRUE(read(s.read, s.extra).starts_with(std::string("error: ") + s.read_failure))
        << s.read;
    put(path, " \n");
    EXPECT_EQ(read(s.read, s.extra), s.absent) << s.read;
    // A folder where the file should be: a read failure with the system's reason, and a write
    // that cannot replace it.
    fs::remove(path);
    // The file has to be removed first, since a folder cannot be created over it.
    fs::create_directory(path);
    EXPECT_EQ(read(s.read, s.extra), std::string("error: ") + s.read_failure + "Is a directory");
    const Answer w = call(s.write, write_args(s, "{}"));
    ASSERT_FALSE(w.has_value());
    EXPECT_TRUE(w.error().starts_with("Unable to write ")) << w.error();
    fs::remove(path);
  }
}

TEST_F(LocalStores, AHugeStoreIsReadAndWrittenWhole) {
  activate_a();
  std::string big = "[";
  // As many entries as the book's one list may hold.
  const int most = static_cast<int>(stored_document(StoredKind::kAddressBook).limits.entries);
  for (int i = 0; i < most; ++i) big += (i ? ",\"" : "\"") + std::to_string(i) + "-record\"";
  big += "]";
  ASSERT_EQ(call("write_address_book", {{"addressBookJson", big}}), Answer("null"));
  const std::string stored = read("read_address_book");
  // The stored form is longer because each entry gets its own indented line. The next check
  // compares parsed values, so it holds whatever the layout, and a cut-off file would not pass it.
  EXPECT_GT(stored.size(), big.size());
  EXPECT_EQ(Json::parse(stored), Json::parse(big));
}

TEST_F(LocalStores, RecordNamesKeepToEightDigitsAndJson) {
  activate_a();
  const std::string look = "Transaction record filename must look like 00000001.json.";
  const std::string digits = "Transaction record filename must start with 8 digits.";
  struct Case {
    const char* name;
    // Two checks run in turn. The shape comes first: eight characters and then ".json" in lower
    // case, after blanks at the ends are trimmed. Then the eight must be digits. "../../xy.json"
    // and "0000/001.json" have the right length and ending, so it is the digit check that keeps
    // path separators out of the file name.
    std::string failure;  // empty: accepted, and stored as "00000001.json"
  } cases[] = {
      {"00000001.json", ""},     {" \t00000001.json\n", ""}, {"0000001.json", look},
      {"000000001.json", look},  {"00000001.JSON", look},    {"0000000a.json", digits},
      {"../../xy.json", digits}, {"0000/001.json", digits},  {"", look},
  };
  for (const auto& c : cases) {
    const Answer w =
        call("write_local_transaction_record", {{"fileName", c.name}, {"recordJson", "[1]"}});
    // The read goes through the same name rules as the write, so each case expects the same
    // message from both.
    const std::string r = read("read_local_transaction_record", {{"fileName", c.name}});
    if (c.failure.empty()) {
      EXPECT_EQ(w, Answer("null")) << c.name;
      EXPECT_EQ(r, "[\n  1\n]") << c.name;
    } else {
      EXPECT_EQ(w.error(), c.failure) << c.name;
      EXPECT_EQ(r, "error: " + c.failure) << c.name;
    }
  }
  const fs::path history = wallets() / (std::string(kPrefixA) + ".address_transactions");
  // Both accepted spellings name one file, and no refused name left anything in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(history), fs::directory_iterator()), 1);
  // A bad name comes before bad JSON; the folder made by the write stays.
  EXPECT_EQ(
      call("write_local_transaction_record", {{"fileName", "x"}, {"recordJson", "{"}}).error(),
      look);
  const Answer bad_json =
      call("write_local_transaction_record", {{"fileName", "00000002.json"}, {"recordJson", "{"}});
  EXPECT_TRUE(bad_json.error().starts_with("Transaction record must be valid JSON: "));
  // The JSON is checked before the record file is created, so a refused new record does not exist
  // afterwards, not even empty.
  EXPECT_FALSE(fs::exists(history / "00000002.json"));
}

// The batched read answers, item by item and in the order named, what one read of each record
// answers: its text, or {"error": ...} with that read's failure text.
TEST_F(LocalStores, ABatchOfRecordsAnswersWhatEachReadAnswers) {
  // One name is enough here; the same arguments are used again below, once a wallet is active.
  const Json none{{"fileNames", Json::array({"00000001.json"})}};
  EXPECT_EQ(call("read_local_transaction_records", none).error(), "No wallet is loaded.");
  activate_a();
  // Before the folder exists every record reads as absent.
  EXPECT_EQ(call("read_local_transaction_records", none), Answer(R"([{"text":"{}"}])"));
  EXPECT_EQ(call("read_local_transaction_records", {{"fileNames", Json::array()}}), Answer("[]"));
  const fs::path history = wallets() / (std::string(kPrefixA) + ".address_transactions");
  ASSERT_EQ(call("write_local_transaction_record",
                 {{"fileName", "00000001.json"}, {"recordJson", R"({"t":"caf\u00e9\n"})"}}),
            Answer("null"));
  // Written straight to disk, because the write command would refuse such content.
  put(history / "00000002.json", "{\"half\": [1");
  put(history / "00000003.json", "\"\xff\"");
  fs::create_directory(history / "00000004.json");
  // Mixes good, blank-padded, missing, damaged, misnamed and repeated names. None of them may stop
  // the batch, and a repeated name gets its own answer each time, so items and names line up by
  // index.
  const std::vector<std::string> names = {"00000002.json", "00000001.json", " 00000001.json ",
                                          "00000009.json", "00000003.json", "bad",
                                          "0000000a.json", "00000004.json", "00000002.json"};
  const Answer batch = call("read_local_transaction_records", {{"fileNames", names}});
  ASSERT_TRUE(batch.has_value()) << batch.error();
  const Json items = Json::parse(*batch);
  ASSERT_EQ(items.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string one = read("read_local_transaction_record", {{"fileName", names[i]}});
    // The fixture's read puts "error: " before a failure; cutting those 7 characters leaves the
    // text the batch is expected to carry in its error member.
    const Json expected =
        one.starts_with("error: ") ? Json{{"error", one.substr(7)}} : Json{{"text", one}};
    EXPECT_EQ(items[i], expected) << names[i];
  }
  // Fixed texts for two items, so the test does not rest on the comparison with single reads
  // alone. Item 1 is the good record and item 4 is 00000003.json with its invalid byte.
  EXPECT_EQ(items[1]["text"], "{\n  \"t\": \"caf\xc3\xa9\\n\"\n}");
  EXPECT_EQ(items[4]["error"], "Local transaction record is not valid UTF-8.");

  // The page asks 250 at a time; a call may name up to 500, and one that names more is refused.
  const Answer most = call("read_local_transaction_records",
                           {{"fileNames", std::vector<std::string>(500, "00000001.json")}});
  // The limit counts names and not distinct files: 500 copies of one name are accepted and give
  // 500 items, and 501 copies are refused as a whole.
  ASSERT_TRUE(most.has_value()) << most.error();
  EXPECT_EQ(Json::parse(*most).size(), 500u);
  EXPECT_EQ(call("read_local_transaction_records",
                 {{"fileNames", std::vector<std::string>(501, "00000001.json")}})
                .error(),
            "A batch read names at most 500 transaction records; this one names 501.");
}

// The stamp stays while the index is untouched and changes with every write through the
// commands (even of the same text), with a change on disk, with clearing, and between wallets.
TEST_F(LocalStores, TheIndexStampChangesExactlyWhenTheIndexMayHave) {
  EXPECT_EQ(call("read_local_transaction_index_stamp").error(), "No wallet is loaded.");
  activate_a();
  // Unwraps the stamp from its JSON answer. On failure it records the error and gives empty text,
  // so the calling test can go on.
  const auto stamp = [&] {
    const Answer a = call("read_local_transaction_index_stamp");
    EXPECT_TRUE(a.has_value()) << a.error();
    return a ? Json::parse(*a).get<std::string>() : std::string();
  };
  const std::string absent = stamp();
  EXPECT_TRUE(absent.ends_with(":absent")) << absent;
  EXPECT_EQ(stamp(), absent);
  std::vector<std::string> seen = {absent};
  // Requires a stamp that differs from all earlier ones and not just from the last, so a page
  // still holding an old stamp cannot take it for the current one. Asking a second time must give
  // the same stamp, which shows that reading it does not move it.
  const auto changed = [&](const char* what) {
    const std::string now = stamp();
    EXPECT_EQ(std::ranges::find(seen, now), seen.end()) << what << ": " << now;
    EXPECT_EQ(stamp(), now) << what;
    seen.push_back(now);
  };
  ASSERT_EQ(call("write_local_transaction_index", {{"indexJson", "[1]"}}), Answer("null"));
  changed("first write");
  // Records, reads and the other stores leave it alone.
  ASSERT_EQ(
      call("write_local_transaction_record", {{"fileName", "00000001.json"}, {"recordJson", "1"}}),
      Answer("null"));
  ASSERT_EQ(read("read_local_transaction_index"), "[\n  1\n]");
  ASSERT_EQ(call("write_address_book", {{"addressBookJson", "{}"}}), Answer("null"));
  // Compares with the last recorded stamp, so the record write, the index read and the address
  // book write between them must not have moved it.
  EXPECT_EQ(stamp(), seen.back());
  ASSERT_EQ(call("write_local_transaction_index", {{"indexJson", "[1]"}}), Answer("null"));
  changed("the same text again");
  const fs::path index = wallets() / (std::string(kPrefixA) + ".address_transactions/index.json");
  { std::ofstream(index, std::ios::binary | std::ios::app) << " "; }
  // The appended blank changes the file without going through any command, so a stamp built just
  // from a count of writes would miss it.
  changed("a change on disk in place");
  ASSERT_EQ(call("write_local_transaction_index", {{"indexJson", "[2]"}}), Answer("null"));
  changed("another write");
  activate((wallets() / "b.wallet").string(), kAddressB);
  // The second wallet's index gets the very text the first one holds, so the stamp cannot depend
  // on content alone.
  ASSERT_EQ(call("write_local_transaction_index", {{"indexJson", "[2]"}}), Answer("null"));
  changed("another wallet's index");
  activate_a();
  ASSERT_EQ(call("clear_wallet_cache", {{"cacheKind", "history"}}), Answer("null"));
  EXPECT_TRUE(stamp().ends_with(":absent"));
  // The index is absent again, as at the start, yet the stamp must not equal the first one. The
  // part before ":absent" therefore has to differ between the two.
  changed("cleared");
}

// Reads share the history lock and writes take it whole: while one record is rewritten over and
// over, every batched read of it sees one complete version.
TEST_F(LocalStores, BatchedReadsAlongsideWritesSeeWholeRecords) {
  activate_a();
  // Holds the complete versions a reader may see, in the layout the store writes. The long runs of
  // one letter make a mixed or shortened record easy to tell apart.
  std::vector<std::string> pretty;
  for (int i = 0; i < 6; ++i) {
    pretty.push_back("[\n  \"" + std::string(100000, static_cast<char>('a' + i)) + "\"\n]");
  }
  ASSERT_EQ(call("write_local_transaction_record",
                 {{"fileName", "00000001.json"}, {"recordJson", R"(["a"])"}}),
            Answer("null"));
  // The first version counts too, since a read may be served before any of the rewrites. It is
  // written up front because a read of a missing record would answer "{}", which is not in the
  // list.
  pretty.push_back("[\n  \"a\"\n]");
  std::vector<std::promise<Answer>> promises(24);
  std::vector<std::future<Answer>> answers;
  for (int i = 0; i < 24; ++i) {
    // The vector of promises gets its full size beforehand and never grows, because each callback
    // keeps a reference to it and fills its own slot by index.
    answers.push_back(promises[i].get_future());
    // Even numbers write and odd ones read, 12 of each, so the two kinds are queued alternately.
    // Each read names the record twice, and both copies are checked.
    const bool write = i % 2 == 0;
    const Json args =
        write ? Json{{"fileName", "00000001.json"},
                     {"recordJson",
                      "[\"" + std::string(100000, static_cast<char>('a' + i % 6)) + "\"]"}}
              : Json{{"fileNames", Json::array({"00000001.json", "00000001.json"})}};
    dispatcher_.dispatch(
        {write ? "write_local_transaction_record" : "read_local_transaction_records", args,
         [&promises, i](Answer a) { promises[i].set_value(std::move(a)); }});
  }
  for (int i = 0; i < 24; ++i) {
    const Answer a = answers[i].get();
    ASSERT_TRUE(a.has_value()) << a.error();
    // A write answers "null", which has no items to look at.
    if (i % 2 == 0) continue;
    for (const auto& item : Json::parse(*a)) {
      EXPECT_NE(std::ranges::find(pretty, item.at("text").get<std::string>()), pretty.end());
    }
  }
}

TEST_F(LocalStores, StoresFollowTheWalletFileAndItsAddress) {
  activate_a();
  ASSERT_EQ(call("write_address_book", {{"addressBookJson", R"({"entries":{"k":1}})"}}),
            Answer("null"));
  ASSERT_EQ(call("write_storage_labels", {{"storageLabelsJson", R"({"labels":{"a":1}})"}}),
            Answer("null"));
  ASSERT_EQ(call("write_local_transaction_index", {{"indexJson", "[1]"}}), Answer("null"));

  // A second wallet in the same folder shares the address book only.
  activate((wallets() / "b.wallet").string(), kAddressB);
  // The book's file name holds no address, so wallets in one folder share it. The labels and the
  // index carry the address prefix and start out empty for the second wallet.
  EXPECT_EQ(read("read_address_book"), "{\n  \"entries\": {\n    \"k\": 1\n  }\n}");
  EXPECT_EQ(read("read_storage_labels"), R"({"labels":{}})");
  EXPECT_EQ(read("read_local_transaction_index"), "{}");
  ASSERT_EQ(call("write_storage_labels", {{"storageLabelsJson", "2"}}), Answer("null"));
  EXPECT_TRUE(fs::exists(wallets() / (std::string(kPrefixB) + ".storage_labels.json")));

  // The same address in capitals maps to the same files.
  std::string upper = kAddressA;
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char may hold.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  activate((wallets() / "a.wallet").string(), upper);
  EXPECT_EQ(read("read_local_transaction_index"), "[\n  1\n]");
  EXPECT_EQ(read("read_storage_labels"), "{\n  \"labels\": {\n    \"a\": 1\n  }\n}");

  // A wallet in another folder has its own book; an address that does not parse spoils only
  // the stores named after it.
  fs::create_directories(dir() / "other");
  activate((dir() / "other" / "c.wallet").string(), "not-an-address");
  EXPECT_EQ(read("read_address_book"), R"({"entries":{}})");
  EXPECT_EQ(read("read_storage_labels"), "error: Active wallet short address is invalid.");
  EXPECT_EQ(call("clear_wallet_cache", {{"cacheKind", "history"}}).error(),
            "Active wallet short address is invalid.");
  // Clearing the book still works with an address that does not parse, because its file is found
  // from the folder alone.
  EXPECT_EQ(call("clear_wallet_cache", {{"cacheKind", "address_book"}}), Answer("null"));

  // After the wallet is locked every store fails again.
  ASSERT_TRUE(clear_active_wallet(state_).has_value());
  EXPECT_EQ(read("read_address_book"), "error: No wallet is loaded.");
}

TEST_F(LocalStores, ConcurrentWritesNeverLeaveAMixedFile) {
  activate_a();
  // Each writer stores 200000 copies of its own letter, so two writes that overlapped in the file
  // would leave something equal to none of the expected texts.
  constexpr int kWriters = 12;
  std::vector<std::string> pretty;
  std::vector<std::future<Answer>> answers;
  std::vector<std::promise<Answer>> promises(kWriters);
  for (int i = 0; i < kWriters; ++i) {
    const std::string doc = "[\"" + std::string(200000, static_cast<char>('a' + i)) + "\"]";
    pretty.push_back("[\n  \"" + std::string(200000, static_cast<char>('a' + i)) + "\"\n]");
    answers.push_back(promises[i].get_future());
    dispatcher_.dispatch({"write_address_book", Json{{"addressBookJson", doc}},
                          [&promises, i](Answer a) { promises[i].set_value(std::move(a)); }});
  }
  // Waits for every writer before the file is read, and each must succeed: a write that meets
  // another one has to wait its turn and not fail.
  for (auto& a : answers) EXPECT_EQ(a.get(), Answer("null"));
  const std::string stored = file(wallets() / "address_book.json");
  // Any of the 12 texts will do, as the test does not fix which writer comes last.
  EXPECT_NE(std::find(pretty.begin(), pretty.end(), stored), pretty.end());
  // Nothing but the book is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(wallets()), fs::directory_iterator()), 1);
}

TEST_F(LocalStores, ClearingRemovesExactlyTheKindAsked) {
  const std::string a = kPrefixA;
  // Rebuilds the full set of files before each case, since the case before it removed some. From
  // 10 on the record names have nine digits, which the record commands would refuse; clearing
  // history must still take them, because the whole folder goes.
  const auto fill = [&] {
    put(wallets() / (a + ".address_transactions.json"), "{}");
    for (int i = 1; i <= 50; ++i) {
      put(wallets() / (a + ".address_transactions") / ("0000000" + std::to_string(i) + ".json"),
          "{}");
    }
    put(wallets() / (a + ".address_transactions") / "index.json", "{}");
    put(wallets() / "address_book.json", "{}");
    put(wallets() / (a + ".storage_labels.json"), "{}");
    put(wallets() / (a + "_nfts") / "cool_1" / "record.json", "{}");
    put(wallets() / (a + "_nfts") / "cool_1" / "image.bin", "png");
    // Files with the same names, but lying directly in the NFT folder and not in an item's own
    // folder. No kind of clearing may touch them.
    put(wallets() / (a + "_nfts") / "image.bin", "loose");
    put(wallets() / (a + "_nfts") / "record.json", "loose");
  };
  struct Case {
    const char* kind;
    // Paths expected to vanish, along with everything below them; all others in the list must
    // stay. Kinds are trimmed and matched without regard to case. Three NFT names remove the image
    // alone, and the item's folder and record stay.
    std::vector<std::string> gone;
  } cases[] = {
      {"history", {a + ".address_transactions.json", a + ".address_transactions"}},
      {"  NFT ", {a + "_nfts/cool_1/image.bin"}},
      {"nft_media", {a + "_nfts/cool_1/image.bin"}},
      {"nft_images", {a + "_nfts/cool_1/image.bin"}},
      {"nft_details", {a + "_nfts/cool_1/record.json"}},
      {"Address_Book", {"address_book.json"}},
  };
  const std::vector<std::string> all = {a + ".address_transactions.json",
                                        a + ".address_transactions",
                                        a + ".address_transactions/index.json",
                                        "address_book.json",
                                        a + ".storage_labels.json",
                                        a + "_nfts/cool_1",
                                        a + "_nfts/cool_1/record.json",
                                        a + "_nfts/cool_1/image.bin",
                                        a + "_nfts/image.bin",
                                        a + "_nfts/record.json"};
  activate_a();
  for (const auto& c : cases) {
    fill();
    ASSERT_EQ(call("clear_wallet_cache", {{"cacheKind", c.kind}}), Answer("null")) << c.kind;
    for (const auto& path : all) {
      bool expect_gone = false;
      // A path is gone if it is listed itself or lies below a listed folder, as index.json does
      // when history is cleared. The added slash keeps a name that merely starts the same way from
      // counting as a child.
      for (const auto& g : c.gone) expect_gone |= path == g || path.starts_with(g + "/");
      EXPECT_EQ(fs::exists(wallets() / path), !expect_gone) << c.kind << ": " << path;
    }
    // Clearing what is already gone is fine.
    EXPECT_EQ(call("clear_wallet_cache", {{"cacheKind", c.kind}}), Answer("null")) << c.kind;
  }
  fs::remove_all(wallets());
  fs::create_directories(wallets());
  // The folder is now new and empty, so this covers clearing with none of the files or folders
  // ever made.
  for (const char* kind : {"history", "nft", "nft_details", "address_book"}) {
    EXPECT_EQ(call("clear_wallet_cache", {{"cacheKind", kind}}), Answer("null")) << kind;
  }
  // Beyond blanks and capitals the name must match exactly: a hyphen in place of the underscore or
  // an extra digit is refused.
  for (const char* kind : {"nft-media", "", "labels", "history2"}) {
    EXPECT_EQ(call("clear_wallet_cache", {{"cacheKind", kind}}).error(), "Unknown cache type.");
  }
  ASSERT_TRUE(clear_active_wallet(state_).has_value());
  // With no wallet loaded an unknown kind is still reported as unknown, so the kind is checked
  // before the wallet. A known kind in the same state reports the missing wallet.
  EXPECT_EQ(call("clear_wallet_cache", {{"cacheKind", "bogus"}}).error(), "Unknown cache type.");
}

TEST_F(LocalStores, HistoryExportWritesWhatTheDialogChoseOrNothing) {
  struct Case {
    const char* name;
    const char* format;
    const char* default_name;
    std::optional<std::string> chosen;  // none: cancelled
    // The name offered to the dialog. A blank default becomes "brevane-history", and the format's
    // extension is added unless the name already ends in it in any case: "Report.JSON" stays,
    // while "history.csv" exported as json becomes "history.csv.json".
    std::string proposed;
    // The chosen path follows a looser rule: any extension the user typed is kept, so "notes.txt"
    // stays, and one is added just when there is none. ".hidden" counts as having none and becomes
    // ".hidden.json".
    std::string saved;  // below dir(); empty: nothing saved
    std::string label;
  } cases[] = {
      {"capitals and blanks", " CSV ", "", "out.csv", "brevane-history.csv", "out.csv", "CSV"},
      {"blank name", "json", "   ", "typed", "brevane-history.json", "typed.json", "JSON"},
      {"own extension kept", "json", "Report.JSON", "notes.txt", "Report.JSON", "notes.txt",
       "JSON"},
      {"other extension", "json", "history.csv", ".hidden", "history.csv.json", ".hidden.json",
       "JSON"},
      {"xml", "xml", "h", "h.xml", "h.xml", "h.xml", "XML"},
      {"cancelled", "xml", "h", std::nullopt, "h.xml", "", "XML"},
  };
  for (const auto& c : cases) {
    ScriptedDialog answer;
    answer.expect = DialogKind::kSaveFile;
    if (c.chosen) answer.path = dir() / *c.chosen;
    platform_.push_dialogs({answer});
    // The carriage return and the UTF-8 bytes must reach the file unchanged, so the export may not
    // convert line ends or text. The case name makes each file's content its own.
    const std::string contents = std::string("a,b\r\n\xc3\xa9,") + c.name + "\n";
    const Answer a =
        call("save_history_export",
             {{"defaultFileName", c.default_name}, {"format", c.format}, {"contents", contents}});
    ASSERT_TRUE(a.has_value()) << c.name << ": " << a.error();
    // The newest platform event is the dialog just shown, and it records what the command asked
    // for.
    const Json event = platform_.events().back();
    EXPECT_EQ(event["default_name"], c.proposed) << c.name;
    EXPECT_EQ(event["filter"], (Json{{"label", c.label},
                                     {"extensions",
                                      {c.label == "CSV"   ? "csv"
                                       : c.label == "XML" ? "xml"
                                                          : "json"}}}))
        << c.name;
    EXPECT_EQ(event["folder"], nullptr);
    if (c.saved.empty()) {
      // Cancelling is a success with a null answer and not an error, so the page can tell it from
      // a failed save.
      EXPECT_EQ(*a, "null") << c.name;
      continue;
    }
    // A successful save answers the final path, including an extension added after the dialog
    // closed.
    EXPECT_EQ(Json::parse(*a), (dir() / c.saved).string()) << c.name;
    EXPECT_EQ(file(dir() / c.saved), contents) << c.name;
  }
  // The chosen "h.xml" already had its extension, so no second one may be added.
  EXPECT_FALSE(fs::exists(dir() / "h.xml.xml"));

  // No dialog for a bad format; empty contents write an empty file; a dialog failure.
  const std::size_t events = platform_.events().size();
  EXPECT_EQ(
      call("save_history_export", {{"defaultFileName", "x"}, {"format", "txt"}, {"contents", ""}})
          .error(),
      "Export format must be json, xml, or csv.");
  // The event count has not moved, so the format was refused before any dialog opened.
  EXPECT_EQ(platform_.events().size(), events);
  platform_.push_dialogs({{DialogKind::kSaveFile, dir() / "empty.csv", std::nullopt}});
  EXPECT_TRUE(
      call("save_history_export", {{"defaultFileName", ""}, {"format", "csv"}, {"contents", ""}})
          .has_value());
  // Empty contents are a valid export and still make a file.
  EXPECT_EQ(file(dir() / "empty.csv"), "");
  platform_.push_dialogs({{DialogKind::kSaveFile, std::nullopt, "no display"}});
  EXPECT_EQ(
      call("save_history_export", {{"defaultFileName", ""}, {"format", "csv"}, {"contents", ""}})
          .error(),
      "Unable to open export save dialog: no display");
  platform_.push_dialogs({{DialogKind::kSaveFile, dir() / "missing" / "x.csv", std::nullopt}});
  // The export does not create the missing folder; the save fails and the message ends with the
  // system's reason.
  EXPECT_EQ(
      call("save_history_export", {{"defaultFileName", ""}, {"format", "csv"}, {"contents", "1"}})
          .error(),
      "Unable to save history export: No such file or directory");
}

}  // namespace
}  // namespace brevane::app
