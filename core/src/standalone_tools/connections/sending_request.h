#pragma once
// One node request on the wire: the request frame of every accepted request code, and the
// transport that carries it over a fresh TCP connection (connect, handshake, frame, framed reply).
#include <asio/ip/tcp.hpp>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "standalone_tools/connections/handshake.h"

namespace brevane::core {

// The frame cap: no reply bound of a request code is past it.
inline constexpr std::uint32_t kMaxRpcReplyLen = 67'108'864;  // 64 MiB
inline constexpr std::uint32_t kMaxRequestId = 0xFF'FFFF;

// The request codes the frame builder names. The commands send those with a reply bound
// (reply_bounds.h); 9, 10, 12, 52, 53 and 57 have none and are not sent. The frame builder
// accepts nine more that have no name (5, 13, 14, 15, 16, 18, 26, 27, 39); no command sends them.
enum class NodeRequestCode : std::uint8_t {
  kNetworkInfo = 1,
  kBlockHeight = 2,
  kNodeTime = 4,
  kBroadcastTransaction = 8,
  kBlockByNumber = 9,
  kBlockByHash = 10,
  kTorrentBlock = 12,
  kTransactionById = 17,
  kAddressBalances = 23,
  kVerifySignedMessage = 25,
  kTokenList = 31,
  kNftList = 32,
  kLoanContract = 33,
  kTokenDetails = 35,
  kNftDetails = 36,
  kAddressLoanContracts = 37,
  kRegisterWallet = 38,
  kAddressVanity = 40,
  kRegistrationStatus = 43,
  kAddressHistoryPage = 44,
  kVanityOwner = 45,
  kLatestAddressTransactions = 46,
  kMarketingCampaignHistory = 47,
  kTokenCatalog = 48,
  kCollateralStatus = 49,
  kStorageLookupCost = 52,
  kStorageLookup = 53,
  kProposalKey = 57,
};

// True for the request codes the frame builder accepts.
bool is_supported_request_code(std::uint64_t code);

// The complete request frame: code byte, 24-bit request id (little-endian), the code's payload.
// Fails with "Unsupported standalone RPC command: <code>" or the code's own input text. Only the
// low 24 bits of the request id are used.
std::expected<Bytes, std::string> build_request_bytes(std::uint64_t code, std::string input,
                                                      std::uint32_t request_id);

// The input texts of the codes whose fields are joined with '|', in the order the frame builder
// cuts them.
std::string signed_message_input(std::string_view message, std::string_view signer,
                                 std::string_view signature_hex);            // code 25
std::string nft_details_input(std::string_view name, std::uint32_t series);  // code 36
std::string register_wallet_input(std::string_view short_address, std::string_view public_key_hex,
                                  std::string_view signature_hex);  // code 38
std::string address_history_input(std::string_view short_address, std::uint32_t skip,
                                  std::uint32_t limit);  // code 44
std::string latest_transactions_input(std::string_view short_address,
                                      std::uint32_t limit);  // code 46
std::string campaign_history_input(std::string_view advertiser, std::uint64_t campaign,
                                   std::uint32_t skip, std::uint32_t limit);  // code 47

// Limits of one request. Connect and the frame write are bounded as well as the reads, and the
// handshake as a whole, so a node that black-holes a connection or trickles its handshake reply
// cannot hold the one request in flight for minutes.
struct RpcTimeouts {
  std::chrono::steady_clock::duration connect = kRpcConnectTimeout;
  std::chrono::steady_clock::duration write = kRpcWriteTimeout;
  std::chrono::steady_clock::duration read =
      kRpcReadTimeout;  // each handshake read, each reply part
  std::chrono::steady_clock::duration handshake = kHandshakeTimeout;  // hello written, reply read
};

// What the caller of one request can see and do while it runs.
struct RpcControl {
  // When set and turned true, the step on the wire ends at once and the request fails.
  const std::atomic<bool>* cancel = nullptr;
  // Set once every byte of the request frame has been written: a later failure may come after
  // the node took the request.
  bool frame_sent = false;
  // The longest reply payload taken: the caller's limit or the request code's own bound
  // (reply_bounds.h), whichever is less. A longer one fails at its length, before any of its
  // bytes are read, with "RPC reply payload too large: len=<n> max=<most>", and sets
  // `reply_too_long` and `reply_length` (the length the node announced).
  std::uint32_t most_reply_bytes = kMaxRpcReplyLen;
  bool reply_too_long = false;
  std::uint32_t reply_length = 0;
  // Set when bytes followed the reply's payload: the reply is refused.
  bool broken_frame = false;
};

// Connects, performs the handshake, builds and writes the frame, reads the reply frame (4 header
// bytes, discarded; u32 length, at most the code's reply bound; payload) and closes. Answers the
// payload, which may be empty, or one failure text: "No reply bound for request code <code>"
// (nothing is sent), the system's connect/read/write error text,
// "Connection timed out", a handshake failure, a frame-builder failure,
// "Timed out writing RPC request", "Timed out waiting for RPC reply header|length|payload",
// "RPC reply payload too large: len=<n> max=<most>" (see RpcControl), "Broken reply frame from node
// <address>: <n> bytes followed its announced payload of <length> bytes", "early eof" or, once
// `control->cancel` turned true, "Operation canceled".
std::expected<Bytes, std::string> send_node_request(const NodeIdentity& identity,
                                                    NodeRequestCode code, std::string input,
                                                    const asio::ip::tcp::endpoint& node,
                                                    std::uint32_t request_id,
                                                    const RpcTimeouts& timeouts = {},
                                                    RpcControl* control = nullptr);

}  // namespace brevane::core
