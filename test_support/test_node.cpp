/*
 * Plays a scripted node over real loopback TCP. The accept thread picks a script for a new
 * connection, a queued one before the default, and hands the socket to a handler thread. That
 * thread reads the hello, plays the handshake, reads one request frame, sends one reply and closes
 * in order. An answer set for the request's code replaces the reply half of the default script,
 * but never that of a queued one. mutex_ guards the scripts, records and thread table, while
 * socket reads and writes run outside it; changed_ wakes the waits when a connection finishes or
 * the node stops.
 */
#include "test_node.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "build_paths.h"
#include "common/hex.h"
#include "common/utf8.h"
#include "crypto/fndsa.h"
#include "crypto/skein256.h"
#include "wallets/wallet_bytes.h"

namespace brevane::app::testing {
namespace {

struct KeyFile {
  TestKeyPair node;
  TestKeyPair wallet;
};

TestKeyPair read_pair(const nlohmann::json& entry) {
  TestKeyPair pair;
  pair.public_key_hex = entry.at("public_key").get<std::string>();
  pair.private_key_hex = core::SecretString(entry.at("private_key").get<std::string>());
  pair.public_key = core::hex_decode(pair.public_key_hex).value();
  return pair;
}

const KeyFile& key_file() {
  // A function-local static: the file is parsed once per process, even when several threads ask
  // first together. If reading or parsing throws, nothing is kept and the next call tries again.
  static const KeyFile keys = [] {
    std::ifstream in(std::string(brevane::testing::fixture_dir()) + "/test_node_keys.json");
    if (!in) throw std::runtime_error("test_node_keys.json is missing");
    const nlohmann::json json = nlohmann::json::parse(in);
    return KeyFile{read_pair(json.at("node")), read_pair(json.at("wallet"))};
  }();
  return keys;
}

// Signing and checking both go through this digest, so what is signed is the raw hash bytes, not
// the text nor its hex form.
core::Bytes digest_of_text(std::string_view text) {
  return core::hex_decode(core::skein256_hex(core::as_bytes(text))).value();
}

// Signed once per text and process: any valid signature will do, and signing (slow under the
// sanitizers) then no longer delays a handshake that a test times with short limits.
core::Bytes sign_with_node_key(std::string_view text) {
  static std::mutex mutex;
  static std::map<std::string, core::Bytes, std::less<>> signatures;
  // Held while signing too, so a second thread asking for the same text waits for the first
  // signature instead of making its own.
  std::lock_guard lock(mutex);
  if (const auto found = signatures.find(text); found != signatures.end()) return found->second;
  const core::SecretBytes key(core::hex_decode(test_node_keys().private_key_hex.view()).value());
  core::Bytes signature = core::fndsa_sign(key.view(), digest_of_text(text)).value();
  signatures.emplace(std::string(text), signature);
  return signature;
}

// A complete 1565-byte reply, with the flaw the script asks for.
core::Bytes handshake_reply(HandshakeScript script) {
  // The layout is 2 check bytes, a 666-byte signature and an 897-byte public key, 1565 in all.
  // Each flaw touches one part and leaves the length right, so a client has to find it by checking
  // the content.
  core::Bytes reply = core::hex_decode(core::kHandshakeCheckText).value();
  if (script == HandshakeScript::kWrongCheckBytes) reply[0] ^= 0xFF;
  // The bad signature is a real one by the node's key, over another text. It has the usual form
  // and fails only when verified against the check text.
  const core::Bytes signature =
      sign_with_node_key(script == HandshakeScript::kBadSignature ? std::string_view("0000")
                                                                  : core::kHandshakeCheckText);
  reply.insert(reply.end(), signature.begin(), signature.end());
  core::Bytes key = test_node_keys().public_key;
  if (script == HandshakeScript::kWrongKeyByte) key[0] = 0x08;
  reply.insert(reply.end(), key.begin(), key.end());
  return reply;
}

ReceivedHello inspect_hello(core::Bytes bytes) {
  ReceivedHello hello;
  hello.bytes = std::move(bytes);
  // A hello of another length keeps just its raw bytes. The fixed offsets below rely on this:
  // challenge at 0, signature at 2, public key at 668, time at 1565, client address from 1569.
  if (hello.bytes.size() != core::kHandshakeHelloLen) return hello;
  const core::ByteView all(hello.bytes);
  hello.challenge_ok =
      core::hex_encode(all.subspan(0, 2)) == core::ascii_lower(core::kHandshakeChallengeText);
  const core::ByteView signature = all.subspan(2, 666);
  hello.public_key.assign(all.begin() + 668, all.begin() + 1565);
  hello.key_rule_ok = core::wallet_key_rule(hello.public_key);
  // The key rule comes first, so a key that breaks it is never passed to the verifier and the
  // signature counts as not ok.
  hello.signature_ok = hello.key_rule_ok &&
                       core::fndsa_verify(hello.public_key,
                                          digest_of_text(core::kHandshakeChallengeText), signature);
  // Little-endian: the bytes 01 02 00 00 give 1 + 2 * 256 = 513.
  for (int i = 0; i < 4; ++i) hello.time |= std::uint32_t(all[1565 + i]) << (8 * i);
  hello.client_address.assign(all.begin() + 1569, all.end());
  return hello;
}

// The whole binary length of a transaction kind whose width is fixed, or nothing.
std::optional<std::size_t> transaction_length(std::uint8_t kind) {
  // These lengths include the kind byte, which serve has already read: for kind 2 it takes 749
  // more bytes. A kind missing here is read until the client falls quiet, which costs an extra
  // wait, while a wrong length would leave the read blocked or the payload cut.
  switch (kind) {
    case 0:
      return 49;
    case 1:
      return 13;
    case 2:
      return 750;
    case 6:
      return 1471;
    case 7:
      return 1492;
    case 101:
    case 102:
    case 108:
      return 784;
    case 103:
    case 109:
      return 785;
    case 104:
    case 110:
      return 787;
    case 105:
    case 111:
      return 791;
    case 106:
    case 112:
      return 799;
    case 107:
      return 995;
    case 113:
      return 783;
    case 200:
      return 733;
    case 201:
      return 734;
    case 202:
      return 866;
    default:
      return std::nullopt;
  }
}

// The size of each of `pieces` pieces that cover `total` bytes.
std::size_t pieces_of(std::size_t total, int pieces) {
  // Rounds up, so the last piece may be shorter: 1565 bytes in 4 pieces gives 392, 392, 392 and
  // 389. A count below 1 is taken as 1, and the result is at least 1 because the sending loops
  // step by it and would not end on 0.
  const std::size_t count = std::size_t(std::max(pieces, 1));
  return std::max<std::size_t>(1, (total + count - 1) / count);
}

}  // namespace

const TestKeyPair& test_node_keys() {
  return key_file().node;
}
const TestKeyPair& test_wallet_keys() {
  return key_file().wallet;
}

core::NodeIdentity test_wallet_identity() {
  return {std::string(), test_wallet_keys().public_key_hex, test_wallet_keys().private_key_hex};
}

TestNode::TestNode(NodeScript default_script, Family family)
    : acceptor_(context_), default_script_(std::move(default_script)) {
  const asio::ip::tcp::endpoint bind_to(family == Family::kIpv4
                                            ? asio::ip::address(asio::ip::address_v4::loopback())
                                            : asio::ip::address(asio::ip::address_v6::loopback()),
                                        0);
  acceptor_.open(bind_to.protocol());
  acceptor_.set_option(asio::socket_base::reuse_address(true));
  acceptor_.bind(bind_to);
  acceptor_.listen();
  // The bind asked for port 0, so the port the system chose is known only from here on.
  endpoint_ = acceptor_.local_endpoint();
  (void)sign_with_node_key(core::kHandshakeCheckText);  // before any client waits for it
  // Started last, since the loop uses the listening acceptor and the scripts as soon as it runs.
  acceptor_thread_ = std::thread([this] { accept_loop(); });
}

TestNode::~TestNode() {
  {
    std::lock_guard lock(mutex_);
    // Set under the same lock as the shutdowns. A connection is either already in open_sockets_
    // and woken here, or accept_loop takes the lock later, sees the flag and starts no handler for
    // it.
    stopping_ = true;
    // Wakes every blocked accept, read and write; the sockets are closed by their own threads.
    for (int fd : open_sockets_) ::shutdown(fd, SHUT_RDWR);
  }
  changed_.notify_all();
  ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
  if (acceptor_thread_.joinable()) acceptor_thread_.join();
  // Read without the mutex: accept_loop alone changes this map and has just been joined. Holding
  // the mutex here would deadlock, because a handler needs it to record its end.
  for (auto& [id, handler] : handlers_) handler.join();
}

std::string TestNode::address_text() const {
  if (endpoint_.address().is_v6()) return "[::1]:" + std::to_string(endpoint_.port());
  return "127.0.0.1:" + std::to_string(endpoint_.port());
}

void TestNode::set_default_script(NodeScript script) {
  std::lock_guard lock(mutex_);
  default_script_ = std::move(script);
}

void TestNode::push_script(NodeScript script) {
  std::lock_guard lock(mutex_);
  scripts_.push_back(std::move(script));
}

void TestNode::answer_code(std::uint8_t code, NodeScript script) {
  std::lock_guard lock(mutex_);
  code_answers_[code] = std::move(script);
  // A reply function left from answer_code_with would overwrite the payload of the new script, so
  // it is dropped.
  code_replies_.erase(code);
}

void TestNode::answer_code_with(std::uint8_t code,
                                std::function<core::Bytes(const ReceivedFrame&)> reply) {
  std::lock_guard lock(mutex_);
  // The plain entry makes serve find this code, so the function of answer_every_code is not asked,
  // and it resets delays, lengths and pieces set earlier. The payload then comes from the reply
  // function.
  code_answers_[code] = NodeScript{};
  code_replies_[code] = std::move(reply);
}

void TestNode::set_frame_observer(std::function<void(const ReceivedFrame&)> observer) {
  std::lock_guard lock(mutex_);
  frame_observer_ = std::move(observer);
}

void TestNode::answer_every_code(std::function<NodeScript(const ReceivedFrame&)> reply) {
  std::lock_guard lock(mutex_);
  every_code_ = std::move(reply);
}

void TestNode::clear_code_answers() {
  std::lock_guard lock(mutex_);
  // Queued scripts, the default script and the function of answer_every_code stay in force.
  code_answers_.clear();
  code_replies_.clear();
}

std::size_t TestNode::connection_count() const {
  std::lock_guard lock(mutex_);
  return records_.size();
}

std::vector<ConnectionRecord> TestNode::connections() const {
  std::lock_guard lock(mutex_);
  return records_;
}

bool TestNode::wait_for_connections(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // Counts connections that have ended on both sides, not those accepted, so their records are
  // complete once this returns true. False means the limit ran out first.
  return changed_.wait_for(lock, limit, [&] { return finished_ >= count; });
}

bool TestNode::pause(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  // True when the whole delay passed, false as soon as the node stops, on which callers give up.
  // The mutex is released during the wait, so other connections go on.
  return !changed_.wait_for(lock, delay, [&] { return stopping_; });
}

void TestNode::accept_loop() {
  while (true) {
    asio::ip::tcp::socket socket(context_);
    std::error_code ec;
    acceptor_.accept(socket, ec);
    std::vector<std::thread> done;
    std::unique_lock lock(mutex_);
    // Handlers that have finished are joined as new connections come, so a long run (a benchmark)
    // does not pile up threads.
    for (std::size_t id : finished_ids_) {
      // A handler lists its id as its last act under the mutex, so its thread is about to return.
      // The joins wait until the mutex is released all the same.
      done.push_back(std::move(handlers_.at(id)));
      handlers_.erase(id);
    }
    finished_ids_.clear();
    if (stopping_ || ec) {
      lock.unlock();
      for (auto& thread : done) thread.join();
      return;
    }
    // The script is copied at accept time: a later set_default_script does not change the
    // handshake of a connection already accepted.
    NodeScript script = default_script_;
    const bool pushed = !scripts_.empty();
    if (pushed) {
      script = std::move(scripts_.front());
      scripts_.pop_front();
    }
    open_sockets_.insert(socket.native_handle());
    records_.emplace_back();
    // The index serves as the handler's id too. Records are appended and never removed, so it
    // stays right, whereas a reference could dangle when the vector grows.
    const std::size_t index = records_.size() - 1;
    handlers_.emplace(index, std::thread([this, index, pushed, s = std::move(socket),
                                          sc = std::move(script)]() mutable {
                        serve(index, std::move(s), std::move(sc), pushed);
                      }));
    lock.unlock();
    for (auto& thread : done) thread.join();
  }
}

void TestNode::serve(std::size_t index, asio::ip::tcp::socket socket, NodeScript script,
                     bool pushed) {
  using namespace std::chrono_literals;
  // Shared by the helpers below, and overwritten by each socket call, so a step checks it right
  // after its own call. hold_open tests it before reading and returns at once after a failure.
  std::error_code ec;
  auto write = [&](core::ByteView bytes) {
    asio::write(socket, asio::buffer(bytes.data(), bytes.size()), ec);
    return !ec;
  };
  auto read_exact = [&](std::size_t n) {
    core::Bytes bytes(n);
    // If the client closes early, the bytes that did come are returned and ec is set, so a partial
    // hello or frame can still be recorded.
    const std::size_t got = asio::read(socket, asio::buffer(bytes), ec);
    bytes.resize(got);
    return bytes;
  };
  // Blocks until the client closes (or the node stops): a node that says nothing more.
  auto hold_open = [&] {
    std::uint8_t sink[256];
    while (!ec) socket.read_some(asio::buffer(sink), ec);
  };
  // Reads whatever follows within a short quiet period: the tail of a frame whose length the
  // code alone does not fix.
  auto read_tail = [&](core::Bytes& into) {
    while (true) {
      pollfd poll_fd{socket.native_handle(), POLLIN, 0};
      // The 150 ms limit starts anew after each chunk. It works because a client that has sent its
      // request waits for the answer.
      if (::poll(&poll_fd, 1, 150) <= 0) return;
      std::uint8_t chunk[4096];
      const std::size_t got = socket.read_some(asio::buffer(chunk), ec);
      if (ec || got == 0) return;
      into.insert(into.end(), chunk, chunk + got);
    }
  };

  // The dialogue is a lambda so that a return anywhere in it still reaches the orderly close and
  // the bookkeeping below.
  [&] {
    if (script.handshake == HandshakeScript::kCloseImmediately) return;
    ReceivedHello hello = inspect_hello(read_exact(core::kHandshakeHelloLen));
    const bool hello_ok = hello.challenge_ok && hello.key_rule_ok && hello.signature_ok;
    {
      std::lock_guard lock(mutex_);
      // Recorded before the error check, so a test can look at a hello that was cut short.
      records_[index].hello = hello;
    }
    if (ec) return;
    switch (script.handshake) {
      case HandshakeScript::kTextThenClose:
        write(core::as_bytes(script.text));
        return;
      case HandshakeScript::kTextKeepOpen:
        if (write(core::as_bytes(script.text))) hold_open();
        return;
      case HandshakeScript::kSilent:
        hold_open();
        return;
      case HandshakeScript::kShortReply: {
        const core::Bytes reply = handshake_reply(HandshakeScript::kAccept);
        write(core::ByteView(reply).subspan(0, std::min(script.short_length, reply.size())));
        return;
      }
      case HandshakeScript::kWrongKeyByte:
      case HandshakeScript::kWrongCheckBytes:
      case HandshakeScript::kBadSignature:
        write(handshake_reply(script.handshake));
        hold_open();
        return;
      case HandshakeScript::kSlowPieces: {
        const core::Bytes reply = handshake_reply(HandshakeScript::kAccept);
        const std::size_t piece = pieces_of(reply.size(), script.pieces);
        for (std::size_t at = 0; at < reply.size(); at += piece) {
          // The first piece goes out at once and the delay falls between pieces. After the last
          // one the connection goes on to the request, whatever the hello was worth.
          if (at != 0 && !pause(script.piece_delay)) return;
          if (!write(core::ByteView(reply).subspan(at, std::min(piece, reply.size() - at)))) return;
        }
        break;
      }
      case HandshakeScript::kAccept:
        if (!hello_ok) {
          write(core::as_bytes(std::string_view("error: invalid hello")));
          return;
        }
        if (!write(handshake_reply(HandshakeScript::kAccept))) return;
        break;
      case HandshakeScript::kCloseImmediately:
        return;
    }

    // The request frame: its length follows from its code (and the kind byte of code 8).
    ReceivedFrame frame;
    const core::Bytes head = read_exact(4);
    if (ec) return;
    frame.code = head[0];
    // Three little-endian bytes: 05 01 00 is request 5 + 256 = 261.
    frame.request_id =
        std::uint32_t(head[1]) | std::uint32_t(head[2]) << 8 | std::uint32_t(head[3]) << 16;
    auto take = [&](std::size_t n) {
      const core::Bytes bytes = read_exact(n);
      frame.payload.insert(frame.payload.end(), bytes.begin(), bytes.end());
    };
    switch (frame.code) {
      case 9:
      case 12:
        take(4);
        break;
      case 10:
      case 17:
      case 33:
      case 49:
      case 57:
        take(32);
        break;
      case 14:
        take(666);
        break;
      case 16:
      case 23:
      case 37:
      case 40:
      case 43:
      case 45:
        take(22);
        break;
      case 25: {
        take(2);
        // The first two bytes give the message length, little-endian, and the address and
        // signature follow the message. A length of 300 arrives as 2C 01, and 300 + 22 + 666 = 988
        // more bytes are read.
        if (!ec) take(std::size_t(frame.payload[0] | frame.payload[1] << 8) + 22 + 666);
        break;
      }
      case 26:
      case 27:
        take(16 + 666);
        break;
      case 35:
        take(15);
        break;
      case 36:
        take(19);
        break;
      case 38:
        take(22 + 897);
        read_tail(frame.payload);
        break;
      case 44:
        take(30);
        break;
      case 46:
        take(26);
        break;
      case 47:
        take(38);
        break;
      case 52:
        take(104);
        break;
      case 53:
        take(104 + 750);
        break;
      case 8: {
        take(1);
        if (ec) break;
        if (auto length = transaction_length(frame.payload[0])) {
          take(*length - 1);
        } else {
          read_tail(frame.payload);
        }
        break;
      }
      default:
        break;
    }
    std::function<core::Bytes(const ReceivedFrame&)> make_reply;
    std::function<NodeScript(const ReceivedFrame&)> make_script;
    std::function<void(const ReceivedFrame&)> observe;
    {
      // The functions are copied out here and called after the lock is released, so they may call
      // the node's own locking methods without a deadlock.
      std::lock_guard lock(mutex_);
      records_[index].frame = frame;
      observe = frame_observer_;
      if (const auto found = code_replies_.find(frame.code);
          !pushed && found != code_replies_.end()) {
        make_reply = found->second;
      }
      if (const auto answer = code_answers_.find(frame.code);
          !pushed && answer != code_answers_.end()) {
        const NodeScript& reply = answer->second;
        // Just the reply fields are taken over, since the handshake has already been played by
        // this connection's own script.
        script.reply = reply.reply;
        script.payload = reply.payload;
        script.header = reply.header;
        script.length = reply.length;
        script.reply_delay = reply.reply_delay;
        script.pieces = reply.pieces;
        script.piece_delay = reply.piece_delay;
        script.unit = reply.unit;
        script.repeat = reply.repeat;
        script.tail = reply.tail;
      } else if (!pushed && every_code_) {
        make_script = every_code_;
      }
    }
    if (ec) return;
    if (make_reply) script.payload = make_reply(frame);
    if (make_script) {
      NodeScript reply = make_script(frame);
      script.reply = reply.reply;
      script.payload = std::move(reply.payload);
      script.header = reply.header;
      script.length = reply.length;
      script.reply_delay = reply.reply_delay;
      script.pieces = reply.pieces;
      script.piece_delay = reply.piece_delay;
      script.unit = std::move(reply.unit);
      script.repeat = reply.repeat;
      script.tail = std::move(reply.tail);
    }
    // Runs before a byte of the reply is sent, so what the observer stores is there by the time
    // the client has its answer.
    if (observe) observe(frame);

    if (script.reply_delay.count() > 0 && !pause(script.reply_delay)) return;
    // With a payload of 10 bytes, a unit of 100 repeated 3 times and a tail of 4, this is 314. A
    // length set in the script is announced instead, whatever is really sent.
    const std::uint64_t made =
        script.payload.size() + script.unit.size() * script.repeat + script.tail.size();
    const std::uint32_t length = script.length.value_or(std::uint32_t(made));
    std::uint8_t length_bytes[4];
    for (int i = 0; i < 4; ++i) length_bytes[i] = std::uint8_t(length >> (8 * i));
    switch (script.reply) {
      case ReplyScript::kCloseImmediately:
        return;
      case ReplyScript::kSilent:
        hold_open();
        return;
      case ReplyScript::kCloseAfterHeader:
        write(script.header);
        return;
      case ReplyScript::kHeaderThenSilence:
        if (write(script.header)) hold_open();
        return;
      case ReplyScript::kFrame:
      case ReplyScript::kFrameThenClose: {
        core::Bytes reply(script.header.begin(), script.header.end());
        reply.insert(reply.end(), length_bytes, length_bytes + 4);
        reply.insert(reply.end(), script.payload.begin(), script.payload.end());
        // The repeated units go out a few hundred kilobytes at a time; a short reply is written
        // whole, in one write.
        const std::size_t batch =
            script.unit.empty() ? 0 : std::max<std::size_t>(1, (256 << 10) / script.unit.size());
        for (std::uint64_t left = script.repeat; left > 0;) {
          const std::uint64_t now = std::min<std::uint64_t>(left, batch);
          for (std::uint64_t i = 0; i < now; ++i) {
            reply.insert(reply.end(), script.unit.begin(), script.unit.end());
          }
          left -= now;
          // The last batch stays in the buffer and leaves with the tail. With a 1000-byte unit a
          // batch is 262 units, so 600 repeats go out as 262, 262 and then 76 plus the tail.
          if (left > 0) {
            if (!write(reply)) return;
            reply.clear();
          }
        }
        reply.insert(reply.end(), script.tail.begin(), script.tail.end());
        if (!write(reply)) return;
        // Stays open until the client closes, while kFrameThenClose goes straight to the close
        // below.
        if (script.reply == ReplyScript::kFrame) hold_open();
        return;
      }
      case ReplyScript::kTrickle: {
        core::Bytes head_bytes(script.header.begin(), script.header.end());
        head_bytes.insert(head_bytes.end(), length_bytes, length_bytes + 4);
        if (!write(head_bytes)) return;
        const core::ByteView payload(script.payload);
        const std::size_t piece = pieces_of(payload.size(), script.pieces);
        for (std::size_t at = 0; at < payload.size(); at += piece) {
          if (!pause(script.piece_delay)) return;
          if (!write(payload.subspan(at, std::min(piece, payload.size() - at)))) return;
        }
        hold_open();
        return;
      }
    }
  }();

  // Closes with a FIN, never a reset: unread bytes of the client would otherwise make the kernel
  // answer with RST, and the client would see "Connection reset by peer" in place of the close.
  ec.clear();
  socket.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
  ec.clear();
  hold_open();

  std::lock_guard lock(mutex_);
  // Taken out before the close and under the lock: once closed, the descriptor number can be
  // reused, and the destructor would shut down a stranger's socket.
  open_sockets_.erase(socket.native_handle());
  socket.close(ec);
  ++finished_;
  records_.at(index).finished = true;
  finished_ids_.push_back(index);
  changed_.notify_all();
}

}  // namespace brevane::app::testing
