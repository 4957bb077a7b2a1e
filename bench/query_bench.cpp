// The node query commands: one complete query through the dispatcher on loopback (the settings
// step, node address, key copy, scheduler, connect, handshake, frame, reply, decode, view), and
// the decoding of the largest address history reply taken (1,000 entries), warm and as a
// process's first call. The scheduler's 50 ms spacing runs on a clock of the benchmark's own, so
// the figure is the work of one query, not the spacing. And nft_details against the largest reply
// the node client takes.
//
// The list roads: every command that answers a list, against a node (in a process of its own, so
// that the peak memory counted is the wallet's alone) that sends a 64 MiB frame of well-formed
// entries, which the wallet refuses; and against the largest reply each road takes, which it
// answers. Each road's peak resident memory, from its own start, is its `peak_MB` counter.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>

#include "chain_scenario.h"
#include "command_contract/dispatcher.h"
#include "command_contract/task_pool.h"
#include "reply_bytes.h"
#include "shell/headless_platform.h"
#include "test_node.h"
#include "wallet_app/loan_contracts.h"
#include "wallet_app/node_replies.h"
#include "wallet_app/wallet_state.h"

namespace {

namespace app = brevane::app;
using app::testing::ChainScenario;

constexpr const char* kWallet = "0123456789abcdef0123456789abcdef01234567.bvtc";

const ChainScenario& chain() {
  static const ChainScenario scenario = app::testing::make_chain_scenario(kWallet);
  return scenario;
}

// A loaded wallet, the dispatcher and the loopback test node serving the chain scenario, with
// the settings file the commands read.
struct QueryRig {
  std::filesystem::path settings =
      std::filesystem::temp_directory_path() / "brevane-query-bench.ini";
  app::testing::TestNode node;
  app::WalletState wallet_state;
  std::atomic<app::RpcClock::rep> offset{0};
  app::HeadlessPlatform platform;
  app::CommandRegistry registry;
  app::TaskPool pool;
  app::Dispatcher dispatcher{wallet_state, platform, registry, pool};

  QueryRig() {
    std::ofstream(settings) << "[GUI]\n";
    ::setenv("SETTINGS_PATH", settings.c_str(), 1);
    app::testing::serve_chain_scenario(node, chain());
    app::RpcSchedulerHooks hooks;
    hooks.now = [this] { return app::RpcClock::now() + app::RpcClock::duration(offset.load()); };
    hooks.sleep = [this](app::RpcClock::duration d) { offset += d.count(); };
    wallet_state.rpc_scheduler.set_hooks(std::move(hooks));
    const auto& keys = app::testing::test_wallet_keys();
    (void)app::set_active_wallet(
        wallet_state, app::ActiveWallet{"bench.wallet", "/nonexistent/bench.wallet",
                                        brevane::core::WalletKeys{kWallet, keys.public_key_hex,
                                                                  keys.private_key_hex},
                                        std::nullopt, brevane::core::SecretString()});
    app::register_all_commands(registry);
  }
  ~QueryRig() { std::filesystem::remove(settings); }

  app::Answer call(const std::string& command, nlohmann::ordered_json args) {
    return call_node(node.address_text(), command, std::move(args));
  }
  app::Answer call_node(const std::string& node_text, const std::string& command,
                        nlohmann::ordered_json args) {
    args["broadcastNode"] = node_text;
    // As the page's text arrives: the parser keeps non-negative numbers unsigned.
    args = nlohmann::ordered_json::parse(args.dump());
    std::promise<app::Answer> answer;
    dispatcher.dispatch({command, args, [&](app::Answer a) { answer.set_value(a); }});
    return answer.get_future().get();
  }
};

void BM_NetworkInfoQuery(benchmark::State& state) {
  QueryRig rig;
  for (auto _ : state) {
    auto result = rig.call("network_info", nlohmann::ordered_json::object());
    if (!result) state.SkipWithError(result.error().c_str());
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_NetworkInfoQuery)->Unit(benchmark::kMillisecond)->UseRealTime();

// The NFT details reply with the most history rows that fit under the node client's 64 MiB reply
// limit, each row as the node lays it out.
brevane::core::Bytes largest_nft_details_reply() {
  constexpr std::uint32_t kRows = (64u * 1024 * 1024 - 199) / 109;  // 615,675
  brevane::testing::ReplyBytes reply;
  reply.text("KITTY", 15).u32(3).fill(0x22, 32).address(0x33, 2).text("ipfs://bafyKitty", 100);
  reply.address(0x44, 2).u32(kRows);
  brevane::testing::ReplyBytes row;
  row.fill(0x55, 32).u32(1197).u8(4).u8(2).address(0x33, 2).address(0x44, 2);
  row.text("KITTY", 15).u32(3).u64(1);
  reply.bytes.reserve(199 + std::size_t{109} * kRows);
  for (std::uint32_t i = 0; i < kRows; ++i) {
    reply.bytes.insert(reply.bytes.end(), row.bytes.begin(), row.bytes.end());
  }
  return std::move(reply.bytes);
}

constexpr const char* kTooManyRows = "NFT details response has more than 5000 history rows.";

// The command against a node that sends that reply: refused at its length, before its bytes
// are read.
void BM_NftDetailsOfTheLargestReply(benchmark::State& state) {
  QueryRig rig;
  rig.node.answer_code(36, app::testing::NodeScript{.payload = largest_nft_details_reply()});
  const nlohmann::ordered_json args{{"nftName", "KITTY"}, {"series", 3u}};
  for (auto _ : state) {
    auto result = rig.call("nft_details", args);
    if (result || result.error() != kTooManyRows) {
      state.SkipWithError(result ? "the reply was decoded" : result.error().c_str());
    }
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_NftDetailsOfTheLargestReply)->Unit(benchmark::kMillisecond)->UseRealTime();

// The decoder alone on that reply.
void BM_DecodeNftDetailsOfTheLargestReply(benchmark::State& state) {
  const brevane::core::Bytes reply = largest_nft_details_reply();
  for (auto _ : state) {
    auto decoded = app::decode_nft_details(reply);
    if (decoded || decoded.error() != kTooManyRows) state.SkipWithError("not refused");
    benchmark::DoNotOptimize(decoded);
  }
}
BENCHMARK(BM_DecodeNftDetailsOfTheLargestReply)->Unit(benchmark::kMicrosecond);

// The largest history reply the decoder takes: as many entries as a history reply may hold.
brevane::core::Bytes history_reply_at_the_cap() {
  const brevane::core::Bytes entry = app::testing::history_entry(
      chain().transfer, {app::testing::miner_earning(1, "BVTC", 0, 1250000)});
  std::vector<brevane::core::Bytes> entries(app::kMostHistoryEntries, entry);
  return app::testing::history_reply(app::kMostHistoryEntries, entries);
}

void decode_history(benchmark::State& state, const brevane::core::Bytes& reply) {
  auto decoded = app::decode_latest_transactions(reply, {"bench", app::kMostHistoryEntries});
  if (!decoded || decoded->size() != app::kMostHistoryEntries) {
    state.SkipWithError("decoding failed");
  }
  benchmark::DoNotOptimize(decoded);
}

// Warm: the allocator keeps the memory of the calls before.
void BM_DecodeAddressHistoryAtTheCap(benchmark::State& state) {
  const brevane::core::Bytes reply = history_reply_at_the_cap();
  for (auto _ : state) decode_history(state, reply);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_DecodeAddressHistoryAtTheCap)->Unit(benchmark::kMillisecond);

// Cold, as the first call of a process: the freed memory goes back to the system before each
// call, so every page the decoder touches is a fresh one.
void BM_DecodeAddressHistoryAtTheCapCold(benchmark::State& state) {
  const brevane::core::Bytes reply = history_reply_at_the_cap();
  for (auto _ : state) {
    state.PauseTiming();
    ::malloc_trim(0);
    state.ResumeTiming();
    decode_history(state, reply);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_DecodeAddressHistoryAtTheCapCold)->Unit(benchmark::kMillisecond);

// ---- the list roads ----

using brevane::core::Bytes;
using Json = nlohmann::ordered_json;
constexpr std::uint32_t kFrame = brevane::core::kMaxRpcReplyLen;

// `count` copies of `row` behind `head`.
Bytes rows_after(Bytes head, const Bytes& row, std::size_t count) {
  head.reserve(head.size() + row.size() * count);
  for (std::size_t i = 0; i < count; ++i) head.insert(head.end(), row.begin(), row.end());
  return head;
}

Bytes u32_bytes(std::uint32_t value) {
  brevane::testing::ReplyBytes reply;
  return reply.u32(value).bytes;
}

// `count` history entries of `transaction_bytes` bytes and `earnings` miner earnings each.
Bytes history(std::uint32_t count, std::size_t transaction_bytes, std::size_t earnings) {
  app::testing::ChainTransaction tx{chain().transfer.txid, 7, Bytes(transaction_bytes, 0x02)};
  const std::vector<Bytes> earned(earnings, app::testing::miner_earning(0, "BVTC", 0, 5));
  return rows_after(u32_bytes(count), app::testing::history_entry(tx, earned), count);
}

Bytes campaign_rows(std::uint32_t count) {
  brevane::testing::ReplyBytes head;
  head.fill(0, 40).u32(count);
  brevane::testing::ReplyBytes row;
  row.u8(1).fill(0x0f, 32).u32(5).u32(100).u64(8).text("banner", 6).text("shoes", 40);
  row.text("Buy shoes", 100).u8(1).u8(2).u16(300).u16(350);
  return rows_after(std::move(head.bytes), row.bytes, count);
}

Bytes token_rows(std::uint32_t count) {
  brevane::testing::ReplyBytes row;
  row.text("TOKA", 15).text(chain().swap.txid, 64);
  return rows_after({}, row.bytes, count);
}

Bytes catalog_rows(std::uint32_t count) {
  brevane::testing::ReplyBytes row;
  row.text("TOKA", 15).fill(0xaa, 32).address(0x11, 2).u32(5).u64(100).u64(90).u64(10).u32(3);
  row.u8(0);
  return rows_after(u32_bytes(count), row.bytes, count);
}

Bytes nft_rows(std::uint32_t count) {
  brevane::testing::ReplyBytes row;
  row.fill(0xab, 32).text("KITTY", 15).u32(3).u8(0).u64(9);
  return rows_after({}, row.bytes, count);
}

Bytes balance_rows(std::uint32_t count) {
  brevane::testing::ReplyBytes row;
  row.text("TOKA", 15).u32(0).u64(4000);
  return rows_after({}, row.bytes, count);
}

// Loan contract blocks, the chain's own contract under new headers: `count` of them, or as many
// as `bytes` bytes hold.
Bytes loan_blocks(std::size_t bytes, std::size_t count = SIZE_MAX) {
  const std::string& block = chain().loan_contracts.at(chain().loan_contract.txid);
  std::string text;
  text.reserve(bytes);
  for (std::size_t i = 1; i <= count; ++i) {
    const std::string header = "contract_" + std::to_string(i) + ":\n";
    if (text.size() + header.size() + block.size() > bytes) break;
    text += header;
    text += block;
  }
  return Bytes(text.begin(), text.end());
}

// The most loan contracts a list takes, each listing the most payments its count can name (255),
// within one 64 MiB frame.
Bytes loan_blocks_of_the_most_payments() {
  std::string block = chain().loan_contracts.at(chain().loan_contract.txid);
  block += "number_of_payments=255\n";
  for (int i = 1; i <= 255; ++i) {
    const std::string p = "payment_" + std::to_string(i);
    block += p + "_txid=" + chain().transfer.txid + "\n" + p + "_amount=10500000000\n" + p +
             "_payee=" + kWallet + "\n" + p + "_date=2026-12-01T10:00:00Z\n";
  }
  std::string text;
  for (std::size_t i = 1; i <= brevane::app::kMostLoanContracts; ++i) {
    text += "contract_" + std::to_string(i) + ":\n" + block;
  }
  return Bytes(text.begin(), text.end());
}

// A loopback node in a process of its own that answers request `code` with the reply `make`
// builds there: neither the reply's bytes nor the node's copies count in this process's memory.
class NodeApart {
 public:
  NodeApart(std::uint8_t code, const std::function<Bytes()>& make) {
    int to_parent[2];
    int from_parent[2];
    if (::pipe(to_parent) != 0 || ::pipe(from_parent) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(to_parent[0]);
      ::close(from_parent[1]);
      {
        app::testing::TestNode node;
        node.answer_code(code, app::testing::NodeScript{.payload = make()});
        const std::string line = node.address_text() + "\n";
        if (::write(to_parent[1], line.data(), line.size()) < 0) ::_exit(1);
        char byte;
        while (::read(from_parent[0], &byte, 1) > 0) {
        }
      }
      ::_exit(0);
    }
    ::close(to_parent[1]);
    ::close(from_parent[0]);
    stop_ = from_parent[1];
    for (char c; ::read(to_parent[0], &c, 1) == 1 && c != '\n';) address_ += c;
    ::close(to_parent[0]);
  }
  NodeApart(const NodeApart&) = delete;
  NodeApart& operator=(const NodeApart&) = delete;
  ~NodeApart() {
    ::close(stop_);
    ::waitpid(pid_, nullptr, 0);
  }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  int stop_ = -1;
  std::string address_;
};

// The process's peak resident memory is set back to what it holds now (Linux: clear_refs 5).
void reset_peak_memory() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// The peak resident memory since the last reset, in MB (VmHWM).
double peak_memory_mb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// One list road: the command and its arguments, the request code, the reply and whether it is
// within the road's caps (answered) or not (refused).
struct Road {
  const char* command;
  Json args;
  std::uint8_t code;
  std::function<Bytes()> reply;
  bool answered;
};

void BM_ListRoad(benchmark::State& state, const Road& road) {
  // The node's process is made before this one starts any thread of its own.
  NodeApart node(road.code, road.reply);
  QueryRig rig;
  ::malloc_trim(0);
  reset_peak_memory();
  std::string refusal;
  for (auto _ : state) {
    auto result = rig.call_node(node.address(), road.command, road.args);
    if (result.has_value() != road.answered) {
      state.SkipWithError(result ? "the reply was answered" : result.error().c_str());
      break;
    }
    if (!result) refusal = result.error();
    benchmark::DoNotOptimize(result);
  }
  state.counters["peak_MB"] = peak_memory_mb();
  if (!refusal.empty()) state.SetLabel(refusal.substr(0, 60));
}

const Json kLatest{{"limit", 10}};
const Json kPage{{"skip", 0}, {"limit", 100}};
const Json kCampaign{{"advertiser", kWallet}, {"campaign", "1"}, {"skip", 0}, {"limit", 100}};

// 64 MiB frames of well-formed entries: refused.
BENCHMARK_CAPTURE(BM_ListRoad, latest_64MiB_of_entries,
                  Road{"latest_address_transactions", kLatest, 46,
                       [] { return history((kFrame - 4) / 45, 1, 0); }, false})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_ListRoad, page_64MiB_of_entries,
                  Road{"paged_address_history", kPage, 44,
                       [] { return history((kFrame - 4) / 45, 1, 0); }, false})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_ListRoad, latest_one_64MiB_transaction,
                  Road{"latest_address_transactions", kLatest, 46,
                       [] { return history(1, kFrame - 4 - 44, 0); }, false})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_ListRoad, campaign_64MiB_of_rows,
                  Road{"marketing_campaign_history", kCampaign, 47,
                       [] { return campaign_rows((kFrame - 44) / 201); }, false})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_ListRoad, token_list_64MiB_of_rows,
                  Road{"token_list", Json::object(), 31, [] { return token_rows(kFrame / 79); },
                       false})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_ListRoad, token_catalog_64MiB_of_rows,
                  Road{"token_catalog", Json::object(), 48,
                       [] { return catalog_rows((kFrame - 4) / 102); }, false})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_ListRoad, nft_list_64MiB_of_rows,
                  Road{"nft_list", Json::object(), 32, [] { return nft_rows(kFrame / 60); }, false})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_ListRoad, balances_64MiB_of_rows,
                  Road{"get_active_wallet_balances", Json::object(), 23,
                       [] { return balance_rows(kFrame / 27); }, false})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_ListRoad, loan_contracts_64MiB_of_contracts,
                  Road{"loan_contracts", Json::object(), 37, [] { return loan_blocks(kFrame); },
                       false})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// The floor of the roads above: a 64 MiB transaction lookup, which is no list, refused by the
// transaction decoder at its first byte. What it costs is the frame's way from the node.
BENCHMARK_CAPTURE(BM_ListRoad, floor_transaction_lookup_of_64MiB,
                  Road{"transaction_by_txid",
                       {{"txid", chain().transfer.txid}},
                       17,
                       [] {
                         Bytes reply(kFrame, 0xFF);
                         reply[0] = reply[1] = reply[2] = reply[3] = 0;
                         return reply;
                       },
                       false})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// The largest replies within the caps: answered.
BENCHMARK_CAPTURE(BM_ListRoad, page_at_the_cap_of_the_largest_entries,
                  Road{"paged_address_history",
                       {{"skip", 0}, {"limit", app::kMostHistoryEntries}},
                       44,
                       [] {
                         return history(app::kMostHistoryEntries, app::kMostTransactionBytes,
                                        app::kMostMinerEarnings);
                       },
                       true})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_ListRoad, campaign_at_the_cap,
                  Road{"marketing_campaign_history",
                       {{"advertiser", kWallet},
                        {"campaign", "1"},
                        {"skip", 0},
                        {"limit", app::kMostCampaignRows}},
                       47,
                       [] { return campaign_rows(app::kMostCampaignRows); },
                       true})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_ListRoad, token_list_at_the_cap,
                  Road{"token_list", Json::object(), 31,
                       [] { return token_rows(app::kMostChainListEntries); }, true})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_ListRoad, token_catalog_at_the_cap,
                  Road{"token_catalog", Json::object(), 48,
                       [] { return catalog_rows(app::kMostChainListEntries); }, true})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_ListRoad, nft_list_at_the_cap,
                  Road{"nft_list", Json::object(), 32,
                       [] { return nft_rows(app::kMostChainListEntries); }, true})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_ListRoad, loan_contracts_at_the_cap,
                  Road{"loan_contracts", Json::object(), 37,
                       [] { return loan_blocks(kFrame, brevane::app::kMostLoanContracts); }, true})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_ListRoad, loan_contracts_at_the_cap_of_the_most_payments,
                  Road{"loan_contracts", Json::object(), 37, &loan_blocks_of_the_most_payments,
                       true})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_ListRoad, balances_at_the_cap,
                  Road{"get_active_wallet_balances", Json::object(), 23,
                       [] { return balance_rows(app::kMostChainListEntries); }, true})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace
