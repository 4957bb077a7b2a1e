/*
 * Turns the node's binary replies into the view structs the commands return, or into one failure
 * text. A decoder proves the reply's length against its layout, then holds the entry count to what
 * was asked and to the cap through too_many_entries, and after that reads rows at fixed offsets.
 * That order matters, since the field readers test no bounds themselves. reply_limit applies the
 * same caps earlier, from the announced length alone, and shares the refusal wording with the
 * decoders. No state is kept between calls; decode_balances and decode_nft_details do not run
 * node_error_text, and the latter leaves that test to its caller.
 */
#include "wallet_app/node_replies.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "blocks/transaction_kind.h"
#include "common/hex.h"
#include "common/little_endian.h"
#include "common/name_order.h"
#include "common/utf8.h"
#include "standalone_tools/connections/sending_request.h"
#include "wallet_app/reply_text.h"

namespace brevane::app {

namespace {

using core::ByteView;
using core::read_le;
using reply_detail::address_text;
using reply_detail::decimal;
using reply_detail::grouped_decimal;
using reply_detail::optional_address_text;

// Precondition: offset + width lies within the reply. Nothing is tested here, so a caller has to
// finish its length checks before the first field is read; the same holds for hex_at.
std::string text_at(ByteView reply, std::size_t offset, std::size_t width) {
  return trimmed_lossy_text(reply.subspan(offset, width));
}

std::string hex_at(ByteView reply, std::size_t offset, std::size_t width) {
  return core::hex_encode(reply.subspan(offset, width));
}

// The balance asset also loses NUL padding at both ends before white space is trimmed.
std::string balance_asset_text(ByteView field) {
  // Kept in a named local because `text` is a view into it; the result is copied out before the
  // local goes away.
  const std::string lossy =
      core::utf8_lossy(std::string_view(reinterpret_cast<const char*>(field.data()), field.size()));
  std::string_view text = lossy;
  while (!text.empty() && text.front() == '\0') text.remove_prefix(1);
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  // White space goes after the NULs because padding sits outside it: "ABC ", then three NULs,
  // first becomes "ABC " and then "ABC". The other way round, the NULs would shield the space.
  // NULs between other characters stay.
  return std::string(core::trim_unicode(text));
}

// Names the action byte of an NFT history row. 0 and codes above 8 give "Unknown" instead of
// failing, so one unfamiliar code does not cost the page the whole reply.
std::string action_name(std::uint8_t code) {
  switch (code) {
    case 1:
      return "Create";
    case 2:
      return "Transfer";
    case 3:
      return "Swap";
    case 4:
      return "Loan Locked";
    case 5:
      return "Loan Payment";
    case 6:
      return "Collateral Claimed";
    case 7:
      return "Loan Issued";
    case 8:
      return "Burned";
    default:
      return "Unknown";
  }
}

std::string marketing_status(std::uint8_t code) {
  if (code == 0) return "Pending";
  if (code == 1) return "Mined";
  return "Unknown";
}

std::string metadata_uri_for(const std::string& item_ipfs, std::uint32_t series) {
  if (item_ipfs.starts_with("http://") || item_ipfs.starts_with("https://")) return item_ipfs;
  std::string path = normalize_ipfs_path(item_ipfs);
  if (path.empty()) return {};
  if (series == 0 || path.ends_with(".json")) return "ipfs://" + path;
  while (!path.empty() && path.back() == '/') path.pop_back();
  return "ipfs://" + path + "/metadata/" + std::to_string(series) + ".json";
}

// Every kind's binary form, kind byte and body, fits a history entry's transaction.
static_assert([] {
  // The 1 is the kind byte. Adding a kind whose body outgrows the limit stops the build here,
  // where decode_latest_transactions would otherwise refuse real transactions of that kind at run
  // time.
  for (const auto& info : core::kTransactionKinds) {
    if (1 + info.body_bytes > kMostTransactionBytes) return false;
  }
  return true;
}());

std::string bytes_text(std::uint64_t count) {
  return grouped_decimal(count) + (count == 1 ? " byte" : " bytes");
}

// The entries a list reply may hold: what its request asked (0: no count), within its cap.
std::uint32_t allowed_entries(std::uint32_t limit, std::uint32_t cap) {
  return limit == 0 ? cap : std::min(limit, cap);
}

// The refusal of a list reply that holds `count` entries where its request asked for `limit`
// (0: no count) and its kind (`kind`, "a token list") holds at most `cap`; nothing when the
// entries are allowed.
std::optional<std::string> too_many_entries(std::string_view reply, std::string_view node,
                                            std::uint64_t count, std::uint32_t limit,
                                            std::uint32_t cap, std::string_view kind) {
  const std::uint32_t allowed = allowed_entries(limit, cap);
  if (count <= allowed) return std::nullopt;
  // The text names just the limits that matter. With a cap of 100, 60 entries for a request of 50
  // read "60 entries to a request for 50"; 120 entries also get "; a token list holds at most
  // 100". With no count asked, the request part is left out.
  std::string what = grouped_decimal(count) + " entries";
  if (limit != 0) what += " to a request for " + grouped_decimal(limit);
  if (count > cap) {
    what += "; " + std::string(kind) + " holds at most " + grouped_decimal(cap);
  }
  return reply_refusal(reply, node, what);
}

}  // namespace

ReplyLimit reply_limit(core::NodeRequestCode code, std::uint32_t asked, std::string_view node) {
  const core::ReplyBound* found = core::reply_bound(code);
  // An unknown code gets a limit of zero bytes and an empty too_long. Calling an empty
  // std::function throws std::bad_function_call, so test it before use.
  if (found == nullptr) return {0, {}};
  const core::ReplyBound bound = *found;
  const std::uint32_t most = core::most_reply_bytes(bound, asked);
  // The closure can outlive this call, so it owns a copy of the node's name; capturing the
  // string_view would leave it pointing at text the caller may have released.
  return {most, [=, node = std::string(node)](std::uint32_t length) {
            const std::uint32_t head = bound.head;
            if (!bound.is_list()) {
              return reply_refusal(bound.reply, node,
                                   bytes_text(length) + ", more than the " + bytes_text(most) +
                                       " that " + std::string(bound.holds) + " takes");
            }
            // `length >= head` has to come before the subtraction, which is unsigned and would
            // wrap. With no head and 79-byte rows, 3,950,079 bytes are exactly 50,001 rows, so the
            // refusal can speak of entries. A length that is not whole rows, or whose rows are
            // within the allowance, falls through to the wording in bytes.
            if (bound.whole_entries && length >= head && (length - head) % bound.entry == 0) {
              if (auto refusal = too_many_entries(bound.reply, node, (length - head) / bound.entry,
                                                  asked, bound.most_entries, bound.holds)) {
                return std::move(*refusal);
              }
            }
            const std::uint32_t entries = core::allowed_entries(bound, asked);
            return reply_refusal(bound.reply, node,
                                 bytes_text(length) + ", more than the " + bytes_text(most) +
                                     " that " + grouped_decimal(entries) +
                                     (entries == 1 ? " entry takes" : " entries take"));
          }};
}

std::expected<core::NetworkInfoView, std::string> decode_network_info(ByteView reply) {
  if (auto error = node_error_text(reply)) return std::unexpected(std::move(*error));
  const std::size_t n = reply.size();
  // 40 is the 12-byte head plus the 28-byte tail, so past this test the prefix has at least one
  // byte and `n - 40` cannot wrap. A shorter reply is taken as a plain text message from the node.
  if (n <= 40) {
    std::string text = node_text(reply);
    if (!text.empty()) return std::unexpected(std::move(text));
    return std::unexpected("Network info response had an unexpected byte length.");
  }
  const std::uint8_t* p = reply.data();
  core::NetworkInfoView view;
  view.version = p[0];
  view.network = text_at(reply, 1, 7);
  view.time = read_le<std::uint32_t>(p + 8);
  view.wallet_prefix = node_text(reply.subspan(12, n - 40));
  // The tail is addressed from the end because the prefix varies in length. In a 50-byte reply the
  // prefix fills bytes 12 to 21, the height starts at 22, and the last u64 starts at 42 and ends
  // the reply.
  view.height = read_le<std::uint32_t>(p + n - 28);
  view.next_block_difficulty = read_le<std::uint64_t>(p + n - 24);
  view.total_block_transactions = read_le<std::uint32_t>(p + n - 16);
  view.total_mempool_transactions = read_le<std::uint32_t>(p + n - 12);
  view.largest_tx_fee = read_le<std::uint64_t>(p + n - 8);
  return view;
}

std::expected<std::vector<core::BalanceView>, std::string> decode_balances(ByteView reply,
                                                                           std::string_view node) {
  constexpr std::size_t kRow = 27;
  const std::size_t n = reply.size();
  // There is no count field, so the row count is the length divided by 27, exact only after this
  // test. An empty reply passes and gives an empty list.
  if (n % kRow != 0) {
    std::string text = node_text(reply);
    if (!text.empty()) return std::unexpected(std::move(text));
    return std::unexpected("Balance response had an unexpected byte length: " + std::to_string(n));
  }
  if (auto refusal =
          too_many_entries("Balance", node, n / kRow, 0, kMostChainListEntries, "a balance list")) {
    return std::unexpected(std::move(*refusal));
  }
  std::vector<core::BalanceView> rows;
  rows.reserve(n / kRow);
  for (std::size_t offset = 0; offset < n; offset += kRow) {
    const std::uint8_t* p = reply.data() + offset;
    // A row is 15 bytes of asset text, a u32 at 15 and a u64 at 19, which ends it at 27.
    rows.push_back({balance_asset_text(reply.subspan(offset, 15)), read_le<std::uint32_t>(p + 15),
                    decimal(read_le<std::uint64_t>(p + 19))});
  }
  return rows;
}

std::expected<std::vector<core::AddressTransactionView>, std::string> decode_latest_transactions(
    ByteView reply, ListRequest asked) {
  constexpr std::string_view kReply = "Latest transaction";
  if (auto error = node_error_text(reply)) return std::unexpected(std::move(*error));
  if (reply.size() < 4) {
    return std::unexpected("Latest transaction response had an unexpected byte length.");
  }
  // From here on `pos` is the first unread byte and never passes the end, because each advance
  // follows a check of the bytes left. That keeps `reply.size() - pos` from wrapping.
  const std::uint32_t count = read_le<std::uint32_t>(reply.data());
  std::size_t pos = 4;
  // More entries than allowed are refused before any is built. An entry takes at least 45 bytes
  // (its head, one transaction byte, its earnings count): a reply too short to hold what it
  // announces fails as its first missing entry would.
  if (auto refusal = too_many_entries(kReply, asked.node, count, asked.limit, kMostHistoryEntries,
                                      "a history reply")) {
    // Picks the failure text. If 50 entries were asked and 1,000 are announced with 4,500 bytes
    // left, 45,000 are needed and the reply counts as truncated; with 45,000 or more left it is
    // refused for its count. The product is taken in 64 bits because a large count times 45 does
    // not fit in 32.
    if (std::uint64_t{count} * 45 > reply.size() - pos) {
      return std::unexpected("Latest transaction response entry was truncated.");
    }
    return std::unexpected(std::move(*refusal));
  }
  // Nothing is reserved from the count: it is trusted only as a loop bound, and every entry is
  // checked against the bytes actually left.
  std::vector<core::AddressTransactionView> entries;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint64_t left = reply.size() - pos;
    // The entry head is a 32-byte id, a u32 height and a u32 payload length.
    if (left < 40) return std::unexpected("Latest transaction response entry was truncated.");
    const std::uint8_t* p = reply.data() + pos;
    core::AddressTransactionView entry;
    entry.txid = hex_at(reply, pos, 32);
    entry.block_height = read_le<std::uint32_t>(p + 32);
    const std::uint64_t length = read_le<std::uint32_t>(p + 36);
    pos += 40;
    left -= 40;
    if (length > left) return std::unexpected("Latest transaction payload was truncated.");
    // An empty payload has no kind byte, and the `front()` below would be undefined on an empty
    // vector. The size cap follows, still ahead of the copy, so an oversized payload is never
    // copied.
    if (length == 0) return std::unexpected("Latest transaction payload was empty.");
    if (length > kMostTransactionBytes) {
      return std::unexpected(reply_refusal(kReply, asked.node,
                                           "a transaction of " + bytes_text(length) +
                                               "; a transaction takes at most " +
                                               grouped_decimal(kMostTransactionBytes)));
    }
    entry.transaction_bytes.assign(reply.begin() + static_cast<std::ptrdiff_t>(pos),
                                   reply.begin() + static_cast<std::ptrdiff_t>(pos + length));
    entry.transaction_type = entry.transaction_bytes.front();
    pos += length;
    left -= length;
    if (left < 4) {
      return std::unexpected("Latest transaction miner earnings count was truncated.");
    }
    const std::uint64_t earnings = read_le<std::uint32_t>(reply.data() + pos);
    pos += 4;
    left -= 4;
    // One earning takes 28 bytes: a single byte, 15 of text, a u32 and a u64.
    if (earnings * 28 > left) {  // at most 28 × (2^32 − 1): no 64-bit overflow
      return std::unexpected("Latest transaction miner earnings were truncated.");
    }
    if (earnings > kMostMinerEarnings) {
      return std::unexpected(reply_refusal(kReply, asked.node,
                                           grouped_decimal(earnings) +
                                               " miner earnings of one transaction; a transaction "
                                               "has at most " +
                                               grouped_decimal(kMostMinerEarnings)));
    }
    // Reserving is acceptable here, unlike for the entries, because this count has already been
    // held both to the bytes left and to kMostMinerEarnings.
    entry.miner_earnings.reserve(earnings);
    for (std::uint64_t k = 0; k < earnings; ++k, pos += 28) {
      const std::uint8_t* e = reply.data() + pos;
      entry.miner_earnings.push_back({e[0], text_at(reply, pos + 1, 15),
                                      read_le<std::uint32_t>(e + 16),
                                      decimal(read_le<std::uint64_t>(e + 20))});
    }
    entries.push_back(std::move(entry));
  }
  // The announced entries must use up the reply exactly. Leftover bytes mean count and content
  // disagree, so the entries already built are dropped and nothing partial is returned.
  if (pos != reply.size()) {
    return std::unexpected("Latest transaction response had trailing bytes.");
  }
  return entries;
}

std::expected<core::MarketingHistoryView, std::string> decode_marketing_campaigns(
    ByteView reply, ListRequest asked) {
  if (auto error = node_error_text(reply)) return std::unexpected(std::move(*error));
  // The head is five u64 totals and the u32 row count at byte 40, 44 bytes in all; this guards the
  // read of the count.
  if (reply.size() <= 43) return std::unexpected("Marketing campaign response was truncated.");
  const std::uint8_t* p = reply.data();
  const std::uint64_t count = read_le<std::uint32_t>(p + 40);
  // Two rows need exactly 446 bytes. The equality lets the row loop step by 201 without testing
  // bounds again, and it means a later refusal quotes a count the reply really holds. 201 times
  // the largest u32 is far from overflowing 64 bits.
  if (static_cast<std::uint64_t>(reply.size()) != 44 + 201 * count) {
    return std::unexpected("Marketing campaign response had an unexpected byte length.");
  }
  if (auto refusal = too_many_entries("Marketing campaign", asked.node, count, asked.limit,
                                      kMostCampaignRows, "a campaign history reply")) {
    return std::unexpected(std::move(*refusal));
  }
  core::MarketingHistoryView view;
  view.total_records = decimal(read_le<std::uint64_t>(p));
  view.total_impressions = decimal(read_le<std::uint64_t>(p + 8));
  view.total_clicks = decimal(read_le<std::uint64_t>(p + 16));
  view.total_impression_value = decimal(read_le<std::uint64_t>(p + 24));
  view.total_click_value = decimal(read_le<std::uint64_t>(p + 32));
  view.rows.reserve(count);
  for (std::size_t offset = 44; offset < reply.size(); offset += 201) {
    const std::uint8_t* r = p + offset;
    core::MarketingCampaignRowView row;
    row.status = marketing_status(r[0]);
    row.txid = hex_at(reply, offset + 1, 32);
    // A height of 0 leaves the field at its default instead of reporting block 0.
    if (const std::uint32_t height = read_le<std::uint32_t>(r + 33); height != 0)
      row.block_height = height;
    row.time = read_le<std::uint32_t>(r + 37);
    row.campaign = decimal(read_le<std::uint64_t>(r + 41));
    row.ad_type = text_at(reply, offset + 49, 6);
    row.keyword = text_at(reply, offset + 55, 40);
    row.displayed = text_at(reply, offset + 95, 100);
    row.impression = r[195];
    row.click = r[196];
    row.impression_value = read_le<std::uint16_t>(r + 197);
    row.click_value = read_le<std::uint16_t>(r + 199);
    view.rows.push_back(std::move(row));
  }
  return view;
}

std::expected<std::vector<core::TokenCatalogRowView>, std::string> decode_token_catalog(
    ByteView reply, std::string_view node) {
  constexpr std::string_view kReply = "Token catalog";
  if (auto error = node_error_text(reply)) return std::unexpected(std::move(*error));
  if (reply.size() < 4) {
    return std::unexpected(reply_refusal(
        kReply, node, bytes_text(reply.size()) + ", too few to hold its entry count"));
  }
  const std::uint64_t count = read_le<std::uint32_t>(reply.data());
  // Three entries need 310 bytes. Kept as a variable because the refusal quotes it beside the
  // actual length.
  if (const std::uint64_t expected = 4 + 102 * count;
      static_cast<std::uint64_t>(reply.size()) != expected) {
    return std::unexpected(reply_refusal(
        kReply, node,
        grouped_decimal(count) + " entries in " + bytes_text(reply.size()) + ", where " +
            grouped_decimal(count) + " entries take " + bytes_text(expected)));
  }
  if (auto refusal =
          too_many_entries(kReply, node, count, 0, kMostChainListEntries, "a token catalog")) {
    return std::unexpected(std::move(*refusal));
  }
  std::vector<core::TokenCatalogRowView> rows;
  rows.reserve(count);
  for (std::size_t offset = 4; offset < reply.size(); offset += 102) {
    std::string ticker = text_at(reply, offset, 15);
    // Blank rows are skipped after the cap was applied, so they count towards it and the result
    // can be shorter than `count`.
    if (ticker.empty()) continue;
    const std::uint8_t* r = reply.data() + offset;
    // Values are matched to the view's fields by position, so reordering that struct means
    // reordering this list. The widths 15, 32, 22, 4, 8, 8, 8, 4 and 1 add up to 102. In the last
    // byte just the value 1 means true.
    rows.push_back(
        {std::move(ticker), hex_at(reply, offset + 15, 32),
         address_text(reply.subspan(offset + 47, 22)), read_le<std::uint32_t>(r + 69),
         decimal(read_le<std::uint64_t>(r + 73)), decimal(read_le<std::uint64_t>(r + 81)),
         decimal(read_le<std::uint64_t>(r + 89)), read_le<std::uint32_t>(r + 97), r[101] == 1});
  }
  return rows;
}

std::expected<std::vector<core::TokenRefView>, std::string> decode_token_list(
    ByteView reply, std::string_view node) {
  constexpr std::size_t kRow = 79;
  if (auto error = node_error_text(reply)) return std::unexpected(std::move(*error));
  if (reply.size() % kRow != 0) {
    return std::unexpected("Token list response had an unexpected byte length.");
  }
  // The division is exact because the length test came first. Blank rows are still included in
  // this count.
  if (auto refusal = too_many_entries("Token list", node, reply.size() / kRow, 0,
                                      kMostChainListEntries, "a token list")) {
    return std::unexpected(std::move(*refusal));
  }
  std::vector<core::TokenRefView> rows;
  for (std::size_t offset = 0; offset < reply.size(); offset += kRow) {
    std::string ticker = text_at(reply, offset, 15);
    if (ticker.empty()) continue;
    rows.push_back({std::move(ticker), text_at(reply, offset + 15, 64)});
  }
  core::sort_by_lowercase_name(rows, &core::TokenRefView::ticker);
  return rows;
}

std::expected<std::vector<core::NftCatalogRowView>, std::string> decode_nft_list(
    ByteView reply, std::string_view node) {
  constexpr std::size_t kRow = 60;
  if (auto error = node_error_text(reply)) return std::unexpected(std::move(*error));
  if (reply.size() % kRow != 0) {
    return std::unexpected("NFT list response had an unexpected byte length.");
  }
  if (auto refusal = too_many_entries("NFT list", node, reply.size() / kRow, 0,
                                      kMostChainListEntries, "an NFT list")) {
    return std::unexpected(std::move(*refusal));
  }
  std::vector<core::NftCatalogRowView> rows;
  for (std::size_t offset = 0; offset < reply.size(); offset += kRow) {
    // The name sits after the 32-byte id but is read first, so a blank row is dropped before its
    // other fields are converted.
    std::string name = text_at(reply, offset + 32, 15);
    if (name.empty()) continue;
    const std::uint8_t* p = reply.data() + offset;
    rows.push_back({std::move(name), read_le<std::uint32_t>(p + 47), hex_at(reply, offset, 32),
                    p[51], decimal(read_le<std::uint64_t>(p + 52))});
  }
  std::ranges::stable_sort(
      rows, [](const core::NftCatalogRowView& a, const core::NftCatalogRowView& b) {
        // Series compare as numbers, so 2 comes before 10. Names that differ only in ASCII case
        // count as equal and are then ordered by series: "cat" 1 precedes "Cat" 2. Rows equal in
        // both keep their reply order.
        const int by_name = core::compare_lowercase_names(a.nft_name, b.nft_name);
        return by_name != 0 ? by_name < 0 : a.series < b.series;
      });
  return rows;
}

std::expected<core::NftDetailsView, std::string> decode_nft_details(ByteView reply) {
  // 199 is the fixed head: 15 of name, 4 of series, 32 of id, 22 of creator, 100 of reference, 22
  // of holder and 4 of row count.
  if (reply.size() < 199) return std::unexpected("NFT details response was too short.");
  const std::uint8_t* p = reply.data();
  core::NftDetailsView view;
  view.nft_name = text_at(reply, 0, 15);
  view.series = read_le<std::uint32_t>(p + 15);
  view.genesis_txid = hex_at(reply, 19, 32);
  view.creator = address_text(reply.subspan(51, 22));
  view.item_ipfs = text_at(reply, 73, 100);
  view.current_holder = optional_address_text(reply.subspan(173, 22));
  view.history_count = read_le<std::uint32_t>(p + 195);
  // The rows must be exactly as many as the reply announces (at most 109 × (2^32 − 1) bytes: no
  // 64-bit overflow), so nothing is decoded from a reply that contradicts itself.
  const std::uint64_t count = view.history_count;
  if (static_cast<std::uint64_t>(reply.size()) != 199 + 109 * count) {
    return std::unexpected("NFT details response row count did not match payload size.");
  }
  // The fixed text spells out 5000, so it has to change together with kMostNftHistoryRows. Testing
  // before the reserve keeps the allocation within that cap.
  if (count > kMostNftHistoryRows) return std::unexpected(std::string(kTooManyNftHistoryRows));
  view.history.reserve(count);
  for (std::size_t offset = 199; offset < reply.size(); offset += 109) {
    const std::uint8_t* r = p + offset;
    // Filled by position, like the catalog rows; the fields end at byte 109. Bytes 36 and 37 are
    // single values, the second being the action code.
    view.history.push_back(
        {hex_at(reply, offset, 32), read_le<std::uint32_t>(r + 32), r[36], action_name(r[37]),
         optional_address_text(reply.subspan(offset + 38, 22)),
         optional_address_text(reply.subspan(offset + 60, 22)), text_at(reply, offset + 82, 15),
         read_le<std::uint32_t>(r + 97), decimal(read_le<std::uint64_t>(r + 101))});
  }
  // Series 0 keeps the bare name; "cat" with series 3 becomes "cat_3". This and the metadata
  // address need the name, series and reference set above.
  view.asset_name =
      view.series == 0 ? view.nft_name : view.nft_name + "_" + std::to_string(view.series);
  view.metadata_uri = metadata_uri_for(view.item_ipfs, view.series);
  return view;
}

std::string normalize_ipfs_path(std::string_view reference) {
  static constexpr std::string_view kPrefixes[] = {"ipfs://", "ipfs:/", "ipfs:", "/ipfs/", "ipfs/"};
  std::string_view rest = core::trim_unicode(reference);
  for (bool removed = true; removed;) {
    removed = false;
    for (std::string_view prefix : kPrefixes) {
      if (rest.starts_with(prefix)) {
        rest.remove_prefix(prefix.size());
        removed = true;
        break;
      }
    }
    while (!rest.empty() && rest.front() == '/') {
      rest.remove_prefix(1);
      removed = true;
    }
  }
  return std::string(rest);
}

}  // namespace brevane::app
