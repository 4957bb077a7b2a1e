// brevane-test-node: the loopback test node serving the chain scenario, for tests that run in
// another process (the page's browser tests).
//
//   brevane-test-node [--scenario small|busy|storage|transfers:<n>] <wallet short address>
//
// Serves the small chain (the default), the busy one or the storage one as a node does
// (live_chain.h: history pages, signature checks, broadcasts that advance the tip). Prints the
// node's address ("127.0.0.1:<port>") as its first line, then one JSON line per request
// received, {"code":<n>,"payload":"<hex>"}, once its answer is made and before it is sent; a
// broadcast (code 8) adds "answer", the node's answer ("accepted" or its refusal), and when it
// decodes "broadcast": the fields of its unsigned record as the node decoded them (`txtype`
// first, padded texts as they are, then `txid`). Runs until its standard input is closed. Listens
// on 127.0.0.1 only.
#include <charconv>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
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
    // Each request is printed once its answer is made, before any of it is written: a test that
    // sees the wallet's answer finds the request already reported.
    std::mutex printing;
    TestNode node;
    chain.serve(node);
    node.set_frame_observer([&](const ReceivedFrame& frame) {
      nlohmann::ordered_json line{{"code", int(frame.code)},
                                  {"payload", brevane::core::hex_encode(frame.payload)}};
      if (frame.code == 8) {
        line["answer"] = chain.broadcast_answer(frame.payload);
        if (const auto decoded = decode_broadcast(frame.payload)) {
          line["broadcast"] = decoded->fields;
        }
      }
      const std::string text =
          line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
      std::lock_guard lock(printing);
      std::cout << text << std::endl;
    });
    std::cout << node.address_text() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    node.set_frame_observer(nullptr);
  } catch (const std::exception& e) {
    std::cerr << "brevane-test-node: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
