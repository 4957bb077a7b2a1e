#pragma once
// One node request on the wire: the request frame of every accepted request code, and the
// transport that carries it over a fresh TCP connection (connect, handshake, frame, framed reply).
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "common/bytes.h"
#include "standalone_tools/connections/handshake.h"

namespace brevane::core {

inline constexpr std::uint32_t kMaxRpcReplyLen = 67'108'864;  // 64 MiB, itself accepted
inline constexpr std::uint32_t kMaxRequestId = 0xFF'FFFF;

// True for the request codes the frame builder accepts.
bool is_supported_request_code(std::uint64_t code);

// The complete request frame: code byte, 24-bit request id (little-endian), the code's payload.
// Fails with "Unsupported standalone RPC command: <code>" or the code's own input text. Only the
// low 24 bits of the request id are used.
std::expected<Bytes, std::string> build_request_bytes(std::uint64_t code, std::string input,
                                                      std::uint32_t request_id);

// Limits of one request. Connect and the frame write are bounded as well as the reads, so a
// node that black-holes a connection cannot hold the one request in flight for minutes.
struct RpcTimeouts {
  std::chrono::steady_clock::duration connect = std::chrono::seconds(10);
  std::chrono::steady_clock::duration write = std::chrono::seconds(10);
  std::chrono::steady_clock::duration read =
      kRpcReadTimeout;  // each handshake read, each reply part
};

// Connects, performs the handshake, builds and writes the frame, reads the reply frame (4 header
// bytes, discarded; u32 length, at most 64 MiB; payload) and closes. Answers the payload, which
// may be empty, or one failure text: the system's connect/read/write error text,
// "Connection timed out", a handshake failure, a frame-builder failure,
// "Timed out writing RPC request", "Timed out waiting for RPC reply header|length|payload",
// "RPC reply payload too large: len=<n> max=67108864" or "early eof".
std::expected<Bytes, std::string> send_node_request(const NodeIdentity& identity,
                                                    std::uint64_t code, std::string input,
                                                    const asio::ip::tcp::endpoint& node,
                                                    std::uint32_t request_id,
                                                    const RpcTimeouts& timeouts = {});

}  // namespace brevane::core
