#pragma once
// Decoders of the node's binary replies. Each checks the reply's length against its layout
// before reading (in 64-bit arithmetic: a count from the node can be anything) and returns the
// whole result or one fixed failure text; rows keep reply order.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "standalone_tools/connections/reply_bounds.h"
#include "views/command_views.h"
#include "views/row_views.h"

namespace brevane::app {

// Reply to NetworkInfo (code 1): a fixed head, a wallet prefix filling the middle, a fixed tail.
// A reply of 40 bytes or less fails with its own text, or "Network info response had an
// unexpected byte length." when that is blank.
std::expected<core::NetworkInfoView, std::string> decode_network_info(core::ByteView reply);

// What a list reply is held to: the node it came from, named as the person chose it (the texts
// that refuse a reply name it), and the entries its request asked for, 0 when the request names
// no count.
struct ListRequest {
  std::string_view node;
  std::uint32_t limit = 0;
};

// The most entries a list reply may hold, by kind, whatever its request asked (reply_bounds.h). A
// reply with more entries than were asked, or than its cap, is refused before any entry is
// built, so that a node cannot make one answer cost seconds and hundreds of megabytes on its way
// to the page.
using core::kMostCampaignRows;
using core::kMostChainListEntries;
using core::kMostHistoryEntries;
using core::kMostMinerEarnings;
using core::kMostTransactionBytes;

// The longest reply a request takes (its code's bound, given the entries it asked), and the
// refusal of a longer one made from the length the node announced. The node client refuses such a
// reply at that length, before reading it, so that a node cannot make it read and hold 64 MiB. A
// list of fixed-width rows whose length is whole rows is refused as its decoder refuses that many
// entries ("... answered 50,001 entries; a token list holds at most 50,000."); another list reply
// with "<reply> response refused: node <node> answered <length> bytes, more than the <most> bytes
// that <n> entries take."; any other reply with "... more than the <most> bytes that <what it
// holds> takes.".
struct ReplyLimit {
  std::uint32_t most_bytes = 0;
  std::function<std::string(std::uint32_t length)> too_long;
};
// For a request of `code` that asked `asked` entries (0: no count) of `node`, named as the person
// chose it. A code that the commands do not send takes no reply at all.
ReplyLimit reply_limit(core::NodeRequestCode code, std::uint32_t asked, std::string_view node);

// Reply to AddressBalances (code 23): bare 27-byte rows, at most kMostChainListEntries. Another
// length fails with the reply's text, or "Balance response had an unexpected byte length: <n>"
// when that is blank.
std::expected<std::vector<core::BalanceView>, std::string> decode_balances(core::ByteView reply,
                                                                           std::string_view node);

// Reply to LatestAddressTransactions (46) and AddressHistoryPage (44): a u32 entry count, then
// entries with their payloads and miner earnings; the reply must end after the last entry. At
// most `asked.limit` entries (kMostHistoryEntries for a limit of 0 or above it), each of at most
// kMostTransactionBytes and kMostMinerEarnings.
std::expected<std::vector<core::AddressTransactionView>, std::string> decode_latest_transactions(
    core::ByteView reply, ListRequest asked);

// Reply to MarketingCampaignHistory (code 47): five u64 totals, a u32 row count, 201-byte rows; at
// most `asked.limit` rows (kMostCampaignRows for 0 or above it).
std::expected<core::MarketingHistoryView, std::string> decode_marketing_campaigns(
    core::ByteView reply, ListRequest asked);

// Reply to TokenCatalog (code 48): a u32 row count, 102-byte rows, at most kMostChainListEntries;
// rows with a blank ticker are left out. A reply too short for its count, or of another length
// than its rows take, fails with "Token catalog response refused: node <node> answered ..." in
// words: what came and what its count needs.
std::expected<std::vector<core::TokenCatalogRowView>, std::string> decode_token_catalog(
    core::ByteView reply, std::string_view node);

// Reply to TokenList (code 31): bare 79-byte rows (ticker text, origin id text), at most
// kMostChainListEntries, rows with a blank ticker left out, sorted by ticker (ASCII letters
// lower-cased, stable). The node-error test comes first; another length fails with "Token list
// response had an unexpected byte length.".
std::expected<std::vector<core::TokenRefView>, std::string> decode_token_list(
    core::ByteView reply, std::string_view node);

// Reply to NftList (code 32): bare 60-byte rows, at most kMostChainListEntries, rows with a blank
// name left out, sorted by name (ASCII letters lower-cased) then series, stable. The node-error
// test comes first; another length fails with "NFT list response had an unexpected byte
// length.".
std::expected<std::vector<core::NftCatalogRowView>, std::string> decode_nft_list(
    core::ByteView reply, std::string_view node);

// The most history rows an NFT details reply may hold; a reply with more is refused before
// anything is decoded.
using core::kMostNftHistoryRows;
inline constexpr std::string_view kTooManyNftHistoryRows =
    "NFT details response has more than 5000 history rows.";

// Reply to NftDetails (code 36): a 199-byte head, then exactly as many 109-byte history rows as
// the head announces, at most kMostNftHistoryRows ("NFT details response has more than 5000
// history rows."). The caller applies the node-error test first.
std::expected<core::NftDetailsView, std::string> decode_nft_details(core::ByteView reply);

// An IPFS reference without its "ipfs://", "ipfs:/", "ipfs:", "/ipfs/" or "ipfs/" prefixes and
// leading slashes, however often they repeat.
std::string normalize_ipfs_path(std::string_view reference);

}  // namespace brevane::app
