// One complete node request on loopback: connect, handshake (one signature by the wallet, one
// verification of the node's), frame, reply. The test node's own signing happens on its side of
// the connection and is part of the figure.
#include <benchmark/benchmark.h>

#include "standalone_tools/connections/sending_request.h"
#include "test_node.h"

namespace {

using brevane::app::testing::NodeScript;
using brevane::app::testing::TestNode;

void BM_CompleteNodeRequest(benchmark::State& state) {
  TestNode node(NodeScript{.payload = brevane::core::Bytes(64, 0x42)});
  const auto identity = brevane::app::testing::test_wallet_identity();
  std::uint32_t id = 0;
  for (auto _ : state) {
    auto reply = brevane::core::send_node_request(
        identity, brevane::core::NodeRequestCode::kBlockHeight, "", node.endpoint(), ++id);
    if (!reply) state.SkipWithError(reply.error().c_str());
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_CompleteNodeRequest)->Unit(benchmark::kMillisecond);

}  // namespace
