#pragma once
// A loopback node for tests: listens on 127.0.0.1 (or ::1) on an ephemeral port, speaks the
// handshake and the request and reply frames, answers each connection by a script, and records
// every hello and frame it received.
//
//   TestNode node;                                     // accepts, answers an empty payload
//   node.push_script({.payload = bytes_of("hello")});  // the next connection's answer
//   auto reply = core::send_node_request(test_wallet_identity(),
//   core::NodeRequestCode::kNetworkInfo,
//                                        "", node.endpoint(), 7);
//   node.wait_for_connections(1);
//   node.connections()[0].frame->code == 1
//
// Scripts are taken one per connection in the order they were pushed; when none is queued the
// default script answers, or, for a request code given its own answer (answer_code), that
// answer's reply part: one node can then serve every code a page or a command sequence sends. The
// node's key pair and a wallet key pair (both pass the wallet key rule) are committed test data.
#include <array>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/bytes.h"
#include "common/secret.h"
#include "standalone_tools/connections/handshake.h"

namespace brevane::app::testing {

struct TestKeyPair {
  std::string public_key_hex;
  core::SecretString private_key_hex;
  core::Bytes public_key;
};

// The committed key pairs of test_node_keys.json in the fixture folder.
const TestKeyPair& test_node_keys();
const TestKeyPair& test_wallet_keys();
// The wallet key pair as the identity that signs a hello.
core::NodeIdentity test_wallet_identity();

// How the node answers the hello.
enum class HandshakeScript {
  kAccept,            // checks the hello; a bad one gets "error: invalid hello" and a close
  kTextThenClose,     // sends `text` (a refusal, "error: ...") and closes
  kTextKeepOpen,      // sends `text` and keeps the connection open until the client closes
  kShortReply,        // the first `short_length` bytes of a good reply, then closes
  kCloseImmediately,  // closes without reading anything
  kSlowPieces,        // a good reply in `pieces` pieces, `piece_delay` apart
  kWrongKeyByte,      // a reply whose node key begins with 0x08
  kWrongCheckBytes,   // a reply whose check bytes spell another text
  kBadSignature,      // a reply whose signature is over another text
  kSilent,            // reads the hello and never answers
};

// How the node answers the request frame once the handshake succeeded.
enum class ReplyScript {
  kFrame,              // header, length (or `length`), payload, after `reply_delay`
  kCloseImmediately,   // closes after reading the frame
  kCloseAfterHeader,   // sends the 4 header bytes and closes
  kHeaderThenSilence,  // sends the 4 header bytes and nothing more
  kTrickle,            // header and length, then the payload in `pieces` pieces `piece_delay` apart
  kSilent,             // reads the frame and never answers
  kFrameThenClose,     // as kFrame, then closes: a payload shorter than its length ends early
};

struct NodeScript {
  HandshakeScript handshake = HandshakeScript::kAccept;
  std::string text{};
  std::size_t short_length = 100;
  int pieces = 4;
  std::chrono::milliseconds piece_delay{20};
  ReplyScript reply = ReplyScript::kFrame;
  core::Bytes payload{};
  std::array<std::uint8_t, 4> header{0xDE, 0xAD, 0xBE, 0xEF};
  std::optional<std::uint32_t> length{};  // announced in place of the payload's size
  std::chrono::milliseconds reply_delay{0};
  // More of the payload (kFrame and kFrameThenClose), written as it is made and never held whole:
  // `unit` `repeat` times after `payload`, then `tail`. A reply of 64 MiB costs the node a unit.
  core::Bytes unit{};
  std::uint64_t repeat = 0;
  core::Bytes tail{};
};

struct ReceivedHello {
  core::Bytes bytes;  // as received; 1587 bytes when complete
  bool challenge_ok = false;
  bool key_rule_ok = false;
  bool signature_ok = false;
  core::Bytes public_key;
  std::uint32_t time = 0;
  core::Bytes client_address;  // 18 bytes
};

struct ReceivedFrame {
  std::uint8_t code = 0;
  std::uint32_t request_id = 0;
  core::Bytes payload{};
};

struct ConnectionRecord {
  std::optional<ReceivedHello> hello;
  std::optional<ReceivedFrame> frame;
  // Set once this connection has ended; connections end in any order.
  bool finished = false;
};

class TestNode {
 public:
  enum class Family { kIpv4, kIpv6 };

  explicit TestNode(NodeScript default_script = {}, Family family = Family::kIpv4);
  TestNode(const TestNode&) = delete;
  TestNode& operator=(const TestNode&) = delete;
  ~TestNode();

  asio::ip::tcp::endpoint endpoint() const { return endpoint_; }
  // "127.0.0.1:<port>" or "[::1]:<port>".
  std::string address_text() const;

  void set_default_script(NodeScript script);
  void push_script(NodeScript script);
  // The reply (the reply fields of `script`: reply, payload, header, length, reply_delay, pieces,
  // piece_delay) to a request of `code` on a connection that no pushed script serves; replaces
  // an earlier answer for the code. The handshake is the default script's.
  void answer_code(std::uint8_t code, NodeScript script);
  // As answer_code, with the payload made from the received frame by `reply` (called on the
  // connection's thread, outside the node's lock; the other reply fields are the default's).
  void answer_code_with(std::uint8_t code, std::function<core::Bytes(const ReceivedFrame&)> reply);
  void clear_code_answers();
  // The reply (its reply fields, as answer_code takes them) to a request of any code that no
  // pushed script or code answer serves, made from the received frame by `reply` on the
  // connection's thread, outside the node's lock: one node that answers every code with what a
  // test asks (a reply of 64 MiB, a length that lies, the largest a code may take). Nothing
  // clears it.
  void answer_every_code(std::function<NodeScript(const ReceivedFrame&)> reply);
  // Called on the connection's thread with each request frame once its reply is made and before
  // any of it is written (outside the node's lock): what it records is there before the client
  // can have the answer.
  void set_frame_observer(std::function<void(const ReceivedFrame&)> observer);

  std::size_t connection_count() const;
  // Copies of what every connection received so far, in accept order.
  std::vector<ConnectionRecord> connections() const;
  // Waits until `count` connections have finished (the node closed them or the client did).
  bool wait_for_connections(std::size_t count,
                            std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

 private:
  void accept_loop();
  void serve(std::size_t index, asio::ip::tcp::socket socket, NodeScript script, bool pushed);
  // Sleeps unless the node stops first; false when it stopped.
  bool pause(std::chrono::milliseconds delay);

  asio::io_context context_;
  asio::ip::tcp::acceptor acceptor_;
  asio::ip::tcp::endpoint endpoint_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  NodeScript default_script_;
  std::deque<NodeScript> scripts_;
  std::map<std::uint8_t, NodeScript> code_answers_;
  std::map<std::uint8_t, std::function<core::Bytes(const ReceivedFrame&)>> code_replies_;
  std::function<NodeScript(const ReceivedFrame&)> every_code_;
  std::function<void(const ReceivedFrame&)> frame_observer_;
  std::vector<ConnectionRecord> records_;
  std::size_t finished_ = 0;
  std::set<int> open_sockets_;
  std::map<std::size_t, std::thread> handlers_;
  std::vector<std::size_t> finished_ids_;
  std::thread acceptor_thread_;
};

}  // namespace brevane::app::testing
