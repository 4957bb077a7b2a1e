// brevane-test-node: the loopback test node serving the chain scenario, for tests that run in
// another process (the page's browser tests).
//
//   brevane-test-node [--scenario small|busy|storage|transfers:<n>] <wallet short address>
//
// Serves the small chain (the default), the busy one or the storage one as a node does
// (live_chain.h: history pages, signature checks, broadcasts that advance the tip). Prints the
// node's address ("127.0.0.1:<port>") as its first line, then one JSON line per request
// received, {"code":<n>,"payload":"<hex>"}, in the order the connections finished; a broadcast
// (code 8) adds "answer", the node's answer ("accepted" or its refusal), and when it decodes
// "broadcast": the fields of its unsigned record as the node decoded them (`txtype` first, padded
// texts as they are, then `txid`). Runs until
// its standard input is closed. Listens on 127.0.0.1 only.
#include <atomic>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "chain_scenario.h"
#include "common/hex.h"
#include "live_chain.h"
#include "test_node.h"

int main(int argc, char** argv) {
  using namespace brevane::app::testing;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const bool named = args.size() == 3 && args[0] == "--scenario";
  // "transfers:<n>": the small chain with n more transfers listed before it.
  std::optional<std::size_t> transfers;
  if (named && args[1].starts_with("transfers:")) {
    std::size_t n = 0;
    const std::string_view count = std::string_view(args[1]).substr(10);
    const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), n);
    if (error == std::errc{} && end == count.data() + count.size() && n <= 1000000) transfers = n;
  }
  if (!(args.size() == 1 || (named && (args[1] == "small" || args[1] == "busy" ||
                                       args[1] == "storage" || transfers)))) {
    std::cerr << "usage: brevane-test-node [--scenario small|busy|storage|transfers:<n>] <wallet "
                 "short address>\n";
    return 2;
  }
  try {
    const std::string& wallet = args.back();
    const std::string scenario = named ? args[1] : "small";
    const LiveChain chain(transfers            ? make_transfers_chain_scenario(wallet, *transfers)
                          : scenario == "busy" ? make_busy_chain_scenario(wallet)
                          : scenario == "storage" ? make_storage_chain_scenario(wallet)
                                                  : make_chain_scenario(wallet));
    TestNode node;
    chain.serve(node);
    std::cout << node.address_text() << std::endl;

    std::atomic<bool> stop{false};
    // Reports each connection once it has ended. Connections end in any order: one that is still
    // open (a silent answer, a slow client) is reported when it ends, not skipped.
    std::thread reporter([&] {
      std::vector<bool> reported;
      std::size_t ended = 0;
      while (!stop.load()) {
        if (!node.wait_for_connections(ended + 1, std::chrono::milliseconds(100))) continue;
        const auto records = node.connections();
        reported.resize(records.size(), false);
        for (std::size_t i = 0; i < records.size(); ++i) {
          if (reported[i] || !records[i].finished) continue;
          reported[i] = true;
          ++ended;
          const auto& frame = records[i].frame;
          if (!frame) continue;
          nlohmann::ordered_json line{{"code", int(frame->code)},
                                      {"payload", brevane::core::hex_encode(frame->payload)}};
          if (frame->code == 8) {
            line["answer"] = chain.broadcast_answer(frame->payload);
            if (const auto decoded = decode_broadcast(frame->payload)) {
              line["broadcast"] = decoded->fields;
            }
          }
          std::cout << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                    << std::endl;
        }
      }
    });
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    stop.store(true);
    reporter.join();
  } catch (const std::exception& e) {
    std::cerr << "brevane-test-node: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
