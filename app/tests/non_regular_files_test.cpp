// Every reader of a store, a folder's files or a settings file meets a FIFO, a device, or a link
// to one where it expects a file: it answers at once and names what it refused, and nothing
// behind it waits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "command_contract/dispatcher.h"
#include "command_contract/task_pool.h"
#include "dispatch_call.h"
#include "shell/headless_platform.h"
#include "unbroadcast_fixture.h"
#include "wallet_app/store_files.h"

namespace brevane::app {
namespace {

namespace fs = std::filesystem;
using testing::Json;

// Long enough for a loaded two-core machine; a reader that opens a FIFO blocks for ever.
constexpr auto kAnswerBound = std::chrono::seconds(30);

enum class Special { kFifo, kLinkToDevZero };

class NonRegularFiles : public testing::UnbroadcastFixture {
 protected:
  void SetUp() override {
    UnbroadcastFixture::SetUp();
    register_all_commands(registry_);
  }

  static void make(const fs::path& path, Special kind) {
    fs::create_directories(path.parent_path());
    if (kind == Special::kFifo) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
    } else {
      fs::create_symlink("/dev/zero", path);
    }
  }

  // The command's answer; fails the test when it does not come within kAnswerBound, and then
  // lets a reader stuck on one of the FIFOs go, so that the test itself still ends.
  Answer call(std::string name, Json args, const std::vector<fs::path>& fifos) {
    auto answer = std::async(std::launch::async, [&, name, args]() mutable {
      return dispatch_and_wait(dispatcher_, name, std::move(args));
    });
    if (answer.wait_for(kAnswerBound) == std::future_status::timeout) {
      ADD_FAILURE() << name << " did not answer";
      while (answer.wait_for(std::chrono::milliseconds(50)) == std::future_status::timeout) {
        for (const auto& fifo : fifos) {
          const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
          if (fd >= 0) ::close(fd);
        }
      }
    }
    return answer.get();
  }

  HeadlessPlatform platform_;
  CommandRegistry registry_;
  TaskPool pool_;
  Dispatcher dispatcher_{state_, platform_, registry_, pool_};
};

std::string refusal(const fs::path& path) {
  return path.string() + " is not a regular file";
}

TEST_F(NonRegularFiles, EveryReaderRefusesThemByNameAndAnswersAtOnce) {
  const fs::path history = *transaction_history_dir(state_);
  const fs::path nfts = *nft_cache_dir(state_);
  const fs::path settings = dir() / "settings.ini";
  const fs::path offer = folder() / "offer.json";
  struct Case {
    const char* what;
    fs::path path;  // made as the special file
    Special kind;
    const char* command;
    Json args;
    // The answer's check; by default a failure that ends with the refusal of `path`.
    std::function<void(const Answer&, const fs::path&)> check;
  };
  const auto refused = [](const Answer& a, const fs::path& path) {
    ASSERT_FALSE(a.has_value()) << *a;
    EXPECT_TRUE(a.error().ends_with(refusal(path))) << a.error();
  };
  const auto batch_refused = [](const Answer& a, const fs::path& path) {
    ASSERT_TRUE(a.has_value()) << a.error();
    const Json items = Json::parse(*a);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0],
              Json({{"error", "Unable to read local transaction record: " + refusal(path)}}));
    EXPECT_EQ(items[1], Json({{"text", "{}"}}));
  };
  const auto listed_unreadable = [](const Answer& a, const fs::path& path) {
    ASSERT_TRUE(a.has_value()) << a.error();
    const Json rows = Json::parse(*a);
    ASSERT_EQ(rows.size(), 1u) << *a;
    EXPECT_EQ(rows[0]["file_name"], path.filename().string());
    EXPECT_EQ(rows[0]["status"], "unreadable");
    EXPECT_EQ(rows[0]["status_message"],
              "Unable to read unbroadcast transaction: " + refusal(path));
  };
  const Json two_records = {{"fileNames", {"00000001.json", "00000002.json"}}};
  const std::vector<Case> cases = {
      {"a FIFO among the saved transactions is listed as unreadable", offer, Special::kFifo,
       "list_unbroadcast_transactions", Json::object(), listed_unreadable},
      {"a link to a device among the saved transactions is listed as unreadable", offer,
       Special::kLinkToDevZero, "list_unbroadcast_transactions", Json::object(), listed_unreadable},
      {"a saved transaction that is a FIFO",
       offer,
       Special::kFifo,
       "load_unbroadcast_transaction",
       {{"fileName", "offer.json"}},
       refused},
      {"a record that is a FIFO, in a batch", history / "00000001.json", Special::kFifo,
       "read_local_transaction_records", two_records, batch_refused},
      {"a record that links to /dev/zero, in a batch", history / "00000001.json",
       Special::kLinkToDevZero, "read_local_transaction_records", two_records, batch_refused},
      {"a record that is a FIFO",
       history / "00000001.json",
       Special::kFifo,
       "read_local_transaction_record",
       {{"fileName", "00000001.json"}},
       refused},
      {"an index that is a FIFO", history / "index.json", Special::kFifo,
       "read_local_transaction_index", Json::object(), refused},
      {"a transaction cache that links to /dev/zero", *transaction_cache_path(state_),
       Special::kLinkToDevZero, "read_local_transaction_cache", Json::object(), refused},
      {"an address book that is a FIFO", *address_book_file_path(state_), Special::kFifo,
       "read_address_book", Json::object(), refused},
      {"storage labels that link to /dev/zero", *storage_labels_path(state_),
       Special::kLinkToDevZero, "read_storage_labels", Json::object(), refused},
      {"an NFT cache record that is a FIFO",
       nfts / "art_1" / "record.json",
       Special::kFifo,
       "read_nft_cache",
       {{"nftName", "art"}, {"series", 1u}},
       refused},
      {"a settings file that is a FIFO, for the settings view", settings, Special::kFifo,
       "read_gui_settings", Json::object(), refused},
      {"a settings file that is a FIFO, for the node list", settings, Special::kFifo,
       "list_broadcast_nodes", Json::object(), refused},
      {"a wallet file that links to /dev/zero",
       dir() / "zero.wallet",
       Special::kLinkToDevZero,
       "load_wallet",
       {{"walletPath", (dir() / "zero.wallet").string()}, {"walletKey", "k"}},
       // The loader answers its own fixed text for any file it cannot read.
       [](const Answer& a, const fs::path&) {
         EXPECT_EQ(a, Answer(std::unexpected("Wallet loading failed: Wallet path did not exist")));
       }},
  };
  const std::string settings_text = read(settings);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove(c.path, ec);
    make(c.path, c.kind);
    const Answer answer = call(c.command, c.args, {c.path});
    (c.check ? c.check : refused)(answer, c.path);
    fs::remove(c.path);
    if (c.path == settings) write(settings, settings_text);
  }

  // With a FIFO record in the folder, history writes behind a batch still go through.
  make(history / "00000003.json", Special::kFifo);
  EXPECT_TRUE(call("read_local_transaction_records", {{"fileNames", {"00000003.json"}}},
                   {history / "00000003.json"}));
  EXPECT_EQ(call("write_local_transaction_record",
                 {{"fileName", "00000004.json"}, {"recordJson", "{}"}}, {}),
            Answer("null"));
}

}  // namespace
}  // namespace brevane::app
