// The transport and the handshake against the loopback test node.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "builder_fixture.h"
#include "common/hex.h"
#include "standalone_tools/connections/sending_request.h"
#include "test_node.h"

namespace brevane::app {
namespace {

using namespace std::chrono_literals;
using testing::HandshakeScript;
using testing::NodeScript;
using testing::ReplyScript;
using testing::TestNode;

using testing::bytes_of;

// Short limits so the time-out cases run quickly; the real 10-second limits have their own tests.
// A case whose outcome comes without a wait runs under the real limits: the test node signs its
// handshake reply, which on a busy machine under a sanitizer can take longer than a short limit.
using Code = core::NodeRequestCode;

const core::RpcTimeouts kQuick{.connect = 2s, .write = 2s, .read = 300ms};

std::expected<core::Bytes, std::string> send(const TestNode& node, Code code = Code::kBlockHeight,
                                             std::string input = "",
                                             const core::RpcTimeouts& limits = {}) {
  return core::send_node_request(testing::test_wallet_identity(), code, std::move(input),
                                 node.endpoint(), 0x0A0B0C, limits);
}

TEST(NodeConnection, CompleteRequest) {
  TestNode node(NodeScript{.payload = bytes_of("pong"), .header = {1, 2, 3, 4}});
  const auto before = std::chrono::system_clock::now();
  auto reply = send(node, Code::kAddressBalances, "00112233445566778899aabbccddeeff00112233.bvtc");
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ(*reply, bytes_of("pong"));
  ASSERT_TRUE(node.wait_for_connections(1));
  const auto record = node.connections().at(0);
  ASSERT_TRUE(record.hello && record.frame);
  EXPECT_EQ(record.hello->bytes.size(), 1587u);
  EXPECT_TRUE(record.hello->challenge_ok);
  EXPECT_TRUE(record.hello->key_rule_ok);
  EXPECT_TRUE(record.hello->signature_ok);
  EXPECT_EQ(record.hello->public_key, testing::test_wallet_keys().public_key);
  EXPECT_EQ(record.hello->client_address, core::Bytes(18, 0));
  const auto unix_now =
      std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count();
  EXPECT_NEAR(double(record.hello->time), double(std::uint32_t(unix_now)), 5.0);
  EXPECT_EQ(record.frame->code, 23);
  EXPECT_EQ(record.frame->request_id, 0x0A0B0Cu);
  EXPECT_EQ(core::hex_encode(record.frame->payload),
            "00112233445566778899aabbccddeeff001122332e02");
}

TEST(NodeConnection, EveryRequestHasItsOwnConnectionAndHello) {
  TestNode node;
  ASSERT_TRUE(send(node).has_value());
  ASSERT_TRUE(send(node).has_value());
  ASSERT_TRUE(node.wait_for_connections(2));
  const auto records = node.connections();
  ASSERT_EQ(records.size(), 2u);
  const core::ByteView a = records[0].hello->bytes, b = records[1].hello->bytes;
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + 2, b.begin()));                 // challenge
  EXPECT_FALSE(std::equal(a.begin() + 2, a.begin() + 668, b.begin() + 2));      // signature
  EXPECT_TRUE(std::equal(a.begin() + 668, a.begin() + 1565, b.begin() + 668));  // key
}

TEST(NodeConnection, HandshakeOutcomes) {
  const std::string refusal(core::kConnectionManagerRefusal);
  std::string full_error = "error: full reply";
  full_error.resize(1565, 'x');
  struct Case {
    const char* name;
    NodeScript script;
    std::string expected;  // empty: success
    core::RpcTimeouts limits{};
  };
  const std::vector<Case> cases = {
      {"error then close",
       {.handshake = HandshakeScript::kTextThenClose, .text = "error: busy\n"},
       "error: busy"},
      {"refusal with padding",
       {.handshake = HandshakeScript::kTextThenClose,
        .text = std::string("\0\0", 2) + refusal + "\r\n"},
       refusal},
      {"capital ERROR",
       {.handshake = HandshakeScript::kTextThenClose, .text = "ERROR: x"},
       "Incomplete handshake response: received 8 of 1565 bytes. Text='ERROR: x' "
       "Hex='4552524f523a2078'"},
      {"immediate close",
       {.handshake = HandshakeScript::kCloseImmediately},
       "Peer closed handshake without sending a response"},
      {"complete reply that is an error text",
       {.handshake = HandshakeScript::kTextThenClose, .text = full_error},
       full_error},
      {"wrong key byte",
       {.handshake = HandshakeScript::kWrongKeyByte},
       "Handshake returned an invalid public key"},
      {"wrong check bytes",
       {.handshake = HandshakeScript::kWrongCheckBytes},
       "Handshake failed: Invalid response"},
      {"bad signature",
       {.handshake = HandshakeScript::kBadSignature},
       "Handshake failed: Invalid response"},
      {"slow pieces",
       {.handshake = HandshakeScript::kSlowPieces, .pieces = 5, .piece_delay = 100ms},
       ""},
      {"error kept open",
       {.handshake = HandshakeScript::kTextKeepOpen, .text = "error: busy"},
       "Timed out waiting for handshake response",
       kQuick},
      {"no answer",
       {.handshake = HandshakeScript::kSilent},
       "Timed out waiting for handshake response",
       kQuick},
  };
  for (const auto& c : cases) {
    TestNode node(c.script);
    auto reply = send(node, Code::kBlockHeight, "", c.limits);
    if (c.expected.empty()) {
      EXPECT_TRUE(reply.has_value()) << c.name << ": " << reply.error();
    } else {
      ASSERT_FALSE(reply.has_value()) << c.name;
      EXPECT_EQ(reply.error(), c.expected) << c.name;
    }
  }
}

// Each piece comes within the read limit, but the whole reply takes longer than the handshake's.
TEST(NodeConnection, TrickledHandshakeReplyHitsTheTotalLimit) {
  TestNode node(
      NodeScript{.handshake = HandshakeScript::kSlowPieces, .pieces = 20, .piece_delay = 150ms});
  core::RpcTimeouts limits = kQuick;
  limits.handshake = 600ms;
  auto reply = send(node, Code::kBlockHeight, "", limits);
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), "Timed out waiting for handshake response");
}

// With no file descriptor left, Asio throws while setting the connection up; the request fails
// with the reason instead of ending the process.
TEST(NodeConnection, NoFileDescriptorLeftIsAFailure) {
#ifdef __SANITIZE_ADDRESS__
  // The sanitizer runtimes need descriptors of their own to check and report, so a process with
  // none left cannot be checked under them; the normal build runs this test.
  GTEST_SKIP() << "needs a process without sanitizer runtimes";
#endif
  TestNode node;
  const core::NodeIdentity identity = testing::test_wallet_identity();
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // Every descriptor below the lowest free one is in use, so a limit there leaves none.
  const int lowest_free = ::dup(0);
  ASSERT_GE(lowest_free, 0);
  ::close(lowest_free);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  auto reply =
      core::send_node_request(identity, Code::kBlockHeight, "", node.endpoint(), 1, kQuick);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_FALSE(reply.has_value());
  EXPECT_NE(reply.error().find(std::strerror(EMFILE)), std::string::npos) << reply.error();
}

TEST(NodeConnection, ShortHandshakeReplyShowsTextAndHex) {
  TestNode node(NodeScript{.handshake = HandshakeScript::kShortReply, .short_length = 3});
  auto reply = send(node);
  ASSERT_FALSE(reply.has_value());
  // The check bytes 5a3c, then the signature's header byte 0x39.
  EXPECT_EQ(reply.error(),
            "Incomplete handshake response: received 3 of 1565 bytes. Text='Z<9' Hex='5a3c39'");
}

TEST(NodeConnection, InvalidWalletKeyWritesNothing) {
  TestNode node;
  core::NodeIdentity identity = testing::test_wallet_identity();
  identity.public_key = "09";
  auto reply =
      core::send_node_request(identity, Code::kNetworkInfo, "", node.endpoint(), 1, kQuick);
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), "Invalid wallet public key");
  ASSERT_TRUE(node.wait_for_connections(1));
  EXPECT_TRUE(node.connections()[0].hello->bytes.empty());
}

// Each case under limits of its own: one whose outcome comes without a wait under the real
// limits, which no scheduler delay of the node's handshake or reply comes near; one that waits a
// limit out under a read limit of two seconds, which the node's handshake and every part it
// does send come well within, and which a trickle ten times slower than its pieces would be
// passes.
TEST(NodeConnection, ReplyFrames) {
  const core::RpcTimeouts real{};
  const core::RpcTimeouts waited{.connect = 10s, .write = 10s, .read = 2s};
  struct Case {
    const char* name;
    NodeScript script;
    std::string expected;  // "ok:<payload hex>" or the failure text
    const core::RpcTimeouts& limits;
  };
  const std::vector<Case> cases = {
      {"empty payload", {}, "ok:", real},
      {"error payload is a payload",
       {.payload = bytes_of("error: nope")},
       "ok:" + core::hex_encode(bytes_of("error: nope")),
       real},
      {"close after header", {.reply = ReplyScript::kCloseAfterHeader}, "early eof", real},
      {"close before header", {.reply = ReplyScript::kCloseImmediately}, "early eof", real},
      {"short payload then close",
       {.payload = bytes_of("abc"), .length = 10, .reply_delay = 0ms},
       "Timed out waiting for RPC reply payload",
       waited},
      {"header then silence",
       {.reply = ReplyScript::kHeaderThenSilence},
       "Timed out waiting for RPC reply length",
       waited},
      {"no answer",
       {.reply = ReplyScript::kSilent},
       "Timed out waiting for RPC reply header",
       waited},
      {"a length past the code's bound",
       {.length = 2049},
       "RPC reply payload too large: len=2049 max=2048",
       real},
      {"oversized length",
       {.length = 67'108'865},
       "RPC reply payload too large: len=67108865 max=2048",
       real},
      {"closes after its reply",
       {.reply = ReplyScript::kFrameThenClose, .payload = bytes_of("abcd")},
       "ok:61626364",
       real},
      // Each piece comes well within the read limit; together they take twice as long.
      {"trickle past the limit",
       {.pieces = 10,
        .piece_delay = 400ms,
        .reply = ReplyScript::kTrickle,
        .payload = core::Bytes(10, 7)},
       "Timed out waiting for RPC reply payload",
       waited},
      {"trickle within the limit",
       {.pieces = 2,
        .piece_delay = 20ms,
        .reply = ReplyScript::kTrickle,
        .payload = core::Bytes(4, 7)},
       "ok:07070707",
       real},
  };
  for (const auto& c : cases) {
    TestNode node(c.script);
    auto reply = send(node, Code::kBlockHeight, "", c.limits);
    const std::string got = reply ? "ok:" + core::hex_encode(*reply) : reply.error();
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// A caller's own reply limit: a longer reply fails at its length, before its bytes are read
// (the node sends three of them and waits, so reading on would wait out the read limit), with
// the text naming that limit, and says so in the control; a reply at the limit is read.
TEST(NodeConnection, ACallersReplyLimitRefusesALongerReplyAtItsLength) {
  struct Case {
    std::uint32_t most;
    std::uint32_t length;
    std::string expected;
    bool too_long;
  };
  const Case cases[] = {
      {999, 1000, "RPC reply payload too large: len=1000 max=999", true},
      {3, 3, "ok:616263", false},
  };
  for (const auto& c : cases) {
    TestNode node(NodeScript{.payload = bytes_of("abc"), .length = c.length});
    core::RpcControl control;
    control.most_reply_bytes = c.most;
    auto reply = core::send_node_request(testing::test_wallet_identity(), Code::kBlockHeight, "",
                                         node.endpoint(), 1, kQuick, &control);
    EXPECT_EQ(reply ? "ok:" + core::hex_encode(*reply) : reply.error(), c.expected) << c.length;
    EXPECT_EQ(control.reply_too_long, c.too_long) << c.length;
    EXPECT_EQ(control.reply_length, c.too_long ? c.length : 0) << c.length;
  }
}

// A connection carries one reply: bytes after the payload its length announced make the frame
// broken, whether the node then closes or keeps the connection open, and the text names the node.
TEST(NodeConnection, BytesAfterTheAnnouncedPayloadAreABrokenFrame) {
  for (const auto family : {TestNode::Family::kIpv4, TestNode::Family::kIpv6}) {
    for (const auto reply : {ReplyScript::kFrame, ReplyScript::kFrameThenClose}) {
      TestNode node(NodeScript{.reply = reply, .payload = bytes_of("abcd"), .length = 1}, family);
      core::RpcControl control;
      auto answer = core::send_node_request(testing::test_wallet_identity(), Code::kBlockHeight, "",
                                            node.endpoint(), 1, kQuick, &control);
      ASSERT_FALSE(answer) << core::hex_encode(*answer);
      EXPECT_EQ(answer.error(), "Broken reply frame from node " + node.address_text() +
                                    ": 3 bytes followed its announced payload of 1 byte");
      EXPECT_TRUE(control.broken_frame);
    }
  }
}

TEST(NodeConnection, ControlTellsWhetherTheFrameWentOutAndCancels) {
  struct Case {
    const char* name;
    NodeScript script;
    bool frame_sent;
  } cases[] = {
      {"refused hello", {.handshake = HandshakeScript::kCloseImmediately}, false},
      {"closed after the frame", {.reply = ReplyScript::kCloseImmediately}, true},
      {"answered", {}, true},
  };
  for (const auto& c : cases) {
    TestNode node(c.script);
    core::RpcControl control;
    (void)core::send_node_request(testing::test_wallet_identity(), Code::kBlockHeight, "",
                                  node.endpoint(), 1, kQuick, &control);
    EXPECT_EQ(control.frame_sent, c.frame_sent) << c.name;
  }

  // A silent node under the real limits: the cancel flag ends the wait, whatever step it is in.
  for (const auto& script : {NodeScript{.handshake = HandshakeScript::kSilent},
                             NodeScript{.reply = ReplyScript::kSilent}}) {
    TestNode node(script);
    std::atomic<bool> cancel{false};
    core::RpcControl control;
    control.cancel = &cancel;
    std::thread canceller([&] {
      while (node.connection_count() == 0) std::this_thread::sleep_for(5ms);
      std::this_thread::sleep_for(100ms);
      cancel = true;
    });
    const auto start = std::chrono::steady_clock::now();
    auto reply = core::send_node_request(testing::test_wallet_identity(), Code::kBlockHeight, "",
                                         node.endpoint(), 1, core::RpcTimeouts{}, &control);
    canceller.join();
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), "Operation canceled");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);  // the limits are 10 and 30 s
  }
}

// The longest reply of the code with the largest bound (a token catalog of 50,000 rows) is read
// whole; a byte more is refused at its length.
TEST(NodeConnection, TheLargestPayloadItsCodeAllowsIsAccepted) {
  const std::uint32_t most = 4 + 102 * 50'000;
  TestNode node(NodeScript{.payload = core::Bytes(most, 0x5A)});
  auto reply = send(node, Code::kTokenCatalog, "", {.connect = 2s, .write = 2s, .read = 10s});
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ(reply->size(), most);
  TestNode longer(NodeScript{.payload = bytes_of("abc"), .length = most + 1});
  EXPECT_EQ(send(longer, Code::kTokenCatalog, "").error(),
            "RPC reply payload too large: len=5100005 max=5100004");
}

TEST(NodeConnection, RejectedInputFailsAfterTheHandshakeAndWritesNothing) {
  TestNode node;
  auto reply = send(node, Code::kAddressBalances, "alice.bvtc");
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), "Invalid wallet address");
  ASSERT_TRUE(node.wait_for_connections(1));
  const auto record = node.connections()[0];
  EXPECT_TRUE(record.hello && record.hello->signature_ok);
  EXPECT_FALSE(record.frame.has_value());
}

TEST(NodeConnection, RefusedConnectionGivesTheSystemText) {
  asio::ip::tcp::endpoint closed;
  {
    TestNode node;
    closed = node.endpoint();
  }
  auto reply = core::send_node_request(testing::test_wallet_identity(), Code::kNetworkInfo, "",
                                       closed, 1, kQuick);
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), "Connection refused");
}

TEST(NodeConnection, Ipv6Loopback) {
  std::unique_ptr<TestNode> node;
  try {
    node =
        std::make_unique<TestNode>(NodeScript{.payload = bytes_of("six")}, TestNode::Family::kIpv6);
  } catch (const std::exception&) {
    GTEST_SKIP() << "no IPv6 loopback here";
  }
  auto reply = send(*node);
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ(*reply, bytes_of("six"));
}

// The real limits, once each: an "error:" text held open and a payload trickled past 10 seconds.
TEST(NodeConnectionRealTime, ErrorTextHeldOpenTimesOutAfterTenSeconds) {
  TestNode node(NodeScript{.handshake = HandshakeScript::kTextKeepOpen, .text = "error: busy"});
  const auto start = std::chrono::steady_clock::now();
  auto reply = send(node, Code::kBlockHeight, "", core::RpcTimeouts{});
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), "Timed out waiting for handshake response");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 10s);
}

TEST(NodeConnectionRealTime, PayloadTrickledPastTenSecondsTimesOut) {
  TestNode node(NodeScript{.pieces = 12,
                           .piece_delay = 1000ms,
                           .reply = ReplyScript::kTrickle,
                           .payload = core::Bytes(24, 1)});
  const auto start = std::chrono::steady_clock::now();
  auto reply = send(node, Code::kBlockHeight, "", core::RpcTimeouts{});
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), "Timed out waiting for RPC reply payload");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 10s);
}

}  // namespace
}  // namespace brevane::app
