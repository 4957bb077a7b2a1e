#include "standalone_tools/connections/sending_request.h"

#include <algorithm>
#include <sstream>

#include "common/little_endian.h"
#include "standalone_tools/connections/node_stream.h"
#include "standalone_tools/connections/reply_bounds.h"

namespace brevane::core {
namespace {

using Failure = std::unexpected<std::string>;

// The text of a failed reply read: its own time-out text, "early eof" when the node closed
// before the part was complete, or the system's error text.
std::string read_failure(const StreamError& error, std::string_view timed_out) {
  switch (error.kind) {
    case StreamError::Kind::kTimedOut:
      return std::string(timed_out);
    case StreamError::Kind::kEof:
      return "early eof";
    case StreamError::Kind::kError:
      break;
  }
  return error.text;
}

std::string broken_frame_text(const asio::ip::tcp::endpoint& node, std::uint32_t length,
                              std::size_t after) {
  std::ostringstream text;
  text << "Broken reply frame from node " << node << ": " << after
       << (after == 1 ? " byte" : " bytes") << " followed its announced payload of " << length
       << (length == 1 ? " byte" : " bytes");
  return text.str();
}

// One connection: connect, handshake, frame, reply.
std::expected<Bytes, std::string> exchange(const NodeIdentity& identity, NodeRequestCode code,
                                           std::string input, const asio::ip::tcp::endpoint& node,
                                           std::uint32_t request_id, const RpcTimeouts& timeouts,
                                           RpcControl& control) {
  // A code without a bound is never sent: its reply could be anything up to the frame cap.
  const ReplyBound* bound = reply_bound(code);
  if (bound == nullptr) {
    return Failure("No reply bound for request code " +
                   std::to_string(static_cast<unsigned>(code)));
  }
  NodeStream stream(control.cancel);
  if (auto connected = stream.connect(node, timeouts.connect); !connected) {
    return Failure(read_failure(connected.error(), "Connection timed out"));
  }
  if (auto shaken =
          perform_handshake(stream, identity, {timeouts.read, timeouts.write, timeouts.handshake});
      !shaken) {
    return Failure(shaken.error());
  }
  // The frame is built only now, after the node accepted the handshake.
  auto frame = build_request_bytes(static_cast<std::uint64_t>(code), std::move(input), request_id);
  if (!frame) return Failure(frame.error());
  if (auto written = stream.write_all(*frame, timeouts.write); !written) {
    return Failure(read_failure(written.error(), "Timed out writing RPC request"));
  }
  control.frame_sent = true;

  std::uint8_t header[4];
  if (auto read = stream.read_exact(header, timeouts.read); !read) {
    return Failure(read_failure(read.error(), "Timed out waiting for RPC reply header"));
  }
  std::uint8_t length_bytes[4];
  if (auto read = stream.read_exact(length_bytes, timeouts.read); !read) {
    return Failure(read_failure(read.error(), "Timed out waiting for RPC reply length"));
  }
  const auto length = read_le<std::uint32_t>(length_bytes);
  const std::uint32_t most =
      std::min(control.most_reply_bytes, most_reply_bytes(*bound, asked_entries(*bound, *frame)));
  if (length > most) {
    control.reply_too_long = true;
    control.reply_length = length;
    return Failure("RPC reply payload too large: len=" + std::to_string(length) +
                   " max=" + std::to_string(most));
  }
  Bytes payload(length, 0);
  if (auto read = stream.read_exact(payload, timeouts.read); !read) {
    return Failure(read_failure(read.error(), "Timed out waiting for RPC reply payload"));
  }
  // A connection carries one reply: bytes already there after its payload mean its length lied,
  // and what was read is not the node's answer.
  if (const std::size_t after = stream.bytes_waiting(); after != 0) {
    control.broken_frame = true;
    return Failure(broken_frame_text(node, length, after));
  }
  stream.close();
  return payload;
}

}  // namespace

std::expected<Bytes, std::string> send_node_request(const NodeIdentity& identity,
                                                    NodeRequestCode code, std::string input,
                                                    const asio::ip::tcp::endpoint& node,
                                                    std::uint32_t request_id,
                                                    const RpcTimeouts& timeouts,
                                                    RpcControl* control) {
  RpcControl unwatched;
  if (control == nullptr) control = &unwatched;
  // Asio throws where it cannot even start (no file descriptor left for its reactor), and an
  // allocation may fail: either is this request's failure, never the end of the process.
  try {
    return exchange(identity, code, std::move(input), node, request_id, timeouts, *control);
  } catch (const std::exception& error) {
    return Failure(error.what());
  }
}

}  // namespace brevane::core
