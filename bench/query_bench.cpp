// The node query commands: one complete query through the dispatcher on loopback (the settings
// step, node address, key copy, scheduler, connect, handshake, frame, reply, decode, view), and
// the decoding of a 10,000-entry address history reply, warm and as a process's first call. The
// scheduler's 50 ms spacing runs on a clock of the benchmark's own, so the figure is the work of
// one query, not the spacing. And nft_details against the largest reply the node client takes.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>

#include "chain_scenario.h"
#include "command_contract/dispatcher.h"
#include "command_contract/task_pool.h"
#include "main/headless_platform.h"
#include "reply_bytes.h"
#include "test_node.h"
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
    args["broadcastNode"] = node.address_text();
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

brevane::core::Bytes history_reply_10000() {
  const brevane::core::Bytes entry = app::testing::history_entry(
      chain().transfer, {app::testing::miner_earning(1, "BVTC", 0, 1250000)});
  std::vector<brevane::core::Bytes> entries(10000, entry);
  return app::testing::history_reply(10000, entries);
}

void decode_history(benchmark::State& state, const brevane::core::Bytes& reply) {
  auto decoded = app::decode_latest_transactions(reply);
  if (!decoded || decoded->size() != 10000) state.SkipWithError("decoding failed");
  benchmark::DoNotOptimize(decoded);
}

// Warm: the allocator keeps the memory of the calls before.
void BM_DecodeAddressHistory10000(benchmark::State& state) {
  const brevane::core::Bytes reply = history_reply_10000();
  for (auto _ : state) decode_history(state, reply);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_DecodeAddressHistory10000)->Unit(benchmark::kMillisecond);

// Cold, as the first call of a process: the freed memory goes back to the system before each
// call, so every page the decoder touches is a fresh one.
void BM_DecodeAddressHistory10000Cold(benchmark::State& state) {
  const brevane::core::Bytes reply = history_reply_10000();
  for (auto _ : state) {
    state.PauseTiming();
    ::malloc_trim(0);
    state.ResumeTiming();
    decode_history(state, reply);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_DecodeAddressHistory10000Cold)->Unit(benchmark::kMillisecond);

}  // namespace
