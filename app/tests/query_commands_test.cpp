// The node query commands through the dispatcher, against the loopback test node serving the
// chain scenario. The scheduler runs on a clock of the test's own, so its spacing shows which
// lane a request took (50 ms after the previous request on the foreground lane, 2 s on the
// background lane) without the test waiting for it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "builder_fixture.h"
#include "chain_scenario.h"
#include "command_contract/dispatcher.h"
#include "command_contract/task_pool.h"
#include "commands/commands_balance_registration.h"
#include "common/hex.h"
#include "common/little_endian.h"
#include "crypto/skein256.h"
#include "dispatch_call.h"
#include "scheduler_clock.h"
#include "settings_env_fixture.h"
#include "shell/headless_platform.h"
#include "test_node.h"
#include "wallet_app/wallet_state.h"
#include "wallets/signature.h"
#include "wallets/wallet_bytes.h"

namespace brevane::app {
namespace {

using Json = nlohmann::ordered_json;
using std::chrono::milliseconds;
using testing::ChainScenario;
using testing::kChainCounterparty;
using testing::NodeScript;
using testing::TestNode;

// The two addresses share their digits and differ in the suffix. In the 22-byte form the last byte
// carries the network, 2 for .bvtc and 1 for .bvc, which the registration test reads back.
constexpr const char* kOwn = "0123456789abcdef0123456789abcdef01234567.bvtc";
constexpr const char* kOwnMainnet = "0123456789abcdef0123456789abcdef01234567.bvc";

using testing::bytes_of;

// Gives the 22-byte form that request payloads carry. A text that does not parse has no value to
// take, so this is for the fixed, well-formed addresses of the tests.
core::Bytes address_bytes(std::string_view address) {
  return core::short_address_from_text(address).value();
}

// Joins the pieces in order, so that an expected payload reads as a list of its fields. A braced
// piece such as {2} is that one byte, while core::Bytes(32, 0xAB) in parentheses is 32 copies of a
// byte.
core::Bytes cat(std::initializer_list<core::Bytes> pieces) {
  core::Bytes out;
  for (const auto& piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

// Four bytes, lowest first: u32(100) gives 64 00 00 00 in hex. Counts, offsets and limits in the
// frames below are built with it.
core::Bytes u32(std::uint32_t value) {
  core::Bytes out;
  core::append_le(out, value);
  return out;
}

std::string upper(std::string text) {
  // The cast to unsigned char is needed because toupper is undefined for a negative char, which a
  // byte above 0x7F can be.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The failure text, or a marker that the call was answered.
std::string failure_of(const Answer& answer) {
  // Cut to 200 characters because an answer may be a long JSON list that would swamp the failure
  // output.
  return answer ? "(answered " + answer->substr(0, 200) + ")" : answer.error();
}

// Built once, on first use, and shared by the tests of this process. It is const: a test that
// needs another reply scripts it on its own node and leaves the scenario as it is.
const ChainScenario& chain() {
  static const ChainScenario scenario = testing::make_chain_scenario(kOwn);
  return scenario;
}

// Each test gets its own node, wallet state, clock and dispatcher. Calls go through the dispatcher
// and its task pool as a page's would, and the scheduler's sleeps come back to the fixture, which
// adds them up and can hold one open.
class QueryCommands : public brevane::testing::SettingsEnvTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because the settings and the wallet path below are made from
    // dir().
    SettingsEnvTest::SetUp();
    // A sleep waits while the test holds the scheduler, and is counted.
    use_test_settings_and_clock(dir(), state_, clock_, [this](RpcClock::duration d) {
      {
        // The sleep runs on the thread of the request and the test sets hold_ on its own, so both
        // flags are read and written under this mutex. held_ tells the test that the request has
        // reached its sleep, and the predicate keeps a spurious wake-up from ending the hold.
        std::unique_lock lock(hold_mutex_);
        if (hold_) {
          held_ = true;
          hold_changed_.notify_all();
          hold_changed_.wait(lock, [&] { return !hold_; });
        }
      }
      // Counted after the block has released the mutex, and for a held sleep after its release.
      // The atomic lets slept_during read the total without the mutex.
      slept_ += d.count();
    });
    register_all_commands(registry_);
    // Tests start with a testnet wallet loaded; those about a missing wallet clear it themselves.
    activate(kOwn);
    testing::serve_chain_scenario(node_, chain());
  }

  // Makes the given address the active wallet, with the test wallet's key pair unless another
  // public key is given. The texts are not checked here, so a test can load a session whose
  // address or key is unusable. A failed assertion leaves this function but not the test that
  // called it.
  void activate(const std::string& address, std::string public_key = {}) {
    const auto& keys = testing::test_wallet_keys();
    if (public_key.empty()) public_key = keys.public_key_hex;
    ASSERT_TRUE(set_active_wallet(
        state_, ActiveWallet{"own.wallet", (dir() / "own.wallet").string(),
                             core::WalletKeys{address, public_key, keys.private_key_hex},
                             std::nullopt, core::SecretString(std::string("wallet key"))}));
  }

  // The call with `broadcastNode` set to the test node unless the arguments name one.
  Answer call(const std::string& name, Json args = Json::object()) {
    // A node named by the test is kept even when it is blank, which is how the empty-node failures
    // are reached.
    if (!args.contains("broadcastNode")) args["broadcastNode"] = node_.address_text();
    // As the page's text arrives: the parser keeps non-negative numbers unsigned.
    args = Json::parse(args.dump());
    return dispatch_and_wait(dispatcher_, std::move(name), std::move(args));
  }

  // The frame of the latest connection, once the node has finished with it.
  testing::ReceivedFrame last_frame() {
    // The caller can have its answer before the node has finished recording the connection, so
    // this waits for as many finished connections as have been opened. With no connection or no
    // frame it returns an empty frame, and the caller's comparisons then report the difference.
    EXPECT_TRUE(node_.wait_for_connections(node_.connection_count()));
    const auto records = node_.connections();
    if (records.empty() || !records.back().frame) return {};
    return *records.back().frame;
  }

  // Starts a history query that stops in the scheduler's first sleep (its gap before sending)
  // and waits until it has; release_held_query() lets it go on.
  std::future<Answer> hold_history_query() {
    {
      // Set before the query starts, so its first sleep cannot slip past the hold. The caller must
      // have sent a request earlier, or the scheduler may have no gap to sleep through and nothing
      // would stop here.
      std::lock_guard lock(hold_mutex_);
      hold_ = true;
    }
    // call() blocks until the answer comes, so it needs a thread of its own while the test changes
    // the session or the node.
    auto pending = std::async(std::launch::async, [&] {
      return call("paged_address_history", {{"skip", 0}, {"limit", 100}});
    });
    std::unique_lock lock(hold_mutex_);
    // The limit is real time, unlike the scheduler's: a query that does not reach a sleep is
    // reported after ten seconds instead of blocking here for good.
    EXPECT_TRUE(hold_changed_.wait_for(lock, std::chrono::seconds(10), [&] { return held_; }));
    return pending;
  }

  void release_held_query() {
    {
      // The flag changes under the mutex so that the sleeper cannot miss the wake-up between
      // testing hold_ and starting to wait. The notification comes after the unlock, so the woken
      // thread does not run straight into a held mutex.
      std::lock_guard lock(hold_mutex_);
      hold_ = false;
    }
    hold_changed_.notify_all();
  }

  // Scheduler time slept during `run`.
  milliseconds slept_during(const std::function<void()>& run) {
    // The total is never reset, so the time is the difference of two readings. run must return
    // after its request is answered, as call() does; a sleep still going on at the second reading
    // would be left out.
    const auto before = slept_.load();
    run();
    return std::chrono::duration_cast<milliseconds>(RpcClock::duration(slept_.load() - before));
  }

  // The clock, the sleep total and the hold members are declared before state_, so they are
  // destroyed after it. The sleep function handed over in SetUp uses them through this object.
  std::atomic<RpcClock::rep> clock_{0};
  std::atomic<RpcClock::rep> slept_{0};
  std::mutex hold_mutex_;
  std::condition_variable hold_changed_;
  bool hold_ = false;
  // Set by the held sleep and not cleared again, so hold_history_query fits one use per test: a
  // second one would return without waiting for its own query.
  bool held_ = false;

  TestNode node_;
  HeadlessPlatform platform_;
  WalletState state_;
  CommandRegistry registry_;
  TaskPool pool_;
  // Declared last because it is built from the four members above and must be destroyed before
  // them.
  Dispatcher dispatcher_{state_, platform_, registry_, pool_};
};

// One successful round trip: the command and its arguments, the code and payload that must reach
// the node, the lane it must use and what must come back. FrameFailuresComeInTheFramesOrder reuses
// the rows for arguments that are known to be valid.
struct Happy {
  std::string command;
  Json args;
  std::uint8_t code;
  core::Bytes payload;
  bool background;
  std::string answer;                      // the exact answer, or empty
  std::function<void(const Json&)> check;  // or checks on it
};

std::vector<Happy> happy_rows() {
  // The checks run after this function has returned, so their bodies read chain() and the
  // constants. Using the local own or other inside one of them would leave a dangling reference.
  const ChainScenario& c = chain();
  const std::string own = kOwn;
  const std::string other(kChainCounterparty);
  // Serves two rows, since the scenario's node gives the same four entries whatever skip and limit
  // say. That lets the paged row send the extremes 4294967295 and 0 and still have its answer
  // checked.
  auto history_check = [](const Json& j) {
    ASSERT_EQ(j.size(), 4u);
    EXPECT_EQ(j[0]["txid"], chain().storage.txid);
    // The types are gathered first so that one comparison covers both their values and their
    // order, from the newest entry, 104, to the oldest, 2.
    std::vector<int> types;
    for (const auto& entry : j) types.push_back(entry["transaction_type"].get<int>());
    EXPECT_EQ(types, (std::vector<int>{104, 7, 6, 2}));
    EXPECT_EQ(j[3]["block_height"], chain().transfer.block);
    // size() of a JSON string is 1 whatever its length, so this also shows that the bytes come as
    // an array with one element per byte.
    EXPECT_EQ(j[3]["transaction_bytes"].size(), chain().transfer.bytes.size());
    // Comparing the dumped text pins the order of the keys, which ordered_json keeps, and shows
    // that the amount is a string rather than a number.
    EXPECT_EQ(j[3]["miner_earnings"].dump(),
              R"([{"earning_type":1,"asset":"BVTC","nft_series":0,"amount":"1250000"}])");
    EXPECT_EQ(j[0]["miner_earnings"].dump(), "[]");
  };
  return {
      {"network_info",
       {},
       1,
       {},
       false,
       R"({"version":1,"network":"testnet","time":1797292800,"wallet_prefix":"BVTC","height":1200,)"
       R"("next_block_difficulty":123456789,"total_block_transactions":3,)"
       R"("total_mempool_transactions":2,"largest_tx_fee":2500000})",
       {}},
      {"current_block_height", {}, 2, {}, false, "1200", {}},
      {"test_broadcast_node_time", {}, 4, {}, false, "1797292800", {}},
      {"get_active_wallet_balances",
       {},
       23,
       address_bytes(own),
       false,
       R"([{"asset":"BVTC","nft_series":0,"balance":"1250000000"},)"
       R"({"asset":"TOKA","nft_series":0,"balance":"4000"},)"
       R"({"asset":"KITTY","nft_series":3,"balance":"100000000"}])",
       {}},
      {"check_wallet_registration",
       {},
       43,
       address_bytes(own),
       false,
       R"({"registered":true})",
       {}},
      // Upper-case digits with blanks around: the same 32 bytes go out, the view keeps the case.
      {"transaction_by_txid",
       {{"txid", " \n" + upper(c.transfer.txid) + "\t"}},
       17,
       core::hex_decode(c.transfer.txid).value(),
       true,
       {},
       [&](const Json& j) {
         EXPECT_EQ(j["txid"], upper(chain().transfer.txid));
         EXPECT_EQ(j["block_height"], chain().transfer.block);
         EXPECT_EQ(j["transaction_type"], 2);
         EXPECT_EQ(j["transaction"]["unsigned_transfer"]["receiver"], kOwn);
         EXPECT_EQ(j["transaction_bytes"].size(), chain().transfer.bytes.size());
       }},
      {"latest_address_transactions",
       {{"limit", 5}},
       46,
       cat({address_bytes(own), u32(5)}),
       false,
       {},
       history_check},
      {"paged_address_history",
       {{"skip", 4294967295u}, {"limit", 0}},
       44,
       cat({address_bytes(own), u32(4294967295u), u32(0)}),
       true,
       {},
       history_check},
      {"lookup_address_vanity",
       {{"address", " " + other + " "}},
       40,
       address_bytes(other),
       false,
       "null",
       {}},
      {"check_vanity_address_availability",
       {{"vanityName", "  Alice "}},
       45,
       cat({bytes_of(std::string(15, ' ') + "alice."), {2}}),
       false,
       R"({"vanity_address":"alice.bvtc","available":true,"owner":null})",
       {}},
      {"token_list",
       {},
       31,
       {},
       false,
       R"([{"ticker":"beta","origin_txid":")" + c.transfer.txid +
           R"("},{"ticker":"TOKA","origin_txid":")" + c.swap.txid + R"("}])",
       {}},
      {"token_catalog",
       {},
       48,
       {},
       false,
       R"([{"ticker":"TOKA","origin_txid":")" + c.swap.txid + R"(","creator":")" + own +
           R"(","created_timestamp":1797206400,"initial_supply":"100000000000",)"
           R"("current_supply":"99000000000","total_burned":"1000000000","holder_count":2,)"
           R"("hard_limit":false}])",
       {}},
      {"issue_token_details",
       {{"ticker", " toka "}},
       35,
       bytes_of("TOKA           "),
       false,
       R"({"ticker":"TOKA","creator":")" + own +
           R"(","hard_limit":false,"eligible":true,"reason":"Additional issuance is allowed."})",
       {}},
      {"nft_list",
       {},
       32,
       {},
       false,
       R"([{"nft_name":"KITTY","series":3,"origin_txid":")" + c.transfer.txid +
           R"(","ownership_type":0,"remaining_supply":"9"}])",
       {}},
      {"nft_details",
       {{"nftName", " KITTY "}, {"series", 3}},
       36,
       cat({bytes_of("KITTY          "), u32(3)}),
       false,
       {},
       [&](const Json& j) {
         // The view joins the name and the series into one asset name, although the request sends
         // them as separate fields: 15 bytes of padded name and four of series.
         EXPECT_EQ(j["asset_name"], "KITTY_3");
         EXPECT_EQ(j["creator"], kChainCounterparty);
         EXPECT_EQ(j["metadata_uri"], "ipfs://bafyKitty/metadata/3.json");
         EXPECT_EQ(j["current_holder"], kOwn);
         EXPECT_EQ(j["history"].dump(),
                   R"([{"txid":")" + chain().transfer.txid +
                       R"(","block":1197,"txtype":4,)"
                       R"("action":"Create","from":"","to":")" +
                       std::string(kChainCounterparty) +
                       R"(","received_asset":"KITTY","received_series":3,"received_value":"10"}])");
       }},
      {"loan_contracts",
       {},
       37,
       address_bytes(own),
       false,
       {},
       [&](const Json& j) {
         ASSERT_EQ(j.size(), 1u);
         EXPECT_EQ(j[0]["contract"], chain().loan_contract.txid);
         EXPECT_EQ(j[0]["borrower"], kOwn);
         EXPECT_EQ(j[0]["remaining_after_pending"], "105000000000");
       }},
      {"active_loan_contracts",
       {},
       37,
       address_bytes(own),
       false,
       {},
       [&](const Json& j) { EXPECT_EQ(j.size(), 1u); }},
      // The borrower still owes: nothing to claim.
      {"claimable_collateral_contracts", {}, 37, address_bytes(own), false, "[]", {}},
      {"collateral_status",
       {{"contractHash", " " + upper(c.loan_contract.txid) + " "}},
       49,
       core::hex_decode(c.loan_contract.txid).value(),
       false,
       R"({"claimed":false})",
       {}},
      // A short advertiser in upper case goes out in its bytes; the campaign keeps its zeros.
      {"marketing_campaign_history",
       {{"advertiser", upper(other)}, {"campaign", " 007 "}, {"skip", 0}, {"limit", 100}},
       47,
       [&] {
         // The payload is 38 bytes: 22 of address, 8 of campaign, 4 of skip and 4 of limit. This
         // lambda is called on the spot, so unlike the checks it may use the local other.
         core::Bytes payload = address_bytes(other);
         // The type is spelled out because a plain 7 is an int and would not give the eight bytes
         // that a campaign takes. The zeros of " 007 " are gone by then, as the campaign goes out
         // as a number.
         core::append_le<std::uint64_t>(payload, 7);
         return cat({payload, u32(0), u32(100)});
       }(),
       false,
       {},
       [&](const Json& j) {
         EXPECT_EQ(j["total_records"], "1");
         EXPECT_EQ(j["total_click_value"], "350");
         ASSERT_EQ(j["rows"].size(), 1u);
         EXPECT_EQ(j["rows"][0]["status"], "Mined");
         EXPECT_EQ(j["rows"][0]["ad_type"], "banner");
         EXPECT_EQ(j["rows"][0]["campaign"], "7");
       }},
  };
}

// Goes through the rows against the unchanged scenario and compares three things for each: the
// frame the node received, the time the scheduler slept and the answer.
TEST_F(QueryCommands, EveryCommandSendsItsRequestOnItsLaneAndAnswersItsView) {
  for (const auto& row : happy_rows()) {
    SCOPED_TRACE(row.command);
    // A background request just before: a background row waits its lane's 2 s after it, a
    // foreground row the 50 ms after any request.
    ASSERT_TRUE(call("paged_address_history", {{"skip", 0}, {"limit", 100}}));
    Answer answer;
    // Only the row's own call is measured; the wait of the background request before it stays out
    // of the figure.
    const auto slept = slept_during([&] { answer = call(row.command, row.args); });
    ASSERT_TRUE(answer) << answer.error();
    // Read before another call is made, while the row's request is still the latest connection.
    const auto frame = last_frame();
    EXPECT_EQ(frame.code, row.code);
    // Compared as hex so that a mismatch prints the two payloads in readable form.
    EXPECT_EQ(core::hex_encode(frame.payload), core::hex_encode(row.payload));
    EXPECT_EQ(slept, row.background ? milliseconds(2000) : milliseconds(50));
    if (!row.answer.empty()) {
      EXPECT_EQ(*answer, row.answer);
    }
    if (row.check) row.check(Json::parse(*answer));
  }
}

// Settles which failure is told when several apply: an unusable settings file first, then a blank
// node, then a missing wallet. Each later round sets up two faults at once and expects the one
// that ranks higher.
TEST_F(QueryCommands, FrameFailuresComeInTheFramesOrder) {
  const auto rows = happy_rows();
  std::set<std::string> names;
  for (const auto& row : rows) names.insert(row.command);
  // Added by hand because registration has no row in happy_rows: its payload holds a signature,
  // which its own test verifies. The 20 commands of the rows and this one make 21, so a dropped
  // row is noticed, and a new command must raise the number.
  names.insert("register_active_wallet");
  ASSERT_EQ(names.size(), 21u);

  // Runs the commands with their valid arguments and replaces just the node, so a failure can come
  // from the node, the wallet or the settings but not from a command's own argument checks.
  auto run_all = [&](const std::string& node_text, auto expect) {
    for (const auto& row : rows) {
      Json args = row.args;
      args["broadcastNode"] = node_text;
      expect(row.command, call(row.command, args));
    }
    Json args{{"broadcastNode", node_text}};
    expect(std::string("register_active_wallet"), call("register_active_wallet", args));
  };

  // No wallet: no node is contacted. A blank node is reported even then.
  ASSERT_TRUE(clear_active_wallet(state_));
  // This holds even for commands that send no address, such as network_info and token_list.
  run_all(node_.address_text(), [](const std::string& name, const Answer& a) {
    EXPECT_EQ(failure_of(a), "No wallet is loaded.") << name;
  });
  run_all("   ", [](const std::string& name, const Answer& a) {
    EXPECT_EQ(failure_of(a), "Broadcast node cannot be empty.") << name;
  });
  // Covers both rounds above, the one with the real node's address included.
  EXPECT_EQ(node_.connection_count(), 0u);

  // A settings file that cannot be made is reported first, except by the commands that skip it.
  activate(kOwn);
  // With neither variable set there is nothing to build the settings path from. The wallet is
  // loaded again, so two faults are left, the settings and the blank node, and the text shows
  // which was looked at first.
  core::env_unset(core::kSettingsPathVariable);
  core::env_unset("HOME");
  const std::set<std::string> skip_settings{"issue_token_details", "loan_contracts",
                                            "active_loan_contracts",
                                            "claimable_collateral_contracts", "collateral_status"};
  run_all("   ", [&](const std::string& name, const Answer& a) {
    EXPECT_EQ(failure_of(a), skip_settings.contains(name)
                                 ? "Broadcast node cannot be empty."
                                 : "Unable to resolve user home directory.")
        << name;
  });
}

// A reply given word for word to the node and what the command must make of it. Whether expected
// is compared with the answer or with the failure text depends on ok.
struct ReplyCase {
  std::string command;
  Json args;
  core::Bytes reply;
  bool ok;
  std::string expected;  // the answer, or the failure text
};

// Pins how each reply is validated: a node's own error text is recognised and trimmed before the
// length is judged, then come the length, the counts and the contents. The rows sit on the edges,
// such as 3 and 5 bytes for a 4-byte height.
TEST_F(QueryCommands, RepliesAreCheckedBeforeTheyAreRead) {
  const std::string txid = chain().transfer.txid;
  // Fills a text with blanks to an exact length, so that an error text can take the length of
  // valid rows. It would cut a text longer than n.
  auto padded = [](std::string text, std::size_t n) {
    text.resize(n, ' ');
    return bytes_of(text);
  };
  // A block height of 9 and then the type byte 255, which no transaction has.
  const core::Bytes bad_kind = cat({u32(9), {0xFF}});
  // One entry with a 32-byte id, block 7 and a transaction length of 0, so the entry is complete
  // but carries no transaction.
  const core::Bytes empty_entry = cat({u32(1), core::Bytes(32, 0xAB), u32(7), u32(0)});
  // A count of 0 is a whole reply by itself, and the byte after it belongs to nothing.
  const core::Bytes trailing = cat({u32(0), {0}});
  const core::Bytes huge_count = u32(0xFFFFFFFFu);
  // Announces two rows and holds one: 4 + 102 = 106 bytes, where 4 + 2 * 102 = 208 are needed.
  core::Bytes catalog_short = cat({u32(2), core::Bytes(102, ' ')});
  // A balance row is 27 bytes: 15 of name, 4 of series and 8 of amount. "Rate limited" padded to
  // 28 is no whole number of rows and is shown as the node's text, while 28 blanks leave no text
  // to show and are reported by length. For registration, only a trimmed "1" means registered:
  // "11" and "true" are answered as false without a failure.
  const std::vector<ReplyCase> rows = {
      {"network_info",
       {},
       bytes_of(" \r\n error: node is syncing \n"),
       false,
       "error: node is syncing"},
      {"network_info", {}, bytes_of("error:"), false, "error:"},
      {"network_info", {}, bytes_of("Error: busy"), false, "Error: busy"},
      {"network_info",
       {},
       core::Bytes(40, ' '),
       false,
       "Network info response had an unexpected byte length."},
      {"current_block_height",
       {},
       bytes_of("error"),
       false,
       "Block height response had an unexpected byte length."},
      {"current_block_height",
       {},
       {},
       false,
       "Block height response had an unexpected byte length."},
      {"current_block_height",
       {},
       {1, 2, 3, 4, 5},
       false,
       "Block height response had an unexpected byte length."},
      {"current_block_height", {}, {0xFF, 0xFF, 0xFF, 0xFF}, true, "4294967295"},
      {"test_broadcast_node_time",
       {},
       {1, 2, 3},
       false,
       "Node time response had an unexpected byte length."},
      // A node error whose length is a whole number of balance rows is still a node error.
      {"get_active_wallet_balances",
       {},
       padded("error: unknown address", 27),
       false,
       "error: unknown address"},
      {"get_active_wallet_balances", {}, padded("Rate limited", 28), false, "Rate limited"},
      {"get_active_wallet_balances",
       {},
       core::Bytes(28, ' '),
       false,
       "Balance response had an unexpected byte length: 28"},
      {"get_active_wallet_balances", {}, {}, true, "[]"},
      {"get_active_wallet_balances",
       {},
       cat({bytes_of(std::string("BVTC") + std::string(11, '\0')), u32(0), core::Bytes(8, 0xFF)}),
       true,
       R"([{"asset":"BVTC","nft_series":0,"balance":"18446744073709551615"}])"},
      {"check_wallet_registration", {}, bytes_of("1\n"), true, R"({"registered":true})"},
      {"check_wallet_registration", {}, bytes_of("0"), true, R"({"registered":false})"},
      {"check_wallet_registration", {}, bytes_of("11"), true, R"({"registered":false})"},
      {"check_wallet_registration", {}, bytes_of("true"), true, R"({"registered":false})"},
      {"check_wallet_registration", {}, {}, true, R"({"registered":false})"},
      {"register_active_wallet",
       {},
       bytes_of(" error: bad signature"),
       false,
       "error: bad signature"},
      {"transaction_by_txid",
       {{"txid", txid}},
       u32(9),
       false,
       "Transaction lookup response had an unexpected byte length."},
      {"transaction_by_txid", {{"txid", txid}}, bad_kind, false, "Unknown transaction type: 255"},
      {"transaction_by_txid",
       {{"txid", txid}},
       bytes_of("error: not found"),
       false,
       "error: not found"},
      {"latest_address_transactions", {{"limit", 0}}, u32(0), true, "[]"},
      {"latest_address_transactions",
       {{"limit", 1}},
       {0, 0, 0},
       false,
       "Latest transaction response had an unexpected byte length."},
      // A count near 2^32 with nothing behind it reserves nothing and fails on the first entry.
      {"latest_address_transactions",
       {{"limit", 1}},
       huge_count,
       false,
       "Latest transaction response entry was truncated."},
      {"paged_address_history",
       {{"skip", 0}, {"limit", 1}},
       empty_entry,
       false,
       "Latest transaction payload was empty."},
      {"paged_address_history",
       {{"skip", 0}, {"limit", 1}},
       trailing,
       false,
       "Latest transaction response had trailing bytes."},
      {"lookup_address_vanity",
       {{"address", kOwn}},
       bytes_of(" alice.bvtc\r\n"),
       true,
       R"("alice.bvtc")"},
      {"lookup_address_vanity",
       {{"address", kOwn}},
       {'a', 0xFF},
       false,
       "Vanity address response refused: node " + node_.address_text() +
           " answered text that is not a vanity address (1 to 20 letters, then .bvtc)."},
      {"check_vanity_address_availability",
       {{"vanityName", "alice"}},
       bytes_of(std::string(kChainCounterparty) + "\n"),
       true,
       R"({"vanity_address":"alice.bvtc","available":false,"owner":")" +
           std::string(kChainCounterparty) + R"("})"},
      {"token_list",
       {},
       core::Bytes(78, ' '),
       false,
       "Token list response had an unexpected byte length."},
      {"token_list",
       {},
       padded("error: token index offline", 79),
       false,
       "error: token index offline"},
      // A blank ticker is left out; NUL bytes are no white space and stay.
      {"token_list",
       {},
       cat({core::Bytes(79, ' '), core::Bytes(15, 0), padded("x", 64)}),
       true,
       R"([{"ticker":"\u0000\u0000\u0000\u0000\u0000\u0000\u0000\u0000\u0000\u0000\u0000\u0000)"
       R"(\u0000\u0000\u0000","origin_txid":"x"}])"},
      {"token_catalog",
       {},
       {},
       false,
       "Token catalog response refused: node " + node_.address_text() +
           " answered 0 bytes, too few to hold its entry count."},
      {"token_catalog", {}, u32(0), true, "[]"},
      {"token_catalog",
       {},
       catalog_short,
       false,
       "Token catalog response refused: node " + node_.address_text() +
           " answered 2 entries in 106 bytes, where 2 entries take 208 bytes."},
      {"nft_list",
       {},
       core::Bytes(61, 0),
       false,
       "NFT list response had an unexpected byte length."},
      {"nft_details",
       {{"nftName", "KITTY"}, {"series", 0}},
       core::Bytes(198, 0),
       false,
       "NFT details response was too short."},
      {"collateral_status", {{"contractHash", txid}}, {1}, true, R"({"claimed":true})"},
      {"collateral_status",
       {{"contractHash", txid}},
       {2},
       false,
       "Collateral status response was invalid."},
      {"collateral_status",
       {{"contractHash", txid}},
       {0, 0},
       false,
       "Collateral status response was invalid."},
      {"collateral_status",
       {{"contractHash", txid}},
       {},
       false,
       "Collateral status response was invalid."},
      {"marketing_campaign_history",
       {{"advertiser", kOwn}, {"campaign", "1"}, {"skip", 0}, {"limit", 100}},
       core::Bytes(43, 0),
       false,
       "Marketing campaign response was truncated."},
      {"marketing_campaign_history",
       {{"advertiser", kOwn}, {"campaign", "1"}, {"skip", 0}, {"limit", 100}},
       core::Bytes(45, 0),
       false,
       "Marketing campaign response had an unexpected byte length."},
  };
  // The code each command sends, which is where its scripted reply must be placed. A command added
  // to the rows above needs an entry here, because at() throws for a missing one.
  const std::map<std::string, std::uint8_t> codes = {
      {"network_info", 1},
      {"current_block_height", 2},
      {"test_broadcast_node_time", 4},
      {"get_active_wallet_balances", 23},
      {"check_wallet_registration", 43},
      {"register_active_wallet", 38},
      {"transaction_by_txid", 17},
      {"latest_address_transactions", 46},
      {"paged_address_history", 44},
      {"lookup_address_vanity", 40},
      {"check_vanity_address_availability", 45},
      {"token_list", 31},
      {"token_catalog", 48},
      {"nft_list", 32},
      {"nft_details", 36},
      {"collateral_status", 49},
      {"marketing_campaign_history", 47},
  };
  for (const auto& row : rows) {
    // The reply is shown as hex because many of the rows are not printable text.
    SCOPED_TRACE(row.command + " <- " + core::hex_encode(row.reply));
    // Takes the place of the scenario's reply for this code, and the next row with the same code
    // replaces it in turn. The codes without a row keep their scenario replies.
    node_.answer_code(codes.at(row.command), NodeScript{.payload = row.reply});
    const Answer answer = call(row.command, row.args);
    if (row.ok) {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ(*answer, row.expected);
    } else {
      ASSERT_FALSE(answer) << *answer;
      EXPECT_EQ(answer.error(), row.expected);
    }
  }
}

struct Refused {
  std::string command;
  Json args;
  std::string expected;
};

// Goes through three places where an argument can be refused: the command before it looks at the
// node, the command after it has the wallet's keys, and the builder of the request. What is wrong
// besides the argument differs by stage, which shows where the check stands.
TEST_F(QueryCommands, ArgumentChecksStandWhereTheirFailureMustWin) {
  const std::string digits(64, 'a');
  // A full 64 digits with one that is not hex, so neither the length nor an odd count can be the
  // reason. The failure counts positions from 0, hence 10.
  std::string with_g = digits;
  with_g[10] = 'g';
  // Eleven letters of two bytes each. The 22 bytes exceed 20 although the letters are fewer, and
  // the expected text is the one about length: bytes are counted, and that is checked before the
  // letters are.
  std::string eleven_e_acute;
  for (int i = 0; i < 11; ++i) eleven_e_acute += "\xC3\xA9";
  // Valid campaign arguments from which the rows derive theirs. The helper below takes its JSON by
  // value, so a change in one row does not reach another, and calls can be nested to change two
  // keys.
  const Json market{{"advertiser", kOwn}, {"campaign", "1"}, {"skip", 0}, {"limit", 1}};
  auto with = [](Json j, const char* key, Json value) {
    j[key] = std::move(value);
    return j;
  };
  // No wallet and a blank node: the failures below are the commands' own checks, made first.
  const std::vector<Refused> before_node = {
      {"transaction_by_txid",
       {{"txid", digits.substr(1)}},
       "Invalid transaction id: Odd number of digits"},
      {"transaction_by_txid",
       {{"txid", with_g}},
       "Invalid transaction id: Invalid character 'g' at position 10"},
      {"transaction_by_txid",
       {{"txid", digits.substr(2)}},
       "Transaction id must decode to 32 bytes."},
      {"transaction_by_txid", {{"txid", " \n "}}, "Transaction id must decode to 32 bytes."},
      {"lookup_address_vanity", {{"address", " \t"}}, "Address cannot be empty."},
      {"nft_details", {{"nftName", "   "}, {"series", 1}}, "NFT name cannot be empty."},
      {"issue_token_details",
       {{"ticker", "ab"}},
       "Token ticker must normalize to 3-15 alphanumeric characters."},
      {"issue_token_details",
       {{"ticker", "ab-c"}},
       "Token ticker must normalize to 3-15 alphanumeric characters."},
      {"marketing_campaign_history", with(market, "advertiser", "  "),
       "Agency wallet address is required."},
      {"marketing_campaign_history", with(market, "advertiser", "nope"),
       "Agency wallet must be a valid short or vanity address."},
      {"marketing_campaign_history", with(market, "campaign", "1e5"),
       "Campaign ID must be a whole number."},
      {"marketing_campaign_history", with(market, "campaign", "-1"),
       "Campaign ID must be a whole number."},
      {"marketing_campaign_history", with(market, "campaign", ""),
       "Campaign ID must be a whole number."},
      // A vanity advertiser needs the node before the campaign is looked at.
      {"marketing_campaign_history",
       with(with(market, "advertiser", "alice.bvtc"), "campaign", "x"),
       "Broadcast node cannot be empty."},
      {"collateral_status", {{"contractHash", "zz"}}, "Broadcast node cannot be empty."},
  };
  // Without a wallet, a check that waited for the keys would be overtaken by another failure and
  // show the wrong text here.
  ASSERT_TRUE(clear_active_wallet(state_));
  for (const auto& row : before_node) {
    Json args = row.args;
    args["broadcastNode"] = " ";
    EXPECT_EQ(failure_of(call(row.command, args)), row.expected) << row.command;
  }

  // The checks that need the active wallet come after its keys; none sends anything.
  activate(kOwn);
  // The node is usable in this round, so the argument is the one fault. Unlike a transaction id, a
  // contract hash has a single text for an odd length, a wrong length and a wrong digit.
  const std::vector<Refused> after_keys = {
      {"check_vanity_address_availability",
       {{"vanityName", "al1ce"}},
       "Vanity name can only contain letters."},
      {"check_vanity_address_availability",
       {{"vanityName", "al ice"}},
       "Vanity name can only contain letters."},
      {"check_vanity_address_availability",
       {{"vanityName", std::string(21, 'a')}},
       "Vanity name must be 1-20 letters."},
      {"check_vanity_address_availability",
       {{"vanityName", eleven_e_acute}},
       "Vanity name must be 1-20 letters."},
      {"check_vanity_address_availability",
       {{"vanityName", "  "}},
       "Vanity name must be 1-20 letters."},
      {"collateral_status",
       {{"contractHash", digits.substr(1)}},
       "Contract hash must be a 32-byte hex string."},
      {"collateral_status",
       {{"contractHash", digits + "a"}},
       "Contract hash must be a 32-byte hex string."},
      {"collateral_status",
       {{"contractHash", with_g}},
       "Contract hash must be a 32-byte hex string."},
  };
  for (const auto& row : after_keys) {
    EXPECT_EQ(failure_of(call(row.command, row.args)), row.expected) << row.command;
  }
  // Counts from the start of the test, so it covers the refusals made before the node was looked
  // at as well.
  EXPECT_EQ(node_.connection_count(), 0u);

  // What only the request builder refuses reaches the page behind the command's label.
  const std::vector<Refused> by_builder = {
      {"lookup_address_vanity",
       {{"address", "alice.bvtc"}},
       "Vanity address lookup failed: Invalid wallet address"},
      {"nft_details",
       {{"nftName", "ab|c"}, {"series", 1}},
       "NFT details lookup failed: Invalid NFT series"},
      {"nft_details",
       {{"nftName", "|c"}, {"series", 1}},
       "NFT details lookup failed: NFT name cannot be empty"},
      {"marketing_campaign_history", with(market, "campaign", "18446744073709551616"),
       "Marketing campaign lookup failed: Invalid campaign id"},
  };
  for (const auto& row : by_builder) {
    EXPECT_EQ(failure_of(call(row.command, row.args)), row.expected) << row.command;
  }
}

TEST_F(QueryCommands, UnsignedArgumentsOutOfRangeFailInTheBridge) {
  // A negative number, 2^32 as the first value past 32 bits, a fraction, and a number written as
  // text. Each must fail while the arguments are converted, not wrap round or be rounded to a
  // usable limit.
  for (const Json& limit : {Json(-1), Json(4294967296ull), Json(2.5), Json("5")}) {
    const Answer answer = call("latest_address_transactions", {{"limit", limit}});
    ASSERT_FALSE(answer) << limit.dump();
    // Only the opening is compared, which names the argument and the command; the rest of the text
    // is left open.
    EXPECT_TRUE(answer.error().starts_with(
        "invalid args `limit` for command `latest_address_transactions`"))
        << answer.error();
  }
  EXPECT_EQ(node_.connection_count(), 0u);
}

// Registration is checked byte by byte in the frame. The payload is the 22-byte address, the
// 897-byte public key and a 666-byte signature, so the key starts at 22 and the signature at 22 +
// 897 = 919.
TEST_F(QueryCommands, RegistrationSignsTheAddressAndKeyWithTheWalletsNetwork) {
  const auto& keys = testing::test_wallet_keys();
  struct Case {
    std::string address;
    std::string stored_key;
    std::uint8_t network;
  };
  // A mainnet session, and a key stored in its 898-byte form in upper case.
  const Case cases[] = {
      {kOwnMainnet, keys.public_key_hex, 1},
      {kOwn, "02" + upper(keys.public_key_hex), 2},
  };
  for (const auto& c : cases) {
    activate(c.address, c.stored_key);
    const Answer answer = call("register_active_wallet");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, R"({"registered":true})");
    const auto frame = last_frame();
    EXPECT_EQ(frame.code, 38);
    ASSERT_EQ(frame.payload.size(), 22u + 897u + 666u);
    // A view into frame, which therefore has to stay alive until the signature has been verified.
    const core::ByteView payload(frame.payload);
    // The last byte of the address, not a field of its own, so the signature covers the network
    // too.
    EXPECT_EQ(payload[21], c.network);
    // Both stored forms must go out as the same 897 bytes: the leading 02 of the longer form is
    // dropped and the case of its digits does not matter.
    EXPECT_EQ(core::hex_encode(payload.subspan(22, 897)), keys.public_key_hex);
    // The message is rebuilt from the address bytes that were really sent and the plain key, then
    // hashed. The signature is made over the hex text of that hash, and it is checked by verifying
    // it rather than against fixed bytes.
    const std::string digest =
        core::skein256_hex(registration_message(payload.subspan(0, 22), keys.public_key));
    EXPECT_TRUE(core::verify_message(digest, payload.subspan(919), keys.public_key));
  }

  // A mainnet session checks vanity names with the mainnet suffix.
  activate(kOwnMainnet);
  // With value_or a failed call shows up as a mismatch with the expected text.
  EXPECT_EQ(call("check_vanity_address_availability", {{"vanityName", "Alice"}}).value_or(""),
            R"({"vanity_address":"alice.bvc","available":true,"owner":null})");
  // The name goes out in 22 bytes: "alice." filled with blanks on the left to 21, which is room
  // for 20 letters and the dot, and then the network, 1 here where a testnet session sends 2.
  EXPECT_EQ(last_frame().payload.back(), 1);

  // A session whose texts are not a key or an address sends nothing.
  const std::size_t sent = node_.connection_count();
  activate("not an address");
  EXPECT_EQ(failure_of(call("register_active_wallet")), "Active wallet short address is invalid.");
  // 1794 digits are 897 bytes, the right length for a key, so the refusal comes from the content
  // and not from the size.
  activate(kOwn, std::string(1794, '0'));
  EXPECT_EQ(failure_of(call("register_active_wallet")), "Active wallet public key is invalid.");
  EXPECT_EQ(node_.connection_count(), sent);
}

// Three commands read the same reply from the node and filter it in different ways, so one set of
// contracts is given to each of them in turn.
TEST_F(QueryCommands, LoanListsFilterAndOrderTheContracts) {
  // Writes one contract as the node does, a heading and then key=value lines. Only the fields the
  // filters and the order depend on are parameters. The rest describe a single payment of 10 that
  // has been paid, with no lateness allowed.
  auto block = [](std::string contract, std::string status, std::uint32_t start, std::string lender,
                  std::string borrower, std::string remaining, std::string after_pending) {
    return "contract_x:\ncontract=" + contract + "\nstatus=" + status +
           "\nstart_timestamp=" + std::to_string(start) + "\nlender=" + lender +
           "\nborrower=" + borrower +
           "\ncoin_loaned=BVTC\nloaned_count_atomic=10\ncollateral=TOKA\n"
           "collateral_count_atomic=5\npayment_type=d\nnumber_of_payments=1\n"
           "payment_value_atomic=10\nmax_late_payments=0\nmax_late_value_atomic=0\n"
           "total_value_paid_atomic=10\npending_value_atomic=0\nremaining_balance_atomic=" +
           remaining + "\nremaining_after_pending_atomic=" + after_pending + "\n";
  };
  const std::string own = kOwn;
  const std::string other(kChainCounterparty);
  const std::string reply =
      block("c", "active", 100, other, own, "0", "+7") +   // mine, repaid: claimable
      block("b", "Inactive", 300, other, own, "5", "5") +  // mine, case differs: kept
      block("a", "inactive", 300, other, own, "0", "5") +  // mine, inactive: neither
      block("d", "active", 200, own, other, "5", "5") +    // I lend: never "active"
      block("e", "active", 50, other, own, "5", "0");      // owes nothing
  node_.answer_code(37, NodeScript{.payload = bytes_of(reply)});

  // Keeps the order of the answer, because the order is part of what is compared.
  auto contracts_of = [&](const char* command) {
    std::vector<std::string> out;
    for (const auto& row : Json::parse(call(command).value()))
      out.push_back(row["contract"].get<std::string>());
    return out;
  };
  // Latest start first, equal starts in reply order.
  EXPECT_EQ(contracts_of("loan_contracts"), (std::vector<std::string>{"b", "a", "d", "c", "e"}));
  // The balance after pending payments decides here: c stays with +7 although its balance is 0,
  // and e drops out with 0 although its balance is 5. The status is compared with its case, so
  // "Inactive" does not exclude b while "inactive" excludes a.
  EXPECT_EQ(contracts_of("active_loan_contracts"), (std::vector<std::string>{"b", "c"}));
  // The other balance decides here. As the borrower, the wallet can claim c, whose remaining
  // balance is 0, but not e, which still has 5; a has 0 as well but is inactive.
  const Json claimable = Json::parse(call("claimable_collateral_contracts").value());
  ASSERT_EQ(claimable.size(), 1u);
  EXPECT_EQ(claimable[0]["contract"], "c");
  EXPECT_EQ(claimable[0]["role"], "borrower");
  EXPECT_EQ(claimable[0]["fee"], "300000000");

  // Rows come sorted by contract; a lender may claim once a payment is overdue and unpaid.
  std::string overdue = block("m", "active", 200, own, other, "10", "10");
  // The 26 characters are the whole of "total_value_paid_atomic=10". With nothing paid of the
  // single payment of 10 and no late value allowed, the borrower is late by 10, the figure in the
  // reason below. A start at 200 puts the due date far in the past.
  overdue.replace(overdue.find("total_value_paid_atomic=10"), 26, "total_value_paid_atomic=0");
  // The contract z comes first in the reply and has the later start, so neither the reply's order
  // nor the loan list's order would put m first as expected below.
  node_.answer_code(
      37,
      NodeScript{.payload = bytes_of(block("z", "active", 900, other, own, "0", "0") + overdue)});
  const Answer rows = call("claimable_collateral_contracts");
  ASSERT_TRUE(rows) << rows.error();
  const Json sorted = Json::parse(*rows);
  ASSERT_EQ(sorted.size(), 2u);
  EXPECT_EQ(sorted[0]["contract"], "m");
  EXPECT_EQ(sorted[0]["role"], "lender");
  EXPECT_EQ(sorted[0]["reason"],
            "Borrower is late by 10 atomic units beyond the allowed threshold.");
  EXPECT_EQ(sorted[1]["contract"], "z");
  EXPECT_EQ(sorted[1]["role"], "borrower");
}

TEST_F(QueryCommands, ASessionChangeCancelsABackgroundQueryWaitingItsTurn) {
  // Gives the next request something to keep its distance from; without it the history query might
  // go out at once, with no sleep to be held in.
  ASSERT_TRUE(call("current_block_height"));
  const std::size_t sent = node_.connection_count();
  auto pending = hold_history_query();
  activate(kOwnMainnet);  // another wallet while the page's history request waits out its gap
  release_held_query();
  EXPECT_EQ(failure_of(pending.get()), "Wallet RPC request was cancelled by wallet state change.");
  // The count is unchanged, so the query was dropped before it was sent and the former wallet's
  // address did not go out under the new session.
  EXPECT_EQ(node_.connection_count(), sent);
}

// The person chose another node while a query for the former one waits its turn: it is answered
// at once with its own text and never reaches the former node. A node text that does not resolve
// fails the choice with the resolver's text.
TEST_F(QueryCommands, ChoosingAnotherNodeAnswersAQueryWaitingForTheNodeLeft) {
  EXPECT_EQ(failure_of(call("select_broadcast_node", {{"broadcastNode", "nowhere"}})),
            "Broadcast node must include host and port.");
  // As above, an earlier request makes the history query sleep, and the count is taken before that
  // query exists.
  ASSERT_TRUE(call("current_block_height"));
  const std::size_t sent = node_.connection_count();
  auto pending = hold_history_query();
  // Answered while the history query is still held, so choosing a node does not wait for the
  // requests in the queue.
  const Answer chosen = call("select_broadcast_node", {{"broadcastNode", "127.0.0.1:9"}});
  ASSERT_TRUE(chosen) << chosen.error();
  EXPECT_EQ(*chosen, "null");
  release_held_query();
  EXPECT_EQ(failure_of(pending.get()), kRpcNodeLeft);
  // The count is that of the former node, the one the waiting query was meant for.
  EXPECT_EQ(node_.connection_count(), sent);
}

// The registration commands the person presses for skip the node's hold-back after a failure
// (only the 50 ms gap is waited); the same commands asked by the page wait it out.
TEST_F(QueryCommands, RegistrationCommandsThePersonPressedForSkipTheHoldBack) {
  // slept is the exact scheduler time the call must take, 50 ms for the plain gap or 2000 ms for
  // the hold-back.
  struct Case {
    const char* command;
    Json args;
    milliseconds slept;
  };
  // A false byPerson and a missing one must behave the same, so a caller that says nothing is
  // treated as the page.
  const std::vector<Case> cases = {
      {"check_wallet_registration", {{"byPerson", true}}, milliseconds(50)},
      {"register_active_wallet", {{"byPerson", true}}, milliseconds(50)},
      {"check_wallet_registration", {{"byPerson", false}}, milliseconds(2000)},
      {"check_wallet_registration", Json::object(), milliseconds(2000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + c.args.dump());
    // The script serves the next connection alone, so network_info fails and the registration
    // command after it gets the scenario's reply.
    node_.push_script(NodeScript{.handshake = testing::HandshakeScript::kCloseImmediately});
    // This failure starts the hold-back, and each case makes its own. Whatever this call waits is
    // not measured, as it lies outside slept_during.
    ASSERT_FALSE(call("network_info"));
    Answer answer;
    EXPECT_EQ(slept_during([&] { answer = call(c.command, c.args); }), c.slept);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, R"({"registered":true})");
  }
}

// An NFT details reply longer than its head and 5000 history rows is refused at its length,
// before its bytes are read (the node sends only the head, so reading on would wait out the
// read limit), naming the node and the rows its length holds; one of exactly 5000 rows is read.
TEST_F(QueryCommands, AnNftDetailsReplyOverItsRowsIsRefusedAtItsLength) {
  const Json args = {{"nftName", "KITTY"}, {"series", 3}};
  // 5,001 is the first count past the limit. 615,675 is the most that fits in a 64 MiB frame: 199
  // + 109 * 615,675 = 67,108,774 bytes, and another 109 would pass 67,108,864.
  for (const std::uint32_t rows : {5001u, 615'675u}) {
    SCOPED_TRACE(rows);
    // The head is 199 bytes and its last four are the row count, lowest byte first. 5,001 is
    // 0x1389, so byte 195 is 0x89 and byte 196 is 0x13. Byte 198 can stay zero because both counts
    // are below 2^24.
    core::Bytes head(199, 0);
    head[195] = static_cast<std::uint8_t>(rows);
    head[196] = static_cast<std::uint8_t>(rows >> 8);
    head[197] = static_cast<std::uint8_t>(rows >> 16);
    // Announces the full length but sends only the head. The count in the head agrees with the
    // announced length, so nothing but the number of rows is wrong.
    node_.answer_code(36, NodeScript{.payload = head, .length = 199 + 109 * rows});
    const Answer answer = call("nft_details", args);
    ASSERT_FALSE(answer) << *answer;
    EXPECT_EQ(answer.error(), "NFT details response refused: node " + node_.address_text() +
                                  " answered " + (rows == 5001 ? "5,001" : "615,675") +
                                  " entries; an NFT's history holds at most 5,000.");
  }
  // This one is sent in full, 199 + 545,000 bytes. 5,000 is 0x1388, which fills two bytes of the
  // count, and the empty rows are enough since only their number is checked.
  core::Bytes full(199 + 109 * 5000, 0);
  full[195] = 5000 & 0xff;
  full[196] = 5000 >> 8;
  node_.answer_code(36, NodeScript{.payload = full});
  const Answer answer = call("nft_details", args);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(Json::parse(*answer)["history"].size(), 5000u);
}

// A list reply of one request road: the command and its arguments, the code it sends, the reply
// and what comes of it (the count of entries answered, or the failure text).
struct ListRoad {
  // Shown with each failure, since several roads use the same command with different counts.
  std::string name;
  std::string command;
  Json args;
  std::uint8_t code;
  core::Bytes reply;
  std::size_t answered;  // entries answered when `refusal` is empty
  std::string refusal;
};

// `count` copies of `row` behind `head`.
core::Bytes rows_after(core::Bytes head, const core::Bytes& row, std::size_t count) {
  // Reserved in one step because the largest replies here take about five million bytes. The head
  // is passed by value and may be empty, as for lists that carry no count.
  head.reserve(head.size() + row.size() * count);
  for (std::size_t i = 0; i < count; ++i) head.insert(head.end(), row.begin(), row.end());
  return head;
}

// Every road that answers a list takes no more entries than its request asked for, or for a
// request that names no count, than its kind's cap; and no entry larger than an entry can be.
// Each refusal names the node and the counts, before the entries are built.
TEST_F(QueryCommands, EveryListReplyHoldsNoMoreEntriesThanWereAsked) {
  // The roads mostly come in pairs, the largest reply that is taken and the first one refused, so
  // a limit that is off by one fails on one side or the other.
  const std::string node = node_.address_text();
  // The count in the head and the number of entries behind it agree, so a refusal is about the
  // number and not about a damaged reply. By default an entry is small, one transaction byte and
  // no earnings; the other arguments enlarge it.
  auto history = [](std::uint32_t count, std::size_t transaction_bytes = 1,
                    std::size_t earnings = 0) {
    testing::ChainTransaction tx{chain().transfer.txid, 7, core::Bytes(transaction_bytes, 0x02)};
    const std::vector<core::Bytes> earned(earnings, testing::miner_earning(0, "BVTC", 0, 5));
    return rows_after(u32(count), testing::history_entry(tx, earned), count);
  };
  // 40 bytes of zeros and a 4-byte count make the 44-byte head, and 201-byte rows follow it.
  auto campaign = [](std::uint32_t count) {
    core::Bytes head(40, 0);
    core::append_le(head, count);
    core::Bytes row(201, 0);
    row[0] = 1;
    return rows_after(head, row, count);
  };
  // Blanks fill the name up to its width and 0x01 bytes fill the rest of the row, so
  // padded("TOKA", 15, 79) is a 15-byte ticker followed by 64 other bytes.
  auto padded = [](std::string text, std::size_t width, std::size_t total) {
    text.resize(width, ' ');
    text.resize(total, '\x01');
    return bytes_of(text);
  };
  const core::Bytes token_row = padded("TOKA", 15, 79);
  const core::Bytes catalog_row = padded("TOKA", 15, 102);
  // 32 bytes of id and 28 more make the 60 bytes of an NFT row.
  const core::Bytes nft_row = cat({core::Bytes(32, 0xAB), padded("KITTY", 15, 28)});
  const core::Bytes balance_row = padded("TOKA", 15, 27);
  // The headings are numbered, but the blocks are copies of one contract. The 250 entries expected
  // below therefore also show that equal contracts are not merged.
  const auto loans = [](std::size_t count) {
    std::string text;
    for (std::size_t i = 1; i <= count; ++i) {
      text += "contract_" + std::to_string(i) + ":\n" +
              chain().loan_contracts.at(chain().loan_contract.txid);
    }
    return bytes_of(text);
  };
  const Json market{{"advertiser", kOwn}, {"campaign", "1"}, {"skip", 0}, {"limit", 100}};
  const Json latest{{"limit", 10}};
  const Json page{{"skip", 0}, {"limit", 100}};
  const std::string latest_refused = "Latest transaction response refused: node " + node;
  // The limit is the smaller of what was asked and the kind's cap. A limit of 0 names no count, so
  // the cap of 1,000 stands alone; with 5,000 asked the cap still decides, and the text then gives
  // both numbers.
  const std::vector<ListRoad> roads = {
      {"latest, as asked", "latest_address_transactions", latest, 46, history(10), 10, {}},
      {"latest, one more", "latest_address_transactions", latest, 46, history(11), 0,
       latest_refused + " answered 11 entries to a request for 10."},
      {"page, as asked", "paged_address_history", page, 44, history(100), 100, {}},
      {"page, one more", "paged_address_history", page, 44, history(101), 0,
       latest_refused + " answered 101 entries to a request for 100."},
      {"page of no count, at the cap",
       "paged_address_history",
       {{"skip", 0}, {"limit", 0}},
       44,
       history(1000),
       1000,
       {}},
      {"page of no count, past the cap",
       "paged_address_history",
       {{"skip", 0}, {"limit", 0}},
       44,
       history(1001),
       0,
       latest_refused + " answered 1,001 entries; a history reply holds at most 1,000."},
      {"page asking past the cap",
       "paged_address_history",
       {{"skip", 0}, {"limit", 5000}},
       44,
       history(1001),
       0,
       latest_refused +
           " answered 1,001 entries to a request for 5,000; a history reply holds at most 1,000."},
      {"the largest transaction",
       "latest_address_transactions",
       latest,
       46,
       history(1, 4096),
       1,
       {}},
      {"a transaction past it", "latest_address_transactions", latest, 46, history(1, 4097), 0,
       latest_refused + " answered a transaction of 4,097 bytes; a transaction takes at most "
                        "4,096."},
      {"the most miner earnings",
       "latest_address_transactions",
       latest,
       46,
       history(1, 1, 64),
       1,
       {}},
      {"one earning more", "latest_address_transactions", latest, 46, history(1, 1, 65), 0,
       latest_refused + " answered 65 miner earnings of one transaction; a transaction has at "
                        "most 64."},
      {"campaign, as asked", "marketing_campaign_history", market, 47, campaign(100), 100, {}},
      {"campaign, one more", "marketing_campaign_history", market, 47, campaign(101), 0,
       "Marketing campaign response refused: node " + node +
           " answered 101 entries to a request for 100."},
      {"token list at its cap", "token_list", {}, 31, rows_after({}, token_row, 50000), 50000, {}},
      {"token list past it",
       "token_list",
       {},
       31,
       rows_after({}, token_row, 50001),
       0,
       "Token list response refused: node " + node +
           " answered 50,001 entries; a token list holds at most 50,000."},
      {"token catalog at its cap",
       "token_catalog",
       {},
       48,
       rows_after(u32(50000), catalog_row, 50000),
       50000,
       {}},
      {"token catalog past it",
       "token_catalog",
       {},
       48,
       rows_after(u32(50001), catalog_row, 50001),
       0,
       "Token catalog response refused: node " + node +
           " answered 50,001 entries; a token catalog holds at most 50,000."},
      {"NFT list at its cap", "nft_list", {}, 32, rows_after({}, nft_row, 50000), 50000, {}},
      {"NFT list past it",
       "nft_list",
       {},
       32,
       rows_after({}, nft_row, 50001),
       0,
       "NFT list response refused: node " + node +
           " answered 50,001 entries; an NFT list holds at most 50,000."},
      {"balances at their cap",
       "get_active_wallet_balances",
       {},
       23,
       rows_after({}, balance_row, 50000),
       50000,
       {}},
      {"balances past it",
       "get_active_wallet_balances",
       {},
       23,
       rows_after({}, balance_row, 50001),
       0,
       "Balance response refused: node " + node +
           " answered 50,001 entries; a balance list holds at most 50,000."},
      {"loan contracts at their cap", "loan_contracts", {}, 37, loans(250), 250, {}},
      {"loan contracts past it",
       "loan_contracts",
       {},
       37,
       loans(251),
       0,
       "Loan contract response refused: node " + node +
           " answered 251 entries; a loan contract list holds at most 250."},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    // The payload goes out in full with its true length, so these refusals are about counts and
    // sizes inside a complete reply; the next test is about announced lengths.
    node_.answer_code(road.code, NodeScript{.payload = road.reply});
    const Answer answer = call(road.command, road.args);
    if (road.refusal.empty()) {
      ASSERT_TRUE(answer) << answer.error();
      const Json answered = Json::parse(*answer);
      // The campaign history answers an object that holds its entries under rows, while the other
      // lists are arrays themselves.
      EXPECT_EQ((answered.is_object() ? answered["rows"] : answered).size(), road.answered);
    } else {
      ASSERT_FALSE(answer) << answer->substr(0, 200);
      EXPECT_EQ(answer.error(), road.refusal);
    }
  }
}

// A list reply longer than its road can answer (as many entries as the request may take, each at
// its largest) is refused at its length, before its bytes are read: the node announces a frame of
// up to 64 MiB and sends only a head of well-formed entries, so reading on would wait out the
// read limit. A list of fixed-width rows is refused as its decoder refuses the rows its length
// holds; a reply of exactly the longest length is read and answered.
TEST_F(QueryCommands, EveryListRoadRefusesAReplyLongerThanItsListAtItsLength) {
  const std::string node = node_.address_text();
  auto history = [](std::uint32_t count, std::size_t transaction_bytes = 1,
                    std::size_t earnings = 0) {
    testing::ChainTransaction tx{chain().transfer.txid, 7, core::Bytes(transaction_bytes, 0x02)};
    const std::vector<core::Bytes> earned(earnings, testing::miner_earning(0, "BVTC", 0, 5));
    return rows_after(u32(count), testing::history_entry(tx, earned), count);
  };
  const auto refused = [&](const std::string& reply, const std::string& what) {
    return reply + " response refused: node " + node + " answered " + what + ".";
  };
  // The longest frame of whole rows behind `head`.
  const auto whole_rows = [](std::uint32_t head, std::uint32_t row) {
    // The division drops the part of a row that does not fit. With a head of 44 and rows of 201
    // that leaves 333,874 rows and a frame of 67,108,718 bytes.
    return head + (core::kMaxRpcReplyLen - head) / row * row;
  };
  const Json market{{"advertiser", kOwn}, {"campaign", "1"}, {"skip", 0}, {"limit", 100}};
  // head is what the node really sends and length is what it announces, so the two differ on
  // purpose in every row.
  struct Road {
    std::string name;
    std::string command;
    Json args;
    std::uint8_t code;
    core::Bytes head;
    std::uint32_t length;
    std::string refusal;
  };
  const std::string latest = "Latest transaction";
  // An entry at its largest is 5,932 bytes and the count before the entries is 4, so 10 entries
  // take 59,324 bytes, 100 take 593,204 and 1,000 take 5,932,004. These entries vary in size, so
  // the refusal speaks of bytes. Fixed rows can be counted from the length: (67,108,864 - 4) / 102
  // gives the catalog's 657,930. One byte past 50,000 token rows is no whole number of rows and is
  // again told in bytes.
  const std::vector<Road> roads = {
      {"latest",
       "latest_address_transactions",
       {{"limit", 10}},
       46,
       history(3),
       core::kMaxRpcReplyLen,
       refused(latest, "67,108,864 bytes, more than the 59,324 bytes that 10 entries take")},
      {"page",
       "paged_address_history",
       {{"skip", 0}, {"limit", 100}},
       44,
       history(3),
       core::kMaxRpcReplyLen,
       refused(latest, "67,108,864 bytes, more than the 593,204 bytes that 100 entries take")},
      {"page of no count",
       "paged_address_history",
       {{"skip", 0}, {"limit", 0}},
       44,
       history(3),
       core::kMaxRpcReplyLen,
       refused(latest, "67,108,864 bytes, more than the 5,932,004 bytes that 1,000 entries take")},
      {"campaign", "marketing_campaign_history", market, 47,
       rows_after(cat({core::Bytes(40, 0), u32(333'874)}), core::Bytes(201, 1), 3),
       whole_rows(44, 201),
       refused("Marketing campaign",
               "333,874 entries to a request for 100; a campaign history "
               "reply holds at most 1,000")},
      {"token list",
       "token_list",
       {},
       31,
       core::Bytes(79 * 3, 'T'),
       whole_rows(0, 79),
       refused("Token list", "849,479 entries; a token list holds at most 50,000")},
      {"token list, not of whole rows",
       "token_list",
       {},
       31,
       core::Bytes(79 * 3, 'T'),
       79 * 50'000 + 1,
       refused("Token list",
               "3,950,001 bytes, more than the 3,950,000 bytes that 50,000 entries "
               "take")},
      {"token catalog",
       "token_catalog",
       {},
       48,
       rows_after(u32(657'930), core::Bytes(102, 'T'), 3),
       whole_rows(4, 102),
       refused("Token catalog", "657,930 entries; a token catalog holds at most 50,000")},
      {"NFT list",
       "nft_list",
       {},
       32,
       core::Bytes(60 * 3, 'K'),
       whole_rows(0, 60),
       refused("NFT list", "1,118,481 entries; an NFT list holds at most 50,000")},
      {"balances",
       "get_active_wallet_balances",
       {},
       23,
       core::Bytes(27 * 3, 'B'),
       whole_rows(0, 27),
       refused("Balance", "2,485,513 entries; a balance list holds at most 50,000")},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    node_.answer_code(road.code, NodeScript{.payload = road.head, .length = road.length});
    const Answer answer = call(road.command, road.args);
    ASSERT_FALSE(answer) << answer->substr(0, 200);
    EXPECT_EQ(answer.error(), road.refusal);
  }

  // Ten entries at their largest are answered; a byte more is refused at the length.
  core::Bytes largest = history(10, 4096, 64);
  // Confirms that the helper builds the longest reply, 4 + 10 * 5,932 bytes; otherwise the
  // boundary below would be tested in the wrong place.
  ASSERT_EQ(largest.size(), 59'324u);
  node_.answer_code(46, NodeScript{.payload = largest});
  const Answer answered = call("latest_address_transactions", {{"limit", 10}});
  ASSERT_TRUE(answered) << answered.error();
  EXPECT_EQ(Json::parse(*answered).size(), 10u);
  // The extra byte is really sent. The text still speaks of the length and not of trailing bytes,
  // so the length is judged before the entries are decoded.
  largest.push_back(0);
  node_.answer_code(46, NodeScript{.payload = largest});
  EXPECT_EQ(call("latest_address_transactions", {{"limit", 10}}).error(),
            refused(latest, "59,325 bytes, more than the 59,324 bytes that 10 entries take"));
}

// The chain's loan contract block with the value of `key` replaced.
std::string loan_block_with(std::string_view key, std::string_view value) {
  // The line break in front lets the first key be found like the others, and it also ends the
  // heading added at the return.
  std::string text = "\n" + chain().loan_contracts.at(chain().loan_contract.txid);
  // With the line break and the equals sign around it, the key matches a whole key at the start of
  // a line and not the tail of a longer one.
  const std::string opening = "\n" + std::string(key) + "=";
  const auto at = text.find(opening);
  // The fatal assertion cannot be used in a function that returns a value, so a missing key is
  // reported here without ending the test.
  EXPECT_NE(at, std::string::npos) << key;
  const auto from = at + opening.size();
  // Replaces the text up to the end of the line, whatever its length, and leaves the line break
  // that separates it from the next field.
  text.replace(from, text.find('\n', from) - from, value);
  return "contract_1:" + text;
}

// A loan figure is taken only when it fits its field: a count or a time past its width is
// refused with the field's name and the node, never cut to its low bits.
TEST_F(QueryCommands, LoanFiguresThatDoNotFitTheirFieldAreRefused) {
  const std::string refused =
      "Loan contract response refused: node " + node_.address_text() + " answered ";
  // There are two kinds of refusal. A number that can be read but is too large for its field is
  // told with the field's largest value; one that cannot be read as an unsigned 64-bit number,
  // such as -1 or 2^64, is called invalid. Cut to their low bits the first kind would look
  // plausible: 257 would become 1, 300 would become 44 and 4294967301 would become 5.
  const struct {
    std::string key, value;
    // Needed because the answer names some figures differently: number_of_payments appears as
    // payment_number and max_late_payments as grace_period.
    std::string view_key;  // the figure in the answer, when taken
    // Typed as JSON because counts come back as numbers, while an atomic amount comes back as text
    // that keeps its 64 bits exact.
    Json shown;
    std::string refusal;
  } cases[] = {
      {"start_timestamp", "4294967295", "start_timestamp", 4294967295u, {}},
      {"start_timestamp",
       "4294967296",
       {},
       {},
       refused + "start_timestamp 4294967296, more than its field holds (4294967295)."},
      {"start_timestamp",
       "4294967301",
       {},
       {},
       refused + "start_timestamp 4294967301, more than its field holds (4294967295)."},
      {"number_of_payments", "+0255", "payment_number", 255, {}},
      {"number_of_payments",
       "256",
       {},
       {},
       refused + "number_of_payments 256, more than its field holds (255)."},
      {"number_of_payments",
       "300",
       {},
       {},
       refused + "number_of_payments 300, more than its field holds (255)."},
      {"max_late_payments", "255", "grace_period", 255, {}},
      {"max_late_payments",
       "257",
       {},
       {},
       refused + "max_late_payments 257, more than its field holds (255)."},
      {"max_late_payments",
       "18446744073709551616",
       {},
       {},
       "Loan contract response has invalid max_late_payments."},
      {"loaned_count_atomic", "18446744073709551615", "loan_amount", "18446744073709551615", {}},
      {"loaned_count_atomic",
       "18446744073709551616",
       {},
       {},
       "Loan contract response has invalid loaned_count_atomic."},
      {"remaining_after_pending_atomic",
       "-1",
       {},
       {},
       "Loan contract response has invalid remaining_after_pending_atomic."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + "=" + c.value);
    node_.answer_code(37, NodeScript{.payload = bytes_of(loan_block_with(c.key, c.value))});
    const Answer answer = call("loan_contracts");
    if (c.refusal.empty()) {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ(Json::parse(*answer)[0][c.view_key], c.shown);
    } else {
      EXPECT_EQ(failure_of(answer), c.refusal);
    }
  }
}

// A vanity lookup answers a vanity address of the looked-up address's network or nothing; an
// availability check's owner is a short address. Any other text is refused, not shown.
TEST_F(QueryCommands, VanityRepliesThatAreNoAddressAreRefused) {
  const std::string node = node_.address_text();
  const std::string not_vanity = "Vanity address response refused: node " + node +
                                 " answered text that is not a vanity address (1 to 20 letters, "
                                 "then .bvtc).";
  const std::string not_owner = "Vanity availability response refused: node " + node +
                                " answered text that is not a short address.";
  // Twenty letters are the most a name may have, so this is accepted, and one more q in front of
  // it is refused.
  const std::string twenty(20, 'q');
  // Outer white space and upper case are put right, but a blank or control byte inside is refused.
  // An empty reply means no vanity address for a lookup and a free name for an availability check.
  // "alice.bvc" is well formed but belongs to the other network. The reply with \x01 is written as
  // two literals because the c and e after it are hex digits and would be read as part of the
  // escape.
  const struct {
    std::string command;
    std::string reply;
    std::string expected;  // the answer, or the failure text
  } cases[] = {
      {"lookup_address_vanity", " alice.bvtc\r\n", R"("alice.bvtc")"},
      {"lookup_address_vanity", "Alice.BVTC", R"("alice.bvtc")"},
      {"lookup_address_vanity", twenty + ".bvtc", "\"" + twenty + ".bvtc\""},
      {"lookup_address_vanity", "  \n ", "null"},
      {"lookup_address_vanity", "q" + twenty + ".bvtc", not_vanity},
      {"lookup_address_vanity",
       "ali\x01"
       "ce.bvtc",
       not_vanity},
      {"lookup_address_vanity", "alice\x7f.bvtc", not_vanity},
      {"lookup_address_vanity", "a\xff.bvtc", not_vanity},
      {"lookup_address_vanity", "al\xc3\xa9.bvtc", not_vanity},
      {"lookup_address_vanity", "al ice.bvtc", not_vanity},
      {"lookup_address_vanity", "alice .bvtc", not_vanity},
      {"lookup_address_vanity", "alice.bvc", not_vanity},
      {"lookup_address_vanity", "alice", not_vanity},
      {"lookup_address_vanity", ".bvtc", not_vanity},
      {"lookup_address_vanity", "alice.bvtc.bvtc", not_vanity},
      {"lookup_address_vanity", std::string(kChainCounterparty), not_vanity},
      {"check_vanity_address_availability", std::string(kChainCounterparty) + "\n",
       R"({"vanity_address":"alice.bvtc","available":false,"owner":")" +
           std::string(kChainCounterparty) + R"("})"},
      {"check_vanity_address_availability", "\t",
       R"({"vanity_address":"alice.bvtc","available":true,"owner":null})"},
      {"check_vanity_address_availability", "bob.bvtc", not_owner},
      {"check_vanity_address_availability", std::string(kChainCounterparty) + "\x01", not_owner},
      {"check_vanity_address_availability", "\xff", not_owner},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " <- " + c.reply);
    // One table serves two commands, and this picks both the code to script and the argument to
    // send.
    const bool lookup = c.command == "lookup_address_vanity";
    node_.answer_code(lookup ? 40 : 45, NodeScript{.payload = bytes_of(c.reply)});
    const Answer answer =
        lookup ? call(c.command, {{"address", kOwn}}) : call(c.command, {{"vanityName", "alice"}});
    EXPECT_EQ(answer ? *answer : answer.error(), c.expected);
  }
}

// The text arrives in place of the handshake and so counts as a failure of the connection, which
// is told behind the command's label. The same kind of text in a reply is passed on bare, as
// RepliesAreCheckedBeforeTheyAreRead shows.
TEST_F(QueryCommands, ATransportFailureCarriesTheCommandsLabel) {
  node_.push_script(
      NodeScript{.handshake = testing::HandshakeScript::kTextThenClose, .text = "error: busy"});
  const Answer answer = call("network_info");
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("Network info lookup failed: ")) << answer.error();
}

}  // namespace
}  // namespace brevane::app
