// The node query commands: one complete query through the dispatcher on loopback (the settings
// step, node address, key copy, scheduler, connect, handshake, frame, reply, decode, view), and
// the decoding of a 10,000-entry address history reply, warm and as a process's first call. The
// scheduler's 50 ms spacing runs on a clock of the benchmark's own, so the figure is the work of
// one query, not the spacing.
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

void BM_NetworkInfoQuery(benchmark::State& state) {
  const auto settings = std::filesystem::temp_directory_path() / "brevane-query-bench.ini";
  std::ofstream(settings) << "[GUI]\n";
  ::setenv("SETTINGS_PATH", settings.c_str(), 1);

  app::testing::TestNode node;
  app::testing::serve_chain_scenario(node, chain());
  app::WalletState wallet_state;
  std::atomic<app::RpcClock::rep> offset{0};
  app::RpcSchedulerHooks hooks;
  hooks.now = [&] { return app::RpcClock::now() + app::RpcClock::duration(offset.load()); };
  hooks.sleep = [&](app::RpcClock::duration d) { offset += d.count(); };
  wallet_state.rpc_scheduler.set_hooks(std::move(hooks));
  const auto& keys = app::testing::test_wallet_keys();
  (void)app::set_active_wallet(
      wallet_state, app::ActiveWallet{"bench.wallet", "/nonexistent/bench.wallet",
                                      brevane::core::WalletKeys{kWallet, keys.public_key_hex,
                                                                keys.private_key_hex},
                                      std::nullopt, brevane::core::SecretString()});
  app::HeadlessPlatform platform;
  app::CommandRegistry registry;
  app::register_all_commands(registry);
  app::TaskPool pool;
  app::Dispatcher dispatcher(wallet_state, platform, registry, pool);
  const nlohmann::ordered_json args{{"broadcastNode", node.address_text()}};

  for (auto _ : state) {
    std::promise<app::Answer> answer;
    dispatcher.dispatch({"network_info", args, [&](app::Answer a) { answer.set_value(a); }});
    auto result = answer.get_future().get();
    if (!result) state.SkipWithError(result.error().c_str());
    benchmark::DoNotOptimize(result);
  }
  std::filesystem::remove(settings);
}
BENCHMARK(BM_NetworkInfoQuery)->Unit(benchmark::kMillisecond)->UseRealTime();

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
