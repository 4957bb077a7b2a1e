// The History view's store commands: one page of the index with its records, the batched record
// write and the sync's times beside the index.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "store_fixture.h"
#include "wallet_app/local_stores.h"

namespace brevane::app {
namespace {

namespace fs = std::filesystem;
using testing::kPrefixA;
using Json = nlohmann::ordered_json;

class HistoryPage : public testing::StoreTest {
 protected:
  fs::path history() const { return wallets() / (std::string(kPrefixA) + ".address_transactions"); }

  // The page's answer, parsed; an object with "error" on a failure.
  Json page(std::uint32_t number, std::uint32_t size, const std::string& search,
            const Json& stamp = nullptr) {
    const Answer a =
        call("read_local_transaction_history_page",
             {{"page", number}, {"pageSize", size}, {"search", search}, {"stamp", stamp}});
    return a ? Json::parse(*a) : Json{{"error", a.error()}};
  }
  static std::vector<std::string> txids(const Json& answer) {
    std::vector<std::string> out;
    for (const auto& row : answer.at("rows")) out.push_back(row.at("txid"));
    return out;
  }

  // x1 to x5 in store order (x2 listed twice, an empty entry); x1 to x4 have record files, of
  // which 00000004.json is never written; x5 has neither a file nor a kind.
  void write_store() {
    const Json index{{"next_id", 5},
                     {"ordered_txids", {"x1", "x2", "", "x3", "x2", "x4", "x5"}},
                     {"txid_to_file",
                      {{"x1", "00000001.json"},
                       {"x2", "00000002.json"},
                       {"x3", "00000003.json"},
                       {"x4", "00000004.json"}}},
                     {"txid_to_type", {{"x1", 2}, {"x2", 8}, {"x3", "12"}, {"x4", 106}}},
                     {"updated_at", "2026-01-02T03:04:05.678Z"}};
    ASSERT_EQ(call("write_local_transaction_index", {{"indexJson", index.dump()}}), Answer("null"));
    for (const char* name : {"00000001.json", "00000002.json", "00000003.json"}) {
      ASSERT_EQ(call("write_local_transaction_record",
                     {{"fileName", name}, {"recordJson", Json{{"name", name}}.dump()}}),
                Answer("null"));
    }
  }
};

TEST_F(HistoryPage, PagesNewestFirstWithTheRecordsOfTheVisibleRows) {
  EXPECT_EQ(page(1, 100, "").at("error"), "No wallet is loaded.");
  activate_a();
  const Json empty = page(1, 100, "");
  EXPECT_EQ(empty.at("total"), 0);
  EXPECT_EQ(empty.at("pages"), 1);
  EXPECT_EQ(empty.at("rows"), Json::array());
  write_store();

  const Json newest = page(1, 2, "");
  EXPECT_EQ(newest.at("total"), 5);
  EXPECT_EQ(newest.at("matched"), 5);
  EXPECT_EQ(newest.at("pages"), 3);
  EXPECT_EQ(newest.at("updated_at"), "2026-01-02T03:04:05.678Z");
  // x4's file is absent, so it reads as "{}"; x5 names no file and so has no record.
  EXPECT_EQ(newest.at("rows"), Json::parse(R"([
    {"txid":"x4","file":"00000004.json","kind":106,"record":{"text":"{}"}},
    {"txid":"x5","file":"","kind":0}])"));
  const Json middle = page(2, 2, "");
  EXPECT_EQ(txids(middle), (std::vector<std::string>{"x2", "x3"}));
  EXPECT_EQ(middle.at("rows")[0].at("record").at("text"), "{\n  \"name\": \"00000002.json\"\n}");
  // Page 0 is the first page; a page past the last is the last.
  EXPECT_EQ(txids(page(0, 2, "")), (std::vector<std::string>{"x4", "x5"}));
  const Json past = page(9, 2, "");
  EXPECT_EQ(past.at("page"), 3);
  EXPECT_EQ(txids(past), std::vector<std::string>{"x1"});

  put(history() / "00000001.json", "\"\xff\"");
  const Json unread{{"error", "Local transaction record is not valid UTF-8."}};
  EXPECT_EQ(page(3, 2, "").at("rows")[0].at("record"), unread);
  for (const std::uint32_t size : {0u, 501u}) {
    EXPECT_EQ(page(1, size, "").at("error"), "History page size must be from 1 to 500.");
  }
  put(history() / "index.json", "{\"ordered_txids\": [");
  EXPECT_TRUE(page(1, 2, "").at("error").get<std::string>().starts_with(
      "Local transaction index is not valid JSON: "));
  put(history() / "index.json", "[1, 2]");
  EXPECT_EQ(page(1, 2, "").at("total"), 0);
}

// The search finds what the page's own search of txids and kinds finds.
TEST_F(HistoryPage, SearchesTxidsAndTheLabelsOfTheirKinds) {
  activate_a();
  write_store();
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"  LOAN_payment ", {"x2"}},
      {"Contract Payment", {"x2"}},
      {"transfer-out", {"x1"}},
      {"transfer\u00a0in", {"x1"}},
      {"vanity address", {"x3"}},
      {"storage u128", {"x4"}},
      {"genesis", {"x5"}},
      {"x3", {"x3"}},
      // The digit is in a txid and in the labels of kinds 2, 12 and 106.
      {"2", {"x1", "x2", "x3", "x4"}},
      {"no such thing", {}},
  };
  for (const auto& [term, expected] : cases) {
    const Json answer = page(1, 100, term);
    EXPECT_EQ(txids(answer), expected) << term;
    EXPECT_EQ(answer.at("matched"), expected.size()) << term;
    EXPECT_EQ(answer.at("total"), 5) << term;
  }
}

// A page asked with the stamp it was answered with is "unchanged" until the index is written or
// changed on disk; record writes and the sync's times leave the index and its stamp alone.
TEST_F(HistoryPage, AnswersUnchangedWhileTheIndexStays) {
  activate_a();
  write_store();
  const Json first = page(1, 2, "");
  const Json stamp = first.at("stamp");
  const Json unchanged{{"stamp", stamp}, {"unchanged", true}};
  EXPECT_EQ(page(1, 2, "", stamp), unchanged);
  EXPECT_EQ(page(1, 2, "", "some other stamp"), first);
  ASSERT_EQ(
      call("write_local_transaction_record", {{"fileName", "00000004.json"}, {"recordJson", "{}"}}),
      Answer("null"));
  ASSERT_EQ(call("write_local_transaction_sync_times",
                 {{"syncTimesJson", R"({"address_history_last_checked_at":"t"})"}}),
            Answer("null"));
  EXPECT_EQ(page(1, 2, "", stamp), unchanged);
  EXPECT_EQ(file(history() / kSyncTimesFile), "{\n  \"address_history_last_checked_at\": \"t\"\n}");

  // Changed in place on disk: the kept index is not used for the new text.
  { std::ofstream(history() / "index.json", std::ios::trunc) << R"({"ordered_txids":["y1"]})"; }
  const Json moved = page(1, 2, "", stamp);
  EXPECT_NE(moved.at("stamp"), stamp);
  EXPECT_EQ(txids(moved), std::vector<std::string>{"y1"});
  write_store();
  EXPECT_EQ(page(1, 2, "", moved.at("stamp")).at("total"), 5);
  EXPECT_TRUE(call("write_local_transaction_sync_times", {{"syncTimesJson", "{"}})
                  .error()
                  .starts_with("Transaction sync times must be valid JSON: "));
}

TEST_F(HistoryPage, ABatchOfRecordWritesStoresWhatEachWriteStores) {
  const auto write = [&](std::vector<std::string> names, std::vector<std::string> texts) {
    return call("write_local_transaction_records", {{"fileNames", names}, {"recordJsons", texts}});
  };
  EXPECT_EQ(write({"bad"}, {"{"}).error(), "No wallet is loaded.");
  activate_a();
  EXPECT_EQ(write({"00000001.json"}, {}).error(), "Every transaction record needs one file name.");
  EXPECT_EQ(
      write(std::vector<std::string>(501, "00000001.json"), std::vector<std::string>(501, "1"))
          .error(),
      "At most 500 transaction records can be written at once.");
  // A bad name anywhere writes nothing.
  EXPECT_EQ(write({"00000001.json", "0000000x.json"}, {"1", "2"}).error(),
            "Transaction record filename must start with 8 digits.");
  EXPECT_FALSE(fs::exists(history() / "00000001.json"));
  ASSERT_EQ(write({" 00000001.json ", "00000002.json"}, {R"({"b":1,"a":[]})", "[1]"}),
            Answer("null"));
  EXPECT_EQ(file(history() / "00000001.json"), "{\n  \"b\": 1,\n  \"a\": []\n}");
  EXPECT_EQ(read("read_local_transaction_record", {{"fileName", "00000002.json"}}), "[\n  1\n]");
  // Invalid JSON stops the batch at that record; the ones before it are written.
  const Answer stopped =
      write({"00000003.json", "00000004.json", "00000005.json"}, {"3", "{", "5"});
  EXPECT_TRUE(stopped.error().starts_with("Transaction record must be valid JSON: "));
  EXPECT_TRUE(fs::exists(history() / "00000003.json"));
  EXPECT_FALSE(fs::exists(history() / "00000004.json"));
  EXPECT_FALSE(fs::exists(history() / "00000005.json"));
  EXPECT_EQ(write({}, {}), Answer("null"));
}

}  // namespace
}  // namespace brevane::app
