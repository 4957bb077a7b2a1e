#include "standalone_tools/connections/reply_bounds.h"

#include <algorithm>
#include <array>

#include "common/little_endian.h"

namespace brevane::core {
namespace {

using enum NodeRequestCode;

// A reply of one short layout or a text: what the layout takes, and never less than a node's own
// text, so that an "error: ..." answer is still read and shown.
constexpr std::uint32_t text_room(std::uint32_t layout = 0) {
  return std::max(layout, kMostNodeTextBytes);
}

// An entry of a history reply: its head (txid, height, length), its transaction, its earnings
// count and its earnings.
constexpr std::uint32_t kHistoryEntryBytes =
    40 + kMostTransactionBytes + 4 + 28 * kMostMinerEarnings;

// The frame offsets of the count each listing request asks: after the code byte and request id,
// the address (22 bytes), and for a page its skip, for a campaign its number and skip.
constexpr std::size_t kLatestLimitAt = 4 + 22;
constexpr std::size_t kPageLimitAt = 4 + 22 + 4;
constexpr std::size_t kCampaignLimitAt = 4 + 22 + 8 + 4;

constexpr std::array kBounds = {
    ReplyBound{kNetworkInfo, "Network info", "network information", text_room()},
    ReplyBound{kBlockHeight, "Block height", "a block height", text_room(4)},
    ReplyBound{kNodeTime, "Node time", "a node time", text_room(4)},
    ReplyBound{kBroadcastTransaction, "Broadcast", "a node's answer", text_room()},
    ReplyBound{kTransactionById, "Transaction lookup", "a transaction",
               text_room(4 + kMostTransactionBytes)},
    ReplyBound{kAddressBalances, "Balance", "a balance list", 0, 27, kMostChainListEntries, true},
    ReplyBound{kVerifySignedMessage, "Signature check", "a verdict", text_room()},
    ReplyBound{kTokenList, "Token list", "a token list", 0, 79, kMostChainListEntries, true},
    ReplyBound{kNftList, "NFT list", "an NFT list", 0, 60, kMostChainListEntries, true},
    ReplyBound{kLoanContract, "Loan contract", "a loan contract",
               text_room(most_loan_contract_bytes())},
    ReplyBound{kTokenDetails, "Token details", "a token's details", text_room(102)},
    ReplyBound{kNftDetails, "NFT details", "an NFT's history", 199, 109, kMostNftHistoryRows, true},
    ReplyBound{kAddressLoanContracts, "Loan contract", "a loan contract list", 0,
               most_loan_contract_bytes(), kMostLoanContracts},
    ReplyBound{kRegisterWallet, "Wallet registration", "a node's answer", text_room()},
    ReplyBound{kAddressVanity, "Vanity address", "a vanity address", text_room()},
    ReplyBound{kRegistrationStatus, "Registration status", "a registration flag", text_room()},
    ReplyBound{kAddressHistoryPage, "Latest transaction", "a history reply", 4, kHistoryEntryBytes,
               kMostHistoryEntries, false, kPageLimitAt},
    ReplyBound{kVanityOwner, "Vanity owner", "an owner's address", text_room()},
    ReplyBound{kLatestAddressTransactions, "Latest transaction", "a history reply", 4,
               kHistoryEntryBytes, kMostHistoryEntries, false, kLatestLimitAt},
    ReplyBound{kMarketingCampaignHistory, "Marketing campaign", "a campaign history reply", 44, 201,
               kMostCampaignRows, true, kCampaignLimitAt},
    ReplyBound{kTokenCatalog, "Token catalog", "a token catalog", 4, 102, kMostChainListEntries,
               true},
    ReplyBound{kCollateralStatus, "Collateral status", "a collateral flag", text_room(1)},
};
static_assert(std::ranges::is_sorted(kBounds, {}, &ReplyBound::code));
// Every bound is within what the frame reader takes at all.
static_assert(std::ranges::all_of(kBounds, [](const ReplyBound& bound) {
  return bound.head + std::uint64_t{bound.entry} * bound.most_entries <= kMaxRpcReplyLen;
}));

}  // namespace

std::span<const ReplyBound> reply_bounds() {
  return kBounds;
}

const ReplyBound* reply_bound(NodeRequestCode code) {
  const auto* found = std::ranges::lower_bound(kBounds, code, {}, &ReplyBound::code);
  if (found == kBounds.end() || found->code != code) return nullptr;
  return found;
}

std::uint32_t allowed_entries(const ReplyBound& bound, std::uint32_t asked) {
  return asked == 0 ? bound.most_entries : std::min(asked, bound.most_entries);
}

std::uint32_t asked_entries(const ReplyBound& bound, ByteView frame) {
  if (!bound.count_at || frame.size() < *bound.count_at + 4) return 0;
  return read_le<std::uint32_t>(frame.data() + *bound.count_at);
}

std::uint32_t most_reply_bytes(const ReplyBound& bound, std::uint32_t asked) {
  const std::uint64_t most =
      bound.head + std::uint64_t{bound.entry} * allowed_entries(bound, asked);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(most, kMaxRpcReplyLen));
}

}  // namespace brevane::core
