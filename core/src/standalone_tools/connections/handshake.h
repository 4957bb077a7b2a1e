#pragma once
// The signed handshake that opens every node connection: the wallet's hello (challenge, its
// signature over the challenge digest, its public key, the time, a client address) and the node's
// reply (check bytes, the node's signature over their digest, the node's public key).
//
// The challenge text and the check text below are the one definition of both values: the client
// and the loopback test node both use them.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/secret.h"

namespace brevane::core {

class NodeStream;

// Four hex digits the hello carries as two bytes; the wallet signs Skein-256 of the four
// characters.
inline constexpr std::string_view kHandshakeChallengeText = "b7e1";
// Four lower-case hex digits the node's check bytes must spell; the node signs Skein-256 of them.
inline constexpr std::string_view kHandshakeCheckText = "5a3c";

inline constexpr std::size_t kHandshakeHelloLen = 2 + 666 + 897 + 4 + 18;  // 1587
inline constexpr std::size_t kHandshakeReplyLen = 2 + 666 + 897;           // 1565
// Each read of the handshake reply and of each part of the reply frame.
inline constexpr std::chrono::seconds kRpcReadTimeout{10};
inline constexpr std::chrono::seconds kRpcConnectTimeout{10};
inline constexpr std::chrono::seconds kRpcWriteTimeout{10};
// The whole handshake: the hello written and the reply read.
inline constexpr std::chrono::seconds kHandshakeTimeout{30};

inline constexpr std::string_view kConnectionManagerRefusal =
    "The connection is already in the connection manager Please wait 10 minutes and try again";

// The key pair that signs the hello: the active wallet's keys as hex.
struct NodeIdentity {
  std::string public_key_hex;
  SecretString private_key_hex;
};

// Limits of one handshake: every read of the reply gets a fresh `read_timeout`, and no read or
// write runs past `total` after the handshake began.
struct HandshakeTimeouts {
  std::chrono::steady_clock::duration read_timeout = kRpcReadTimeout;
  std::chrono::steady_clock::duration write_timeout = kRpcWriteTimeout;
  std::chrono::steady_clock::duration total = kHandshakeTimeout;
};

// Writes the hello on a freshly connected stream and reads and checks the node's reply. On
// success exactly 1565 bytes have been read. Failure texts: "Invalid wallet public key",
// "Timed out waiting for handshake response", "Peer closed handshake without sending a response",
// a refusal or "error:" text of the node, "Incomplete handshake response: ...",
// "Handshake returned an invalid public key", "Handshake failed: Invalid response", or a read
// error's own text. A failed hello write is only reported on standard error.
std::expected<void, std::string> perform_handshake(NodeStream& stream, const NodeIdentity& identity,
                                                   const HandshakeTimeouts& timeouts = {});

// The 2 + 666 + 897 + 4 + 18 byte hello signed with the identity's private key. Fails with
// "Invalid wallet public key" or the signer's failure text.
std::expected<Bytes, std::string> build_handshake_hello(const NodeIdentity& identity,
                                                        std::uint32_t unix_time);

// The outcome of the reply checks for the bytes received before the node closed or the buffer
// was full: refusal recognition first, then length, key rule, check bytes and signature.
std::expected<void, std::string> check_handshake_reply(ByteView received);

}  // namespace brevane::core
