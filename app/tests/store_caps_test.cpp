// The history folder's bounds and its index stamp, seen through the store commands: a record is
// read up to its cap and refused one byte past it, and the stamp moves with every write of the
// index even where the file system's record of the file does not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "store_fixture.h"
#include "wallet_app/history_index.h"
#include "wallet_app/local_stores.h"

namespace {

// A file's record as stat gives it, held fixed for one path while a test asks: a file system
// whose inode numbers come back and whose clock is coarse can show a replaced file exactly as
// the one before. Every other call is the system's own.
struct FrozenStat {
  std::string path;
  struct stat record {};
};
std::atomic<const FrozenStat*> frozen_stat{nullptr};

}  // namespace

// Takes the place of the C library's stat for this test program (the stores call it through
// the same name), answering the frozen record for the frozen path.
extern "C" int stat(const char* __restrict path, struct stat* __restrict record) noexcept {
  if (const FrozenStat* frozen = frozen_stat.load(); frozen != nullptr && frozen->path == path) {
    *record = frozen->record;
    return 0;
  }
  return ::fstatat(AT_FDCWD, path, record, 0);
}

namespace brevane::app {
namespace {

namespace fs = std::filesystem;
using testing::kPrefixA;
using Json = nlohmann::ordered_json;

class StoreCaps : public testing::StoreTest {
 protected:
  ~StoreCaps() override { frozen_stat = nullptr; }

  fs::path history() const { return wallets() / (std::string(kPrefixA) + ".address_transactions"); }
  std::string stamp() {
    const Answer a = call("read_local_transaction_index_stamp");
    EXPECT_TRUE(a.has_value()) << a.error();
    return a ? Json::parse(*a).get<std::string>() : std::string();
  }
};

// A record is read whole up to 4 MiB and refused one byte past it, alone and in a batch.
TEST_F(StoreCaps, AHistoryRecordIsReadUpToFourMebibytes) {
  constexpr std::size_t kCap = std::size_t{4} << 20;
  activate_a();
  // A record is JSON: one text as long as the cap allows.
  const auto record_of_size = [](std::size_t size) {
    return '"' + std::string(size - 2, 'a') + '"';
  };
  put(history() / "00000001.json", record_of_size(kCap));
  put(history() / "00000002.json", record_of_size(kCap + 1));
  const std::string too_large =
      "Unable to read local transaction record: File too large (more than 4194304 bytes)";

  const std::string at_cap = read("read_local_transaction_record", {{"fileName", "00000001.json"}});
  EXPECT_EQ(at_cap.size(), kCap);
  EXPECT_EQ(at_cap, record_of_size(kCap));
  EXPECT_EQ(read("read_local_transaction_record", {{"fileName", "00000002.json"}}),
            "error: " + too_large);

  const Answer batch =
      call("read_local_transaction_records", {{"fileNames", {"00000001.json", "00000002.json"}}});
  ASSERT_TRUE(batch.has_value()) << batch.error();
  const Json items = Json::parse(*batch);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].value("text", "").size(), kCap);
  EXPECT_EQ(items[1], Json({{"error", too_large}}));
}

// No write leaves an index its readers refuse: the page's write of the index and the sync's
// append are refused, with the sizes, when the stored text would pass the index's read cap, and
// change nothing (no record, the same file and stamp, and History answers from what is on
// disk). A text of exactly the cap is written and read.
TEST_F(StoreCaps, AnIndexWritePastTheReadCapIsRefusedAndChangesNothing) {
  constexpr std::size_t kCap = kMaxTransactionIndexBytes;
  activate_a();
  const fs::path index = history() / "index.json";
  // An index in the shape the sync writes, padded by a kept time and by its txid, which it
  // names four times: no text of it is longer than an index's texts may be.
  const auto index_of = [](std::size_t pad) {
    constexpr std::size_t kTimeRoom = std::size_t{8} << 20;
    const std::size_t in_txid = pad > kTimeRoom ? (pad - kTimeRoom + 3) / 4 : 0;
    const std::string a = "a" + std::string(in_txid, 'x');
    std::string text = R"({"next_id":2,"ordered_txids":[")" + a + R"("],"txid_to_file":{")" + a +
                       R"(":"00000001.json"},"txid_to_type":{")" + a +
                       R"(":2},"type_to_txids":{"2":[")" + a +
                       R"("]},"address_history_last_checked_at":")";
    text.append(pad - 4 * in_txid, 'x');
    text += R"(","address_history_synced_at":"T1","updated_at":"T1"})";
    return text;
  };
  const auto write = [&](std::size_t pad) {
    return call("write_local_transaction_index", {{"indexJson", index_of(pad)}});
  };
  const auto append = [&] {
    return call("append_local_transaction_history", {{"txids", {"b"}},
                                                     {"kinds", {"2"}},
                                                     {"recordJsons", {R"({"txid":"b"})"}},
                                                     {"syncedAt", "T2"}});
  };
  const auto total = [&] {
    const Answer a = call("read_local_transaction_history_page",
                          {{"page", 1U}, {"pageSize", 10U}, {"search", ""}});
    return a ? Json::parse(*a).at("total").get<int>() : -1;
  };
  const auto refusal = [&](std::size_t size) {
    return "Unable to write local transaction index: the index would be " + std::to_string(size) +
           " bytes, more than its cap of " + std::to_string(kCap) + " bytes; nothing was written.";
  };

  // What the stored text of the unpadded index is, and what the append adds to it.
  ASSERT_EQ(write(0), Answer("null"));
  const std::size_t unpadded = fs::file_size(index);
  ASSERT_TRUE(append().has_value());
  const std::size_t added = fs::file_size(index) - unpadded;
  fs::remove(history() / "00000002.json");

  ASSERT_EQ(write(kCap - unpadded), Answer("null"));
  ASSERT_EQ(fs::file_size(index), kCap);
  EXPECT_EQ(total(), 1);
  const std::string kept = file(index);
  const std::string kept_stamp = stamp();

  const auto outcome = [](const Answer& a) { return a ? "answered " + *a : a.error(); };
  EXPECT_EQ(outcome(write(kCap - unpadded + 1)), refusal(kCap + 1));
  EXPECT_EQ(outcome(append()), refusal(kCap + added));
  EXPECT_FALSE(fs::exists(history() / "00000002.json"));
  EXPECT_EQ(stamp(), kept_stamp);
  EXPECT_EQ(total(), 1);
  EXPECT_TRUE(file(index) == kept);
}

// No write leaves a record its readers refuse: a record whose stored text would pass the
// record read cap is refused by name, with the sizes, and nothing of its call is written (the
// batch's other records, the append's records and index, the index kept for History, its
// `next_id`). A record of exactly the cap is written and read.
TEST_F(StoreCaps, ARecordWritePastTheReadCapIsRefusedAndChangesNothing) {
  constexpr std::size_t kCap = kMaxTransactionRecordBytes;
  activate_a();
  // A JSON string is stored as it is sent: two quotes around its letters.
  const auto record_of = [](std::size_t size) { return '"' + std::string(size - 2, 'r') + '"'; };
  const auto refusal = [&](const std::string& record) {
    return "Unable to write local transaction record " + record + ": the record would be " +
           std::to_string(kCap + 1) + " bytes, more than its cap of " + std::to_string(kCap) +
           " bytes; nothing was written.";
  };
  const auto outcome = [](const Answer& a) { return a ? "answered " + *a : a.error(); };
  const auto exists = [&](const char* name) { return fs::exists(history() / name); };

  ASSERT_EQ(call("write_local_transaction_record",
                 {{"fileName", "00000009.json"}, {"recordJson", record_of(kCap)}}),
            Answer("null"));
  EXPECT_EQ(fs::file_size(history() / "00000009.json"), kCap);
  EXPECT_EQ(read("read_local_transaction_record", {{"fileName", "00000009.json"}}).size(), kCap);
  EXPECT_EQ(outcome(call("write_local_transaction_record",
                         {{"fileName", "00000008.json"}, {"recordJson", record_of(kCap + 1)}})),
            refusal("00000008.json"));
  EXPECT_FALSE(exists("00000008.json"));
  EXPECT_EQ(outcome(call("write_local_transaction_records",
                         {{"fileNames", {"00000006.json", "00000007.json"}},
                          {"recordJsons", {"{}", record_of(kCap + 1)}}})),
            refusal("00000007.json"));
  EXPECT_FALSE(exists("00000006.json"));
  EXPECT_FALSE(exists("00000007.json"));

  // The append, over an index in the sync's shape that History has read.
  ASSERT_EQ(call("write_local_transaction_index",
                 {{"indexJson",
                   R"({"next_id":2,"ordered_txids":["a"],"txid_to_file":{"a":"00000001.json"},)"
                   R"("txid_to_type":{"a":2},"type_to_txids":{"2":["a"]}})"}}),
            Answer("null"));
  ASSERT_TRUE(
      call("read_local_transaction_history_page", {{"page", 1U}, {"pageSize", 10U}, {"search", ""}})
          .has_value());
  const std::shared_ptr<const HistoryIndexMemo> memo = state_.history_index_memo;
  ASSERT_NE(memo, nullptr);
  const std::string kept = file(history() / "index.json");
  const std::string kept_stamp = stamp();
  const auto append = [&](const std::string& last) {
    return call("append_local_transaction_history", {{"txids", {"b", "c"}},
                                                     {"kinds", {"2", "2"}},
                                                     {"recordJsons", {"{}", last}},
                                                     {"syncedAt", "T2"}});
  };
  EXPECT_EQ(outcome(append(record_of(kCap + 1))), refusal("of transaction c"));
  EXPECT_FALSE(exists("00000002.json"));
  EXPECT_FALSE(exists("00000003.json"));
  EXPECT_TRUE(file(history() / "index.json") == kept);
  EXPECT_EQ(stamp(), kept_stamp);
  EXPECT_EQ(state_.history_index_memo, memo);
  const Answer fits = append(record_of(kCap));
  ASSERT_TRUE(fits.has_value()) << fits.error();
  EXPECT_EQ(Json::parse(*fits).at("files"), Json::parse(R"(["00000002.json","00000003.json"])"));
  EXPECT_EQ(fs::file_size(history() / "00000003.json"), kCap);
}

// A write of the index moves its stamp also when the file's record after it reads exactly as
// before (same inode, size and times): the stamp cannot rest on that record alone, or a page
// would be answered from the index parsed before the write.
TEST_F(StoreCaps, TheIndexStampMovesWithAWriteTheFileRecordDoesNotShow) {
  activate_a();
  // Two indexes of the same length, so that even the size stays.
  const auto index_of = [](const char* txid) {
    return Json{{"next_id", 1},
                {"ordered_txids", Json::array({txid})},
                {"txid_to_file", {{txid, "00000001.json"}}},
                {"txid_to_type", {{txid, 2}}},
                {"updated_at", "2026-01-02T03:04:05.678Z"}}
        .dump();
  };
  const auto page = [&](const Json& stamp) {
    return call("read_local_transaction_history_page",
                {{"page", 1u}, {"pageSize", 10u}, {"search", ""}, {"stamp", stamp}});
  };
  const auto rows = [&] {
    const Answer a = page(nullptr);
    if (!a) return "error: " + a.error();
    const Json answer = Json::parse(*a);
    std::string txids;
    for (const auto& row : answer.at("rows")) txids += row.at("txid").get<std::string>();
    return txids;
  };
  ASSERT_EQ(call("write_local_transaction_index", {{"indexJson", index_of("x1")}}), Answer("null"));
  const fs::path index = history() / "index.json";
  FrozenStat frozen{index.string()};
  ASSERT_EQ(::fstatat(AT_FDCWD, frozen.path.c_str(), &frozen.record, 0), 0);
  frozen_stat = &frozen;
  const std::string before = stamp();
  EXPECT_EQ(stamp(), before);
  EXPECT_EQ(rows(), "x1");

  ASSERT_EQ(call("write_local_transaction_index", {{"indexJson", index_of("x2")}}), Answer("null"));
  struct stat now {};
  ASSERT_EQ(::fstatat(AT_FDCWD, frozen.path.c_str(), &now, 0), 0);
  ASSERT_EQ(now.st_size, frozen.record.st_size);
  struct stat seen {};
  ASSERT_EQ(::stat(frozen.path.c_str(), &seen), 0);
  ASSERT_EQ(seen.st_ino, frozen.record.st_ino) << "the record is not held fixed";

  const std::string after = stamp();
  EXPECT_NE(after, before);
  EXPECT_EQ(stamp(), after);
  EXPECT_EQ(rows(), "x2");
  const Answer asked = page(before);
  ASSERT_TRUE(asked.has_value()) << asked.error();
  EXPECT_FALSE(Json::parse(*asked).contains("unchanged")) << *asked;
  frozen_stat = nullptr;
}

}  // namespace
}  // namespace brevane::app
