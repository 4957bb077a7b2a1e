// Node addresses, the active wallet's keys, node error texts, and whole requests through the
// shared state against the loopback test node.
#include "wallet_app/shared_rpc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "test_node.h"
#include "wallet_app/reply_text.h"

namespace brevane::app {
namespace {

using namespace std::chrono_literals;
using Code = core::NodeRequestCode;

// Success and failure share one table: a resolved node is flattened to "<address> <port>" and a
// refusal to its error text, so a single string comparison covers both.
TEST(ResolveBroadcastNode, Texts) {
  struct Case {
    std::string text;
    std::string expected;  // "<address> <port>" or the failure text
  };
  // The port follows the last colon, so "::1:50050" gives "::1" and 50050 even without brackets.
  // White space around the text or the port is dropped, including the no-break space, which is why
  // that row counts as empty. A leading '+' is accepted but '-' is an invalid digit, and port 0
  // passes while 70000 exceeds the 16-bit range.
  const std::vector<Case> cases = {
      {"  10.0.0.5:50050 \t", "10.0.0.5 50050"},
      {"[::1]:50053", "::1 50053"},
      {"::1:50050", "::1 50050"},
      {"10.0.0.5: 80", "10.0.0.5 80"},
      {"10.0.0.5:+80", "10.0.0.5 80"},
      {"127.0.0.1:0", "127.0.0.1 0"},
      {"", "Broadcast node cannot be empty."},
      {" \u00a0 ", "Broadcast node cannot be empty."},
      {"10.0.0.5", "Broadcast node must include host and port."},
      {"10.0.0.5:", "Invalid broadcast node port: cannot parse integer from empty string"},
      {"10.0.0.5:70000", "Invalid broadcast node port: number too large to fit in target type"},
      {"10.0.0.5:50a", "Invalid broadcast node port: invalid digit found in string"},
      {"10.0.0.5:+", "Invalid broadcast node port: invalid digit found in string"},
      {"10.0.0.5:-1", "Invalid broadcast node port: invalid digit found in string"},
  };
  for (const auto& c : cases) {
    auto node = resolve_broadcast_node(c.text);
    const std::string got =
        node ? node->address().to_string() + " " + std::to_string(node->port()) : node.error();
    // The quotes make leading and trailing white space visible in a failure message.
    EXPECT_EQ(got, c.expected) << "'" << c.text << "'";
  }
}

TEST(ResolveBroadcastNode, HostNamesGoThroughTheResolver) {
  auto local = resolve_broadcast_node("localhost:8080");
  ASSERT_TRUE(local.has_value()) << local.error();
  EXPECT_TRUE(local->address().is_loopback());
  EXPECT_EQ(local->port(), 8080);
}

// An empty optional means the reply is an ordinary answer; a value means the node reported an
// error, and holds the trimmed text. The prefix match is exact: lower case, with the colon
// directly after the word.
TEST(NodeErrorText, Replies) {
  struct Case {
    std::string reply;
    std::optional<std::string> expected;
  };
  // Some literals are split after a hex escape because the 'e' of "error" is itself a hex digit
  // and would be absorbed into the escape. The NUL row passes its length, 17, since a plain C
  // string would end at the first byte and test an empty reply instead. In the last row the 6
  // characters of "error:" plus 294 of 'x' make 300 kept characters, followed by the ellipsis.
  const std::vector<Case> cases = {
      {"  error: no such thing\n", "error: no such thing"},
      {"error:", "error:"},
      {"Error: x", std::nullopt},
      {"error x", std::nullopt},
      {"error :x", std::nullopt},
      {"", std::nullopt},
      {"erro", std::nullopt},
      {std::string("error: bad \xff!"), "error: bad \xef\xbf\xbd!"},
      // Unicode white space before it is trimmed away; anything else before it is an answer.
      {"\xe3\x80\x80\xc2\xa0\t\r\nerror: wide\xe2\x80\xa8", "error: wide"},
      {"\xef\xbb\xbf"
       "error: after a byte order mark",
       std::nullopt},
      {"\xff error: after a bad byte", std::nullopt},
      {"\xe3\x80"
       "error: after a cut character",
       std::nullopt},
      {std::string("\0error: after NUL", 17), std::nullopt},
      {" \t\n", std::nullopt},
      // A long node text is cut, and the cut is marked.
      {"error:" + std::string(1 << 20, 'x'), "error:" + std::string(294, 'x') + "\u2026"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(node_error_text(core::as_bytes(c.reply)), c.expected) << c.reply;
  }
}

// Builds a fresh wallet on every call, so a test can hand one to the state and still compare
// against another. The key pair comes from the test node's helpers, while the address is a fixed
// literal that is not derived from it.
ActiveWallet test_wallet() {
  ActiveWallet wallet;
  wallet.wallet_name = "test";
  wallet.keys.short_address = "00112233445566778899aabbccddeeff00112233.bvtc";
  wallet.keys.public_key = testing::test_wallet_keys().public_key_hex;
  wallet.keys.private_key = testing::test_wallet_keys().private_key_hex;
  wallet.wallet_key = core::SecretString(std::string("wallet key"));
  return wallet;
}

TEST(ActiveWalletKeys, CopiesAddressAndKeyPair) {
  WalletState state;
  auto none = active_wallet_keys(state);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error(), "No wallet is loaded.");
  ASSERT_TRUE(set_active_wallet(state, test_wallet()).has_value());
  // Read after the wallet is set, so the comparison at the end covers only the key lookup: copying
  // the keys must not advance the session generation.
  const auto generation = state.session_generation.load();
  auto keys = active_wallet_keys(state);
  ASSERT_TRUE(keys.has_value());
  EXPECT_EQ(keys->short_address, "00112233445566778899aabbccddeeff00112233.bvtc");
  EXPECT_EQ(keys->public_key, testing::test_wallet_keys().public_key_hex);
  EXPECT_EQ(keys->private_key, testing::test_wallet_keys().private_key_hex);
  EXPECT_EQ(state.session_generation.load(), generation);
}

// The steps of a node command, with the real clock and transport.
NodeRequest request_to(const testing::TestNode& node, WalletState& state, std::string label,
                       Code code, std::string input) {
  // The state must already hold an active wallet, as the keys are copied out of it here.
  auto address = resolve_broadcast_node(node.address_text());
  auto keys = active_wallet_keys(state);
  // EXPECT rather than ASSERT, because a fatal assertion returns void and would not compile in a
  // function that returns a value.
  EXPECT_TRUE(address && keys);
  NodeRequest request;
  request.label = std::move(label);
  request.code = code;
  request.input = std::move(input);
  request.node = *address;
  request.keys = *keys;
  return request;
}

TEST(AskNode, ChecksInOrderAndRefusesNodeErrors) {
  WalletState empty;
  const NodeQuery query{Code::kBlockHeight, "", "Height lookup failed"};
  // Both the address and the wallet are missing here, and the address error wins, which pins the
  // order of the checks.
  EXPECT_EQ(ask_node(empty, " ", query).error(), "Broadcast node cannot be empty.");
  EXPECT_EQ(ask_node(empty, "127.0.0.1:1", query).error(), "No wallet is loaded.");

  WalletState state;
  ASSERT_TRUE(set_active_wallet(state, test_wallet()).has_value());
  testing::TestNode node(testing::NodeScript{.payload = {'o', 'k'}});
  // The pushed script serves the next connection only; later ones fall back to the default "ok"
  // payload.
  node.push_script({.payload = core::Bytes{' ', 'e', 'r', 'r', 'o', 'r', ':', ' ', 'n', 'o'}});
  // A node error comes back trimmed and without the query's label, unlike failures of the request
  // itself.
  EXPECT_EQ(ask_node(state, node.address_text(), query).error(), "error: no");
  auto answer =
      ask_node(state, node.address_text(),
               {Code::kNftDetails, core::nft_details_input("ART", 3), "NFT lookup failed"});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(answer->payload, (core::Bytes{'o', 'k'}));
  EXPECT_EQ(answer->short_address, test_wallet().keys.short_address);
  // Wait for the second connection to be recorded before indexing it; index 0 is the lookup that
  // got the error reply.
  ASSERT_TRUE(node.wait_for_connections(2));
  EXPECT_EQ(node.connections()[1].frame->code, 36);
}

TEST(SharedRpcRealTime, RequestsThroughTheSharedState) {
  WalletState state;
  ASSERT_TRUE(set_active_wallet(state, test_wallet()).has_value());
  testing::TestNode node(testing::NodeScript{.payload = {'o', 'k'}});
  const std::string address = "00112233445566778899aabbccddeeff00112233.bvtc";

  auto reply = run_node_request(
      state, request_to(node, state, "Balance lookup failed", Code::kAddressBalances, address));
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ(*reply, (core::Bytes{'o', 'k'}));

  // An input the wallet cannot send fails with the label before any connection, and does not
  // hold the node back.
  reply = run_node_request(state, request_to(node, state, "Vanity address lookup failed",
                                             Code::kAddressVanity, "alice.bvtc"));
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), "Vanity address lookup failed: Invalid wallet address");
  const auto held = state.rpc_scheduler.node_backoff(node.endpoint());
  // Either no record for this node or a record with zero failures means it is not held back.
  EXPECT_TRUE(!held || held->failures == 0);

  // A background request waits its 2 s gap after the previous call (and the node's hold-back):
  // at least 2 s pass from the moment before that call began.
  const auto before_previous = std::chrono::steady_clock::now();
  // Only the next connection is dropped during the handshake, so the history request after it gets
  // the default payload again.
  node.push_script({.handshake = testing::HandshakeScript::kCloseImmediately});
  reply = run_node_request(
      state, request_to(node, state, "Network info lookup failed", Code::kNetworkInfo, ""));
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(),
            "Network info lookup failed: Peer closed handshake without sending a response");

  reply = run_background_node_request(
      state,
      request_to(node, state, "History failed", Code::kAddressHistoryPage, address + "|0|10"));
  ASSERT_TRUE(reply.has_value()) << reply.error();
  // Only a lower bound is checked, so a slow machine cannot fail the test.
  EXPECT_GE(std::chrono::steady_clock::now() - before_previous, 2s);
  ASSERT_TRUE(node.wait_for_connections(3));
  // Balance, network info and history make three. A fourth would mean that the refused vanity
  // lookup had connected or that a failed call was retried.
  EXPECT_EQ(node.connections().size(), 3u);
  EXPECT_EQ(node.connections()[2].frame->code, 44);
}

// The two nodes answer with different payloads, so a reply delivered to the wrong caller would
// show up as a swapped value.
TEST(SharedRpcRealTime, ConcurrentCallersEachGetTheirOwnResult) {
  WalletState state;
  ASSERT_TRUE(set_active_wallet(state, test_wallet()).has_value());
  testing::TestNode first(testing::NodeScript{.payload = {'1'}});
  testing::TestNode second(testing::NodeScript{.payload = {'2'}});
  // Each result is written by one thread and read only after both joins, so no lock is needed.
  NodeReply a, b;
  std::thread ta([&] {
    a = run_node_request(state, request_to(first, state, "A failed", Code::kBlockHeight, ""));
  });
  std::thread tb([&] {
    b = run_node_request(state, request_to(second, state, "B failed", Code::kBlockHeight, ""));
  });
  ta.join();
  tb.join();
  // Checked after the joins, because a fatal assertion returns from the test and destroying a
  // thread that is still joinable ends the process.
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, core::Bytes{'1'});
  EXPECT_EQ(*b, core::Bytes{'2'});
}

TEST(SharedRpcRealTime, UnreachableNodeFailsWithTheLabel) {
  WalletState state;
  ASSERT_TRUE(set_active_wallet(state, test_wallet()).has_value());
  NodeRequest request;
  {
    // The node lives only in this block: its address is taken while it listens, then its
    // destruction leaves nothing accepting on that port. The request is declared outside so that
    // it outlives the node.
    testing::TestNode gone;
    request = request_to(gone, state, "Balance lookup failed", Code::kAddressBalances,
                         test_wallet().keys.short_address);
  }
  auto reply = run_node_request(state, std::move(request));
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), "Balance lookup failed: Connection refused");
}

}  // namespace
}  // namespace brevane::app
