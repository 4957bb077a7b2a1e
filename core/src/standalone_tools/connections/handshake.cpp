/*
 * Opens a node connection by sending a signed hello and judging the node's answer, with the
 * outcome returned as success or a failure text. The deadline is fixed first, then the hello is
 * built and written, then reads fill one 1565-byte buffer until it is full or the node closes, and
 * the received prefix goes through the reply checks. The building and checking steps touch no
 * stream, so they can run without a connection. Both sides sign the digest of a short constant
 * text, so field offsets and those two constants must agree with the node.
 */
#include "standalone_tools/connections/handshake.h"

#include <algorithm>
#include <chrono>

#include "common/binary_conversions.h"
#include "common/hex.h"
#include "common/little_endian.h"
#include "common/log.h"
#include "common/utf8.h"
#include "crypto/skein256.h"
#include "standalone_tools/connections/node_stream.h"
#include "wallets/signature.h"
#include "wallets/wallet_bytes.h"

namespace brevane::core {
namespace {

using Failure = std::unexpected<std::string>;

constexpr std::string_view kInvalidResponse = "Handshake failed: Invalid response";

// The received bytes as text with NUL characters, then white space, removed at both ends.
std::string_view strip_reply_text(std::string_view text) {
  while (!text.empty() && text.front() == '\0') text.remove_prefix(1);
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  // NULs go first and white space second: "\0 error: x\n\0" becomes "error: x", but a NUL inside
  // outer white space stays.
  return trim_unicode(text);
}

}  // namespace

std::expected<Bytes, std::string> build_handshake_hello(const NodeIdentity& identity,
                                                        std::uint32_t unix_time) {
  // The digest text is hex, so the signer signs its 32 decoded bytes.
  const std::string challenge_digest = skein256_hex(as_bytes(kHandshakeChallengeText));
  // Signing comes before the public key is decoded, so a bad private key is reported ahead of a
  // bad public key.
  auto signature_hex = sign_message(challenge_digest, identity.private_key_hex.view());
  if (!signature_hex) return Failure(signature_hex.error());
  auto signature = hex_decode(*signature_hex);
  if (!signature) return Failure(signature.error());
  auto public_key = decode_public_key_hex(identity.public_key_hex);
  if (!public_key) return Failure("Invalid wallet public key");

  Bytes hello;
  hello.reserve(kHandshakeHelloLen);
  // The constant is valid hex, so the result is used without a check: "b7e1" gives the two bytes
  // b7 e1.
  auto challenge = hex_decode(kHandshakeChallengeText);
  hello.insert(hello.end(), challenge->begin(), challenge->end());
  hello.insert(hello.end(), signature->begin(), signature->end());
  hello.insert(hello.end(), public_key->begin(), public_key->end());
  // The fields have no separators, so their order is the format: challenge at 0, signature at 2,
  // key at 668, time at 1565, client address at 1569.
  append_le(hello, unix_time);
  // The client address is always sent as "0.0.0.0:0" (eighteen zero bytes).
  const auto client = socket_text_to_bytes("0.0.0.0:0");
  hello.insert(hello.end(), client->begin(), client->end());
  return hello;
}

std::expected<void, std::string> check_handshake_reply(ByteView received) {
  const std::string_view text(reinterpret_cast<const char*>(received.data()), received.size());
  // A text answer is recognised before the length test, since a refusal is shorter than a full
  // reply. A genuine reply begins with 5a 3c, which reads "Z<", so it cannot be taken for either
  // text.
  if (is_valid_utf8(text)) {
    const std::string_view stripped = strip_reply_text(text);
    if (stripped == kConnectionManagerRefusal || stripped.starts_with("error:")) {
      return Failure(std::string(stripped));
    }
  }
  // This must precede the subspans below, which need all 1565 bytes to be present.
  if (received.size() < kHandshakeReplyLen) {
    return Failure("Incomplete handshake response: received " + std::to_string(received.size()) +
                   " of " + std::to_string(kHandshakeReplyLen) + " bytes. Text='" +
                   utf8_lossy(text) + "' Hex='" + hex_encode(received) + "'");
  }
  const ByteView check_bytes = received.subspan(0, 2);
  const ByteView signature = received.subspan(2, 666);
  const ByteView node_key = received.subspan(668, 897);
  if (!wallet_key_rule(node_key)) return Failure("Handshake returned an invalid public key");
  if (hex_encode(check_bytes) != kHandshakeCheckText) return Failure(std::string(kInvalidResponse));
  // The key comes from the same reply as the signature. The signed digest is taken from the
  // constant, which the line above has shown to equal the received check bytes.
  if (!verify_message(skein256_hex(as_bytes(kHandshakeCheckText)), signature, node_key)) {
    return Failure(std::string(kInvalidResponse));
  }
  return {};
}

std::expected<void, std::string> perform_handshake(NodeStream& stream, const NodeIdentity& identity,
                                                   const HandshakeTimeouts& timeouts) {
  // A node that trickles its reply a byte at a time would renew each read's limit for hours.
  const auto deadline = std::chrono::steady_clock::now() + timeouts.total;
  // The smaller of a step's own limit and what is left of the total, never negative. With the
  // default limits, a read that starts 25 seconds in gets 5 seconds instead of 10.
  const auto within_total = [&](std::chrono::steady_clock::duration limit) {
    const auto left = deadline - std::chrono::steady_clock::now();
    return std::max(std::chrono::steady_clock::duration::zero(), std::min(limit, left));
  };
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto unix_time =
      static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
  auto hello = build_handshake_hello(identity, unix_time);
  if (!hello) return Failure(hello.error());

  // A failed hello write does not decide the outcome: whatever the node answers does.
  if (auto written = stream.write_all(*hello, within_total(timeouts.write_timeout)); !written) {
    // Only kError carries a text, so the other two kinds get their wording here.
    const std::string reason = written.error().kind == StreamError::Kind::kTimedOut
                                   ? std::string("Timed out writing handshake")
                               : written.error().kind == StreamError::Kind::kEof
                                   ? std::string("early eof")
                                   : written.error().text;
    print_console_line(ConsoleStream::kStderr, "Error writing to stream: " + reason);
  }

  Bytes reply(kHandshakeReplyLen, 0);
  std::size_t received = 0;
  while (received < kHandshakeReplyLen) {
    const auto limit = within_total(timeouts.read_timeout);
    // The total is used up, so no further read is started.
    if (limit == std::chrono::steady_clock::duration::zero()) {
      return Failure("Timed out waiting for handshake response");
    }
    auto read = stream.read_some(std::span(reply).subspan(received), limit);
    if (!read) {
      // A timeout ends the handshake even when part of a reply has arrived; those bytes are not
      // checked.
      if (read.error().kind == StreamError::Kind::kTimedOut) {
        return Failure("Timed out waiting for handshake response");
      }
      return Failure(read.error().text);
    }
    // Closing after some bytes is not yet a failure here: they may be a refusal text, which the
    // reply checks recognise.
    if (*read == 0) {
      if (received == 0) return Failure("Peer closed handshake without sending a response");
      break;
    }
    received += *read;
  }
  return check_handshake_reply(ByteView(reply).subspan(0, received));
}

}  // namespace brevane::core
