// A first sync killed at any moment loses no page it was told was stored: the next start shows
// every record of every answered append, while the index file is written only now and then.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "quiet_fork.h"
#include "store_fixture.h"
#include "wallet_app/history_index.h"
#include "wallet_app/local_stores.h"

namespace brevane::app {
namespace {

namespace fs = std::filesystem;
using testing::kPrefixA;

constexpr std::size_t kPage = 25;

std::string txid_of(std::size_t n) {
  const std::string digits = std::to_string(n);
  return std::string(64 - digits.size(), 'c') + digits;
}

class HistoryJournal : public testing::StoreTest {
 protected:
  HistoryJournal() { activate_a(); }
  fs::path history() const { return wallets() / (std::string(kPrefixA) + ".address_transactions"); }

  // Appends pages from txid `first` on in a child process, telling the pipe the count of each
  // answered append, until it is killed.
  pid_t start_sync(std::size_t first, int report) {
    const pid_t child = brevane::testing::fork_with_other_threads_asleep();
    if (child != 0) return child;
    for (std::size_t n = first;; n += kPage) {
      std::vector<std::string> txids, kinds, records;
      for (std::size_t i = 0; i < kPage; ++i) {
        txids.push_back(txid_of(n + i));
        kinds.emplace_back("2");
        records.push_back(R"({"txid":")" + txids.back() + R"("})");
      }
      const auto stored =
          append_transaction_history(state_, txids, kinds, records, "T", std::nullopt);
      if (!stored || stored->text.find("\"files\"") == std::string::npos) ::_exit(3);
      const std::size_t through = n + kPage;
      if (::write(report, &through, sizeof through) != sizeof through) ::_exit(4);
    }
  }

  // The txids the store shows now, read as a new start reads it.
  std::set<std::string> shown() {
    {
      std::lock_guard hold(state_.history_index_memo_lock);
      state_.history_index_memo.reset();
    }
    const std::string text = read("read_local_transaction_index");
    std::set<std::string> out;
    const Json index = Json::parse(text);
    for (const auto& txid : index.at("ordered_txids")) {
      out.insert(txid.get<std::string>());
    }
    return out;
  }
};

TEST_F(HistoryJournal, AKilledFirstSyncKeepsEveryAnsweredPage) {
  std::size_t first = 1;
  std::vector<std::pair<std::size_t, std::size_t>> answered;  // the txids of answered appends
  // Killed after a few pages, then after more: at whatever step of an append it then is.
  for (const std::size_t pages : {1, 2, 3, 7, 12, 30}) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = start_sync(first, report[1]);
    ASSERT_GT(child, 0);
    ::close(report[1]);
    std::size_t through = 0;
    for (std::size_t i = 0; i < pages; ++i) {
      ASSERT_EQ(::read(report[0], &through, sizeof through), static_cast<ssize_t>(sizeof through));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(report[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the sync stopped by itself: " << status;
    answered.emplace_back(first, through);

    const std::set<std::string> now = shown();
    for (const auto& [from, to] : answered) {
      for (std::size_t n = from; n < to; ++n) {
        ASSERT_TRUE(now.contains(txid_of(n))) << "txid " << n << " of " << from << " to " << to;
      }
    }
    // The next start goes on past what the killed one may have stored after its last answer.
    first = through + 100 * kPage;
  }
  // The index file itself keeps its form: with the journal taken in and written whole, it reads
  // as the same index.
  const std::string merged = read("read_local_transaction_index");
  ASSERT_EQ(call("write_local_transaction_index", {{"indexJson", Json::parse(merged).dump()}}),
            Answer("null"));
  EXPECT_FALSE(fs::exists(history() / "index.journal"));
  EXPECT_EQ(file(history() / "index.json"), merged);
}

}  // namespace
}  // namespace brevane::app
