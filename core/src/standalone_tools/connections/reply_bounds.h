#pragma once
// The longest reply the wallet takes to each request code it sends, in one table. The frame
// reader refuses a reply whose announced length is past its request's bound before reading any of
// it, so no node can make one answer cost more than what its kind can hold. A request code with
// no row here is not sent.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "common/bytes.h"
#include "standalone_tools/connections/sending_request.h"

namespace brevane::core {

// Room for a node's own text where a reply is a text, or where a node answers "error: ..." in
// place of a fixed layout: the 300 characters such a text may show, at four bytes each at most,
// and white space around them.
inline constexpr std::uint32_t kMostNodeTextBytes = 2048;

// A history reply (codes 44 and 46): the page asks 100 entries at a time. A request of 0 (which
// a node may read as "all of them") or of more than this takes at most this many.
inline constexpr std::uint32_t kMostHistoryEntries = 1000;
// One history entry's transaction: every kind is at most 1,492 bytes; the rest is room for kinds
// to come. Its miner earnings: a fee and a tip, with room to spare.
inline constexpr std::uint32_t kMostTransactionBytes = 4096;
inline constexpr std::uint32_t kMostMinerEarnings = 64;
// A page of a marketing campaign's records (the page asks 100 at a time), as for history.
inline constexpr std::uint32_t kMostCampaignRows = 1000;
// The lists of what the whole chain holds (tokens, NFT series) and of an address's balances (one
// row per asset it holds).
inline constexpr std::uint32_t kMostChainListEntries = 50000;
// An NFT's history is a few rows to a few hundred.
inline constexpr std::uint32_t kMostNftHistoryRows = 5000;

// Loan contracts (codes 33 and 37) are key=value text. A contract's payment count is one byte, so
// it lists at most 255 payments; an address's list of contracts names no count and holds at most
// 250 of them. The longest value the node writes is a 64-digit hash; a value of a contract's
// field holds at most 100 bytes.
inline constexpr std::uint32_t kMostLoanPayments = 255;
inline constexpr std::uint32_t kMostLoanContracts = 250;
inline constexpr std::uint32_t kMostLoanValueBytes = 100;
// The keys of one contract's fields besides its payments, and the keys of one payment, with
// "<n>" standing for the payment's number; a contract's block is opened by a header line.
inline constexpr std::string_view kLoanContractKeys[] = {
    "contract",
    "status",
    "start_timestamp",
    "lender",
    "borrower",
    "coin_loaned",
    "loaned_count_atomic",
    "collateral",
    "collateral_count_atomic",
    "payment_type",
    "number_of_payments",
    "payment_value_atomic",
    "max_late_payments",
    "max_late_value_atomic",
    "total_value_paid_atomic",
    "pending_value_atomic",
    "remaining_balance_atomic",
    "remaining_after_pending_atomic",
};
inline constexpr std::string_view kLoanPaymentKeys[] = {"_txid", "_amount", "_payee", "_date"};
// "contract_" and the contract's 64-digit hash, then ':'; this holds it with room to spare.
inline constexpr std::uint32_t kMostLoanHeaderBytes = 128;

// The longest text of one contract: its header line, then every field and payment on a line of
// its own ("<key>=<value>" and a CR LF), each value at its longest: 125,008 bytes.
constexpr std::uint32_t most_loan_contract_bytes() {
  constexpr std::uint32_t kLineEnd = 2;
  std::uint32_t total = kMostLoanHeaderBytes + kLineEnd;
  for (std::string_view key : kLoanContractKeys) {
    total += static_cast<std::uint32_t>(key.size()) + 1 + kMostLoanValueBytes + kLineEnd;
  }
  for (std::uint32_t n = 1; n <= kMostLoanPayments; ++n) {
    const std::uint32_t digits = n < 10 ? 1 : n < 100 ? 2 : 3;
    for (std::string_view suffix : kLoanPaymentKeys) {
      total += 8 + digits + static_cast<std::uint32_t>(suffix.size()) + 1 + kMostLoanValueBytes +
               kLineEnd;  // "payment_" <n> <suffix> '=' <value>
    }
  }
  return total;
}

// How the longest reply to one request code is found: `head` bytes (a fixed layout, a text's
// room, the part before a list's entries), then, for a list, at most `most_entries` entries of at
// most `entry` bytes each (exactly `entry` when `whole_entries`), or fewer where the request
// asks a count: the little-endian u32 at `count_at` in the request frame, 0 asking for no count.
struct ReplyBound {
  NodeRequestCode code;
  // The reply and what it holds as the texts that refuse it name them: "Vanity address", "a
  // vanity address"; for a list, its kind: "a history reply".
  std::string_view reply;
  std::string_view holds;
  std::uint32_t head = 0;
  std::uint32_t entry = 0;
  std::uint32_t most_entries = 0;
  bool whole_entries = false;
  std::optional<std::size_t> count_at{};

  bool is_list() const { return entry != 0; }
};

// Every request code the commands send, with the bound of its reply.
std::span<const ReplyBound> reply_bounds();

// The row of `code`, or nothing for a code that the commands do not send.
const ReplyBound* reply_bound(NodeRequestCode code);

// The entries a list reply may hold when its request asked `asked` (0: no count): what was asked,
// within the kind's cap.
std::uint32_t allowed_entries(const ReplyBound& bound, std::uint32_t asked);

// The count the request frame asks (0 when the row reads none, or the frame is too short).
std::uint32_t asked_entries(const ReplyBound& bound, ByteView frame);

// The longest reply to a request that asked `asked` entries (never more than kMaxRpcReplyLen).
std::uint32_t most_reply_bytes(const ReplyBound& bound, std::uint32_t asked);

}  // namespace brevane::core
