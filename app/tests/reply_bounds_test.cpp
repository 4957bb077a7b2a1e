// Every request code the commands send, from the node client's own table of reply bounds, against
// a node that answers it with a frame of 64 MiB, a length that lies either way, and the largest
// reply its bound allows in its costliest shape. Each call is refused naming the node or answered
// within its bound, and what the call adds to the process's peak memory stays far below what such
// a frame would cost when taken whole.
#include "standalone_tools/connections/reply_bounds.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "chain_scenario.h"
#include "command_contract/dispatcher.h"
#include "command_contract/task_pool.h"
#include "common/little_endian.h"
#include "dispatch_call.h"
#include "sanitizer_build.h"
#include "settings_env_fixture.h"
#include "shell/headless_platform.h"
#include "test_node.h"
#include "wallet_app/reply_text.h"
#include "wallet_app/shared_rpc.h"
#include "wallet_app/wallet_state.h"

namespace brevane::app::reply_bounds_test {
namespace {

using Json = nlohmann::ordered_json;
using core::Bytes;
using core::NodeRequestCode;
using testing::NodeScript;
using testing::ReplyScript;

constexpr const char* kOwn = "0123456789abcdef0123456789abcdef01234567.bvtc";
constexpr const char* kHash = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
// The most a call may add to what the process holds: a bridge starts at some 17 MB, and its peak
// stays under 200 MB. What earlier tests of this process left resident is not the call's.
constexpr std::uint64_t kMostGrowthKiB = (200 - 20) * 1024;

// The costliest shape of a code's reply: a head (with its entry count at `count_at`), then
// entries or text, each one `unit` at its largest.
struct Shape {
  Bytes head;
  Bytes unit;
  std::optional<std::size_t> count_at{};
};

Bytes filled(std::size_t size, std::uint8_t byte) {
  return Bytes(size, byte);
}

// One loan contract with every text and payment at its longest value and every figure at the
// most its field holds, CR LF line ends: it is read whole.
Bytes longest_loan_contract() {
  const std::string value(core::kMostLoanValueBytes, 'x');
  const std::map<std::string_view, std::string> figures = {
      {"start_timestamp", "4294967295"},
      {"number_of_payments", "255"},
      {"max_late_payments", "255"},
  };
  std::string text = "contract_" + std::string(kHash) + ":\r\n";
  for (std::string_view key : core::kLoanContractKeys) {
    std::string shown = value;
    if (const auto figure = figures.find(key); figure != figures.end()) {
      shown = figure->second;
    } else if (key.ends_with("_atomic")) {
      shown = "18446744073709551615";
    }
    text += std::string(key) + "=" + shown + "\r\n";
  }
  for (std::uint32_t n = 1; n <= core::kMostLoanPayments; ++n) {
    for (std::string_view suffix : core::kLoanPaymentKeys) {
      text += "payment_" + std::to_string(n) + std::string(suffix) + "=" + value + "\r\n";
    }
  }
  return Bytes(text.begin(), text.end());
}

Shape shape_of(NodeRequestCode code) {
  using enum NodeRequestCode;
  switch (code) {
    case kAddressBalances:
      return {{}, filled(27, 0xFF)};
    case kTokenList:
      return {{}, filled(79, 0xFF)};
    case kNftList:
      return {{}, filled(60, 0xFF)};
    case kTokenCatalog:
      return {filled(4, 0), filled(102, 0xFF), 0};
    case kNftDetails:
      return {filled(199, 0xFF), filled(109, 0xFF), 195};
    case kMarketingCampaignHistory:
      return {filled(44, 0), filled(201, 0xFF), 40};
    case kAddressHistoryPage:
    case kLatestAddressTransactions: {
      testing::ChainTransaction tx{kHash, 7, Bytes(core::kMostTransactionBytes, 0x02)};
      const std::vector<Bytes> earned(core::kMostMinerEarnings,
                                      testing::miner_earning(0, "\xFF\xFF\xFF", 0, 5));
      return {filled(4, 0), testing::history_entry(tx, earned), 0};
    }
    case kLoanContract:
    case kAddressLoanContracts:
      return {{}, longest_loan_contract()};
    default:  // a text, or a short layout answered in text
      return {{}, {0xFF}};
  }
}

// The frame of `entries` units after the head, its count set to them; written as made.
NodeScript frame_of(const Shape& shape, std::uint64_t entries) {
  NodeScript script{.payload = shape.head, .unit = shape.unit, .repeat = entries};
  if (shape.count_at) {
    for (int i = 0; i < 4; ++i) {
      script.payload[*shape.count_at + i] = static_cast<std::uint8_t>(entries >> (8 * i));
    }
  }
  return script;
}

std::uint64_t units_in(const Shape& shape, std::uint64_t bytes) {
  return (bytes - shape.head.size()) / shape.unit.size();
}

// A figure of this process's status in KiB ("VmHWM", "VmRSS").
std::uint64_t status_kib(std::string_view name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(name) && line[name.size()] == ':') {
      return std::stoull(line.substr(name.size() + 1));
    }
  }
  return 0;
}

// Sets the peak to what is resident now, after what earlier cases freed went back to the system,
// and answers that: the case's peak is its own.
std::uint64_t clear_peak() {
  ::malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  return status_kib("VmRSS");
}

class ReplyBounds : public brevane::testing::SettingsEnvTest {
 protected:
  void SetUp() override {
    SettingsEnvTest::SetUp();
    // The node sections the builders read the base coin from; signing needs no wallet key.
    write(dir() / "settings.ini",
          "[Paths]\nBLOCK_PATH = \"/n/blocks\"\nTORRENT_PATH = torrents\nDB_PATH = \"/n/state\"\n"
          "WALLET_PATH = \"/n/wallets\"\nWALLET_NAME = \"node.wallet\"\nBALANCE_SHEET = "
          "\"/n/balance_sheet\"\n[Settings]\nPUBLIC_IP = \"203.0.113.7\"\nRPC_PORT = \"50050\"\n"
          "TESTNET_RPC_PORT = \"50053\"\nINCOMING_CONNECTIONS = \"1\"\nOUTGOING_CONNECTIONS = "
          "\"2\"\n[Piggyback]\nPIGGYBACK_1 = 127.0.0.1:1\n[Postgres-Testnet]\nuser = "
          "brevane_gui\ndbname = brevane_gui\n[GUI]\nREQUIRE_KEY_BEFORE_SIGNING = false\n");
    core::env_set(core::kSettingsPathVariable, (dir() / "settings.ini").string());
    // The scheduler's gaps and hold-backs pass on a clock of the test's own.
    RpcSchedulerHooks hooks;
    hooks.now = [this] { return RpcClock::time_point(RpcClock::duration(clock_.load())); };
    hooks.sleep = [this](RpcClock::duration d) { clock_ += d.count(); };
    state_.rpc_scheduler.set_hooks(std::move(hooks));
    register_all_commands(registry_);
    const auto& keys = testing::test_wallet_keys();
    ASSERT_TRUE(set_active_wallet(
        state_, ActiveWallet{"own.wallet", (dir() / "own.wallet").string(),
                             core::WalletKeys{kOwn, keys.public_key_hex, keys.private_key_hex},
                             std::nullopt, core::SecretString(std::string("wallet key"))}));
  }

  Answer call(const std::string& name, Json args) {
    args["broadcastNode"] = node_.address_text();
    return dispatch_and_wait(dispatcher_, name, Json::parse(args.dump()));
  }

  // The road of each code: a command that sends it, or for the signature check (asked only
  // about a saved transaction's signatures) its request as the verification sends it.
  std::map<NodeRequestCode, std::function<Answer()>> roads() {
    using enum NodeRequestCode;
    auto command = [this](std::string name, Json args = Json::object()) {
      return [this, name, args] { return call(name, args); };
    };
    const Json campaign{{"advertiser", kOwn}, {"campaign", "1"}, {"skip", 0}, {"limit", 0}};
    const Json burn{{"coin", "gold"}, {"nftSeries", 7}, {"value", "5"}, {"txfee", "10000"}};
    return {
        {kNetworkInfo, command("network_info")},
        {kBlockHeight, command("current_block_height")},
        {kNodeTime, command("test_broadcast_node_time")},
        {kBroadcastTransaction, command("broadcast_burn_transaction", burn)},
        {kTransactionById, command("transaction_by_txid", {{"txid", kHash}})},
        {kAddressBalances, command("get_active_wallet_balances")},
        {kVerifySignedMessage,
         [this]() -> Answer {
           NodeRequest request;
           request.label = "Transaction signature verification failed";
           request.code = kVerifySignedMessage;
           request.input = core::signed_message_input(kHash, kOwn, std::string(1332, '0'));
           request.node = node_.endpoint();
           request.keys = core::WalletKeys{kOwn, testing::test_wallet_keys().public_key_hex,
                                           testing::test_wallet_keys().private_key_hex};
           auto reply = run_node_request(state_, std::move(request));
           if (!reply) return Failure(std::move(reply.error()));
           return trimmed_lossy_text(*reply) == "valid" ? "valid" : "not valid";
         }},
        {kTokenList, command("token_list")},
        {kNftList, command("nft_list")},
        {kLoanContract, command("save_loan_payment_transaction",
                                {{"contractHash", kHash}, {"paybackAmount", "1"}})},
        {kTokenDetails, command("issue_token_details", {{"ticker", "TOKA"}})},
        {kNftDetails, command("nft_details", {{"nftName", "KITTY"}, {"series", 1}})},
        {kAddressLoanContracts, command("loan_contracts")},
        {kRegisterWallet, command("register_active_wallet")},
        {kAddressVanity, command("lookup_address_vanity", {{"address", kOwn}})},
        {kRegistrationStatus, command("check_wallet_registration")},
        {kAddressHistoryPage, command("paged_address_history", {{"skip", 0}, {"limit", 0}})},
        {kVanityOwner, command("check_vanity_address_availability", {{"vanityName", "alice"}})},
        {kLatestAddressTransactions, command("latest_address_transactions", {{"limit", 0}})},
        {kMarketingCampaignHistory, command("marketing_campaign_history", campaign)},
        {kTokenCatalog, command("token_catalog")},
        {kCollateralStatus, command("collateral_status", {{"contractHash", kHash}})},
    };
  }

  std::atomic<RpcClock::rep> clock_{0};
  testing::TestNode node_;
  HeadlessPlatform platform_;
  WalletState state_;
  CommandRegistry registry_;
  TaskPool pool_;
  Dispatcher dispatcher_{state_, platform_, registry_, pool_};
};

TEST_F(ReplyBounds, EveryCodeIsRefusedNamingTheNodeOrAnsweredWithinItsBound) {
  const std::string named = "node " + node_.address_text();
  auto roads = this->roads();
  for (const core::ReplyBound& bound : core::reply_bounds()) {
    const auto code = static_cast<unsigned>(bound.code);
    SCOPED_TRACE("request code " + std::to_string(code));
    ASSERT_TRUE(roads.contains(bound.code)) << "no road sends request code " << code;
    const Shape shape = shape_of(bound.code);
    // The roads ask no count, so each may take as many entries as its kind holds.
    const std::uint64_t most = core::most_reply_bytes(bound, 0);
    std::uint64_t fit = units_in(shape, most);
    if (bound.is_list()) fit = std::min<std::uint64_t>(fit, bound.most_entries);
    const NodeScript largest = frame_of(shape, fit);
    struct Case {
      std::string name;
      NodeScript script;
      std::string refusal;  // a part of the failure; empty: answered, or refused for its content
    };
    NodeScript whole = frame_of(shape, units_in(shape, core::kMaxRpcReplyLen));
    // A short reply (two entries or characters, or the one a contract's lookup takes) whose
    // length is a byte short of it, or three bytes past it.
    const std::uint64_t few = std::min<std::uint64_t>(2, units_in(shape, most));
    const auto made = static_cast<std::uint32_t>(shape.head.size() + few * shape.unit.size());
    NodeScript short_length = frame_of(shape, few);
    short_length.length = made - 1;
    NodeScript long_length = frame_of(shape, few);
    long_length.length = made + 3;
    long_length.reply = ReplyScript::kFrameThenClose;
    const Case cases[] = {
        {"a frame of 64 MiB", whole, std::string(bound.reply) + " response refused: " + named},
        {"a length short of what follows", short_length, "Broken reply frame from " + named},
        {"a length past what follows", long_length, "early eof"},
        {"the largest reply its bound allows", largest, {}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      node_.answer_every_code(
          [script = c.script](const testing::ReceivedFrame&) { return script; });
      const std::uint64_t before = clear_peak();
      const Answer answer = roads.at(bound.code)();
      const std::uint64_t peak = status_kib("VmHWM");
      if (!brevane::testing::kUnderAddressSanitizer) {
        EXPECT_LT(peak - std::min(peak, before), kMostGrowthKiB);
      }
      if (!c.refusal.empty()) {
        if (answer) {
          ADD_FAILURE() << "answered " << answer->substr(0, 200);
          continue;
        }
        EXPECT_NE(answer.error().find(c.refusal), std::string::npos) << answer.error();
      } else if (!answer) {
        // Its content may be refused, never its length.
        EXPECT_EQ(answer.error().find("bytes, more than the"), std::string::npos) << answer.error();
        EXPECT_EQ(answer.error().find("RPC reply payload too large"), std::string::npos)
            << answer.error();
      }
    }
  }
}

}  // namespace
}  // namespace brevane::app::reply_bounds_test
