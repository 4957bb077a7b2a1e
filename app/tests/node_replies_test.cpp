/*
 * Checks how raw reply bytes from a node become views for the user, or the exact error text when
 * they cannot. Each test builds a reply field by field, hands it to one decoder and compares the
 * serialized view or the error string, so no connection is involved. Small builders write
 * well-formed heads and rows; the failure tests then shorten them, append bytes or announce a
 * count that the bytes do not match. Decoders given the node's name put it in some refusals, and
 * those given a requested count can hold the reply to it.
 */
#include "wallet_app/node_replies.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/hex.h"
#include "common/utf8.h"
#include "reply_bytes.h"
#include "views/command_views.h"
#include "wallet_app/reply_text.h"

namespace brevane::app {
namespace {

using core::Bytes;

using Reply = brevane::testing::ReplyBytes;

// The node the replies come from, as the texts that refuse them name it.
constexpr std::string_view kNode = "node.example:9000";

// Copies by the view's length and not up to a terminator, so the NUL bytes in some test texts
// survive.
Bytes text_bytes(std::string_view t) {
  return Bytes(t.begin(), t.end());
}

// Writes the high half of the byte first: 0xab with n = 32 gives "ab" 32 times, the 64 digits
// expected for a transaction id.
std::string hex_of(std::uint8_t b, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// ---- network info and balances ----

Reply network_info_reply(std::string_view prefix) {
  Reply r;
  // The prefix has no length field. It is whatever lies between a 12-byte head (1 + 7 + 4) and a
  // 28-byte tail (4 + 8 + 4 + 4 + 8), so a valid reply is longer than 40 bytes. The last value is
  // 2^53 + 1, which a detour through a double would change.
  r.u8(3).text("testnet", 7).u32(1700000000).text(prefix, prefix.size());
  r.u32(12345).u64(18446744073709551615u).u32(77).u32(5).u64(9007199254740993u);
  return r;
}

TEST(NetworkInfoReply, DecodesHeadMiddleAndTail) {
  const auto view = decode_network_info(network_info_reply("B").bytes);
  ASSERT_TRUE(view.has_value()) << view.error();
  EXPECT_EQ(core::serialize_network_info(*view),
            R"({"version":3,"network":"testnet","time":1700000000,"wallet_prefix":"B",)"
            R"("height":12345,"next_block_difficulty":18446744073709551615,)"
            R"("total_block_transactions":77,"total_mempool_transactions":5,)"
            R"("largest_tx_fee":9007199254740993})");

  Reply nul_padded;
  // The two texts are treated differently: the network name keeps its NUL padding, while the
  // prefix loses the spaces around it. The 28 zeros stand for the whole tail.
  nul_padded.u8(1).text("main", 7, '\0').u32(0).text(" BVTC  ", 7).fill(0, 28);
  EXPECT_EQ(decode_network_info(nul_padded.bytes)->network, std::string("main\0\0\0", 7));
  EXPECT_EQ(decode_network_info(nul_padded.bytes)->wallet_prefix, "BVTC");
}

TEST(NetworkInfoReply, Failures) {
  // Forty bytes leave no room for a prefix, so such a reply is read as text from the node. Blank
  // text falls back to the length message, but NUL is not white space, so forty NULs come back as
  // the error itself. A text starting with error: is recognised even when it is long enough to
  // decode.
  const struct {
    Bytes reply;
    std::string error;
  } cases[] = {
      {Bytes(40, ' '), "Network info response had an unexpected byte length."},
      {Bytes{}, "Network info response had an unexpected byte length."},
      {Bytes(40, 0), std::string(40, '\0')},
      {text_bytes("  busy  "), "busy"},
      {text_bytes(" error: node is syncing and this text is long enough to pass forty bytes "),
       "error: node is syncing and this text is long enough to pass forty bytes"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_network_info(c.reply).error(), c.error);
}

TEST(BalanceReply, RowsInReplyOrder) {
  // An empty reply is a valid answer with no rows, not a failure.
  EXPECT_EQ(core::serialize_view_list(decode_balances({}, kNode).value()), "[]");
  Reply two;
  // A row is 27 bytes: 15 for the asset, 4 for the series and 8 for the balance. Both NUL and
  // space padding are stripped from the asset, and the balance is serialized as a string so that
  // 2^64 - 1 stays exact.
  two.text("BVC", 15, '\0').u32(0).u64(18446744073709551615u);
  two.text("ART", 15).u32(7).u64(0);
  const auto rows = decode_balances(two.bytes, kNode);
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(core::serialize_view_list(*rows),
            R"([{"asset":"BVC","nft_series":0,"balance":"18446744073709551615"},)"
            R"({"asset":"ART","nft_series":7,"balance":"0"}])");
  // A multiple of 27 is read as rows whatever it says.
  EXPECT_EQ(decode_balances(Bytes(27, ' '), kNode)->size(), 1u);
}

TEST(BalanceReply, Failures) {
  // Five bytes are no multiple of 27, and as blanks they hold no message, so the length is
  // reported instead.
  EXPECT_EQ(decode_balances(Bytes(5, ' '), kNode).error(),
            "Balance response had an unexpected byte length: 5");
  EXPECT_EQ(decode_balances(text_bytes("error: address unknown"), kNode).error(),
            "error: address unknown");
}

// Free text of any length from a node reaches errors and views cut to 300 characters.
TEST(NodeText, IsCutWhereverItReachesTheUser) {
  const std::string long_text(1u << 20, 'x');
  const std::string cut = std::string(300, 'x') + "\u2026";
  const std::string wide(301, '\xC3');  // not UTF-8 alone: each becomes U+FFFD
  std::string accented;
  for (int i = 0; i < 301; ++i) accented += "\u00e9";
  // The limit counts characters after conversion, and the ellipsis comes on top of it. "error: "
  // uses 7 of the 300, leaving 293 x's; 300 accented letters are 600 bytes; 300 replacement
  // characters are 900 bytes, so from offset 900 just the ellipsis is left. The lambdas capture
  // the strings by reference, which must therefore outlive the loop below.
  const struct {
    const char* where;
    std::function<std::string()> shown;
    std::string expected;
  } cases[] = {
      {"balances of the wrong length",
       [&] { return decode_balances(text_bytes(long_text + "y"), kNode).error(); }, cut},
      {"network info too short", [&] { return decode_network_info(text_bytes("no")).error(); },
       "no"},
      {"wallet prefix",
       [&] { return decode_network_info(network_info_reply(long_text).bytes)->wallet_prefix; },
       cut},
      {"node error",
       [&] { return decode_balances(text_bytes("error: " + long_text), kNode).error(); },
       "error: " + std::string(293, 'x') + "\u2026"},
      {"exactly the limit", [&] { return node_text(text_bytes(std::string(300, 'x'))); },
       std::string(300, 'x')},
      {"characters, not bytes", [&] { return node_text(text_bytes(accented)); },
       accented.substr(0, 600) + "\u2026"},
      {"ill-formed bytes", [&] { return node_text(text_bytes(wide)).substr(900); }, "\u2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.shown(), c.expected) << c.where;
}

// Only the kept text is converted: the trim, done on the bytes, keeps what trimming the whole
// converted reply would keep, ill-formed bytes and NUL included.
TEST(NodeText, TrimsTheBytesAsTheConvertedTextWouldBeTrimmed) {
  const std::string cases[] = {
      "",
      " \t\r\n",
      "  valid \n",
      "\xE3\x80\x80ok\xE3\x80\x80",  // U+3000 on both sides
      "\xFF ok \xFF",
      " \xC3",     // a lead byte alone at the end
      "\xE3\x80",  // a cut white space character is no white space
      std::string("\0 x \0", 5),
      "\xC2\x85x\xC2\xA0",  // NEL and NO-BREAK SPACE
  };
  for (const std::string& text : cases) {
    // The reference result converts first and trims afterwards. The copy into a string is made in
    // the same expression, while the converted temporary is still alive. The cases are far below
    // 300 characters, so node_text must give the same result uncut.
    const std::string whole = std::string(core::trim_unicode(core::utf8_lossy(text)));
    EXPECT_EQ(trimmed_lossy_text(text_bytes(text)), whole) << core::hex_encode(text_bytes(text));
    EXPECT_EQ(node_text(text_bytes(text)), whole) << core::hex_encode(text_bytes(text));
  }
}

// ---- latest transactions ----

Reply& entry(Reply& r, std::uint8_t id, std::uint32_t height, const Bytes& payload,
             std::uint32_t earnings) {
  // An entry takes 44 bytes plus its payload plus 28 for each earning (1 + 15 + 4 + 8). It returns
  // the same reply, so calls can be nested to append several entries.
  r.fill(id, 32).u32(height).u32(static_cast<std::uint32_t>(payload.size()));
  r.bytes.insert(r.bytes.end(), payload.begin(), payload.end());
  r.u32(earnings);
  for (std::uint32_t k = 0; k < earnings; ++k) r.u8(1).text("BVTC", 15, '\0').u32(0).u64(42);
  return r;
}

TEST(LatestTransactionsReply, DecodesEntriesAndEarnings) {
  Reply r;
  r.u32(2);
  // The first payload byte is also the transaction type: 2, 5, 6 decodes as type 2 with all three
  // bytes kept. Unlike a balance row, an earning keeps the 11 NULs that pad its asset to 15 bytes.
  entry(r, 0xab, 9, Bytes{2, 5, 6}, 0);
  entry(r, 0xcd, 10, Bytes{7}, 1);
  const auto entries = decode_latest_transactions(r.bytes, {kNode, 2});
  ASSERT_TRUE(entries.has_value()) << entries.error();
  EXPECT_EQ(core::serialize_view_list(*entries),
            R"([{"txid":")" + hex_of(0xab, 32) +
                R"(","block_height":9,"transaction_type":2,"transaction_bytes":[2,5,6],)"
                R"("miner_earnings":[]},{"txid":")" +
                hex_of(0xcd, 32) +
                R"(","block_height":10,"transaction_type":7,"transaction_bytes":[7],)"
                R"("miner_earnings":[{"earning_type":1,"asset":"BVTC\u0000\u0000\u0000)"
                R"(\u0000\u0000\u0000\u0000\u0000\u0000\u0000\u0000","nft_series":0,)"
                R"("amount":"42"}]}])");
  EXPECT_TRUE(decode_latest_transactions(Reply().u32(0).bytes, {kNode, 1})->empty());
}

TEST(LatestTransactionsReply, Failures) {
  auto with = [](auto build) {
    Reply r;
    build(r);
    return r.bytes;
  };
  // Each reply breaks off at a later field than a valid one would. Two earnings need 56 bytes, so
  // 55 is one short. An empty payload is refused because it has no type byte. Counts and lengths
  // of 2^32 - 1 must fail against the bytes present, whatever they announce.
  const struct {
    const char* name;
    Bytes reply;
    std::string error;
  } cases[] = {
      {"3 bytes", Bytes{0, 0, 0}, "Latest transaction response had an unexpected byte length."},
      {"trailing byte", with([](Reply& r) { r.u32(0).u8(0); }),
       "Latest transaction response had trailing bytes."},
      {"second entry missing", with([](Reply& r) { entry(r.u32(2), 1, 1, Bytes{2}, 0); }),
       "Latest transaction response entry was truncated."},
      {"count of 2^32-1 in 4 bytes", Reply().u32(4294967295u).bytes,
       "Latest transaction response entry was truncated."},
      {"empty payload", with([](Reply& r) { r.u32(1).fill(1, 32).u32(1).u32(0).u32(0); }),
       "Latest transaction payload was empty."},
      {"huge payload", with([](Reply& r) { r.u32(1).fill(1, 32).u32(1).u32(4294967295u).u8(2); }),
       "Latest transaction payload was truncated."},
      {"no earnings count", with([](Reply& r) { r.u32(1).fill(1, 32).u32(1).u32(1).u8(2); }),
       "Latest transaction miner earnings count was truncated."},
      {"two earnings in 55 bytes",
       with([](Reply& r) { r.u32(1).fill(1, 32).u32(1).u32(1).u8(2).u32(2).fill(0, 55); }),
       "Latest transaction miner earnings were truncated."},
      {"earnings count of 2^32-1",
       with([](Reply& r) { r.u32(1).fill(1, 32).u32(1).u32(1).u8(2).u32(4294967295u); }),
       "Latest transaction miner earnings were truncated."},
      {"node error", text_bytes("error: try later"), "error: try later"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decode_latest_transactions(c.reply, {kNode, 100}).error(), c.error) << c.name;
}

// A count past the request is refused before any entry is read; one that the reply cannot hold
// fails as the first entry it lacks.
TEST(LatestTransactionsReply, MoreEntriesThanAskedAreRefusedBeforeTheyAreRead) {
  Reply two;
  entry(entry(two.u32(2), 1, 1, Bytes{2}, 0), 2, 2, Bytes{2}, 0);
  Reply one_of_two;
  entry(one_of_two.u32(2), 1, 1, Bytes{2}, 0);
  EXPECT_EQ(decode_latest_transactions(two.bytes, {kNode, 1}).error(),
            "Latest transaction response refused: node node.example:9000 answered 2 entries to a "
            "request for 1.");
  EXPECT_EQ(decode_latest_transactions(one_of_two.bytes, {kNode, 1}).error(),
            "Latest transaction response entry was truncated.");
  // An asked count of 0 sets no limit here: both entries are returned.
  EXPECT_EQ(decode_latest_transactions(two.bytes, {kNode, 0})->size(), 2u);
  EXPECT_EQ(decode_latest_transactions(two.bytes, {kNode, 2})->size(), 2u);
}

// ---- marketing campaigns ----

Reply marketing_head(std::uint32_t count) {
  Reply r;
  // Five 8-byte totals and the row count make 44 bytes. The totals all differ, so two swapped
  // fields would show in the serialized result.
  r.u64(0).u64(1).u64(2).u64(3).u64(18446744073709551615u).u32(count);
  return r;
}

TEST(MarketingReply, DecodesTotalsAndRows) {
  Reply r = marketing_head(2);
  // A row is 201 bytes. Block height 0 is shown as null, and status byte 2 as Unknown where 1 is
  // Mined. The byte 0xff in the displayed text is not valid UTF-8 and comes out as U+FFFD.
  r.u8(2).fill(0x0f, 32).u32(0).u32(99).u64(7).text("banner", 6).text("shoes", 40);
  r.text("Buy \xff shoes", 100).u8(1).u8(2).u16(300).u16(65535);
  r.u8(1).fill(0x0f, 32).u32(5).u32(100).u64(8).text("text", 6).text("", 40).text("", 100);
  r.u8(0).u8(0).u16(0).u16(0);
  const auto view = decode_marketing_campaigns(r.bytes, {kNode, 2});
  ASSERT_TRUE(view.has_value()) << view.error();
  EXPECT_EQ(view->total_records, "0");
  EXPECT_EQ(view->total_click_value, "18446744073709551615");
  ASSERT_EQ(view->rows.size(), 2u);
  EXPECT_EQ(core::serialize_view(view->rows[0]),
            R"({"status":"Unknown","txid":")" + hex_of(0x0f, 32) +
                R"(","block_height":null,"time":99,"campaign":"7","ad_type":"banner",)"
                R"("keyword":"shoes","displayed":"Buy )"
                "\xef\xbf\xbd"
                R"( shoes",)"
                R"("impression":1,"click":2,"impression_value":300,"click_value":65535})");
  EXPECT_EQ(view->rows[1].status, "Mined");
  EXPECT_EQ(view->rows[1].block_height, 5u);

  EXPECT_EQ(
      core::serialize_marketing_history(
          *decode_marketing_campaigns(marketing_head(0).bytes, {kNode, 0})),
      R"({"total_records":"0","total_impressions":"1","total_clicks":"2",)"
      R"("total_impression_value":"3","total_click_value":"18446744073709551615","rows":[]})");
}

TEST(MarketingReply, Failures) {
  Reply extra = marketing_head(0);
  extra.u8(0);
  // The head needs 44 bytes, so 43 is truncated and 45 with no rows announced is a length
  // mismatch. The largest count also exceeds the 100 asked for, yet the mismatch is what gets
  // reported.
  const struct {
    Bytes reply;
    std::string error;
  } cases[] = {
      {Bytes(43, 0), "Marketing campaign response was truncated."},
      {extra.bytes, "Marketing campaign response had an unexpected byte length."},
      {marketing_head(4294967295u).bytes,
       "Marketing campaign response had an unexpected byte length."},
      {text_bytes("error: campaign not found"), "error: campaign not found"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decode_marketing_campaigns(c.reply, {kNode, 100}).error(), c.error);
}

// ---- token catalog ----

Reply& catalog_row(Reply& r, std::string_view ticker, std::uint8_t cap) {
  // These fields add up to 102 bytes, with the address taking 22 of them: twenty bytes, a dot and
  // the network byte.
  r.text(ticker, 15).fill(0xaa, 32).address(0x11, 2).u32(5).u64(100).u64(90).u64(10).u32(3);
  return r.u8(cap);
}

TEST(TokenCatalogReply, RowsWithBlankTickersLeftOut) {
  Reply r;
  r.u32(3);
  catalog_row(r, "GOLD", 1);
  // The blank row still counts towards the three announced and the 310 bytes they take; it is
  // dropped from the result alone.
  catalog_row(r, "", 1);
  catalog_row(r, "SILVER", 2);
  const auto rows = decode_token_catalog(r.bytes, kNode);
  ASSERT_TRUE(rows.has_value()) << rows.error();
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ(core::serialize_view((*rows)[0]),
            R"({"ticker":"GOLD","origin_txid":")" + hex_of(0xaa, 32) + R"(","creator":")" +
                hex_of(0x11, 20) +
                R"(.bvtc","created_timestamp":5,"initial_supply":"100","current_supply":"90",)"
                R"("total_burned":"10","holder_count":3,"hard_limit":true})");
  EXPECT_EQ((*rows)[1].ticker, "SILVER");
  EXPECT_FALSE((*rows)[1].hard_limit);
  EXPECT_TRUE(decode_token_catalog(Reply().u32(0).bytes, kNode)->empty());
}

TEST(TokenCatalogReply, Failures) {
  Reply one_of_two;
  catalog_row(one_of_two.u32(2), "GOLD", 0);
  // 4 + 102 × 42,107,523 is 54 modulo 2^32: refused all the same.
  Reply wrapping;
  wrapping.u32(42107523).fill(0, 50);
  // Guards the case itself: with any other size, the wrapped 32-bit product would no longer equal
  // the reply's length and the test would prove nothing about overflow.
  ASSERT_EQ(wrapping.bytes.size(), 54u);
  const struct {
    Bytes reply;
    std::string error;
  } cases[] = {
      {Bytes(3, 0),
       "Token catalog response refused: node node.example:9000 answered 3 bytes, too few to hold "
       "its entry count."},
      {Bytes(1, 0),
       "Token catalog response refused: node node.example:9000 answered 1 byte, too few to hold "
       "its entry count."},
      {one_of_two.bytes,
       "Token catalog response refused: node node.example:9000 answered 2 entries in 106 bytes, "
       "where 2 entries take 208 bytes."},
      {wrapping.bytes,
       "Token catalog response refused: node node.example:9000 answered 42,107,523 entries in 54 "
       "bytes, where 42,107,523 entries take 4,294,967,350 bytes."},
      {text_bytes("error: busy"), "error: busy"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_token_catalog(c.reply, kNode).error(), c.error);
}

// ---- NFT details ----

Reply nft_head(std::string_view name, std::uint32_t series, std::string_view ipfs,
               bool holder = true, std::uint32_t history_count = 0) {
  // The head is 199 bytes, which is why 198 is too short. Twenty-two zeros in place of the
  // holder's address decode as an empty holder. Network byte 1 gives the suffix .bvc and 2 gives
  // .bvtc.
  Reply r;
  r.text(name, 15).u32(series).fill(0x22, 32).address(0x33, 1).text(ipfs, 100);
  if (holder) {
    r.address(0x44, 2);
  } else {
    r.fill(0, 22);
  }
  return r.u32(history_count);
}

Reply& history_row(Reply& r) {
  // A row is 109 bytes. Its action byte 9 has no name and shows as Unknown. Both addresses decode
  // to empty text, the first because it is all zeros, the second because its network byte is 7.
  return r.fill(0x55, 32)
      .u32(8)
      .u8(4)
      .u8(9)
      .fill(0, 22)
      .address(0x66, 7)
      .text("BVTC", 15)
      .u32(0)
      .u64(1);
}

TEST(NftDetailsReply, HeadAndHistory) {
  Reply r = nft_head("ART", 0, " ipfs://Qm/ ", false, 1);
  history_row(r);
  const auto view = decode_nft_details(r.bytes);
  ASSERT_TRUE(view.has_value()) << view.error();
  EXPECT_EQ(core::serialize_nft_details(*view),
            R"({"nft_name":"ART","series":0,"asset_name":"ART","genesis_txid":")" +
                hex_of(0x22, 32) + R"(","creator":")" + hex_of(0x33, 20) +
                R"(.bvc","item_ipfs":"ipfs://Qm/","metadata_uri":"ipfs://Qm/",)"
                R"("current_holder":"","history_count":1,"history":[{"txid":")" +
                hex_of(0x55, 32) +
                R"(","block":8,"txtype":4,"action":"Unknown","from":"","to":"",)"
                R"("received_asset":"BVTC","received_series":0,"received_value":"1"}]})");

  // Series 12 is appended to the asset name as ART_12, whereas series 0 above leaves the plain
  // name.
  const auto bare = decode_nft_details(nft_head("ART", 12, "x").bytes);
  ASSERT_TRUE(bare.has_value());
  EXPECT_TRUE(bare->history.empty());
  EXPECT_EQ(bare->asset_name, "ART_12");
  EXPECT_EQ(bare->current_holder, hex_of(0x44, 20) + ".bvtc");
  EXPECT_EQ(decode_nft_details(Bytes(198, 0)).error(), "NFT details response was too short.");
}

TEST(NftDetailsReply, RefusesRowsOtherThanTheAnnouncedCount) {
  const auto with_rows = [](std::uint32_t announced, int rows, std::size_t extra) {
    // The announced count is independent of the rows appended, so the two can disagree. The extra
    // bytes stay below the 109 of a full row.
    Reply r = nft_head("ART", 1, "x", true, announced);
    for (int i = 0; i < rows; ++i) history_row(r);
    return r.fill(1, extra).bytes;
  };
  const struct {
    const char* name;
    Bytes reply;
  } cases[] = {
      {"more announced than sent", with_rows(9, 1, 0)},
      {"fewer announced than sent", with_rows(1, 2, 0)},
      {"rows announced, none sent", with_rows(1, 0, 0)},
      {"a part row after the rows", with_rows(1, 1, 50)},
      {"a part row only", with_rows(0, 0, 108)},
      // 199 + 109 × 3,664,513,381 is 200 modulo 2^32: refused all the same.
      {"a count that wraps at 32 bits", with_rows(3664513381u, 0, 1)},
      {"the largest count", with_rows(0xFFFFFFFF, 3, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_nft_details(c.reply).error(),
              "NFT details response row count did not match payload size.")
        << c.name;
  }
  const auto two = decode_nft_details(with_rows(2, 2, 0));
  ASSERT_TRUE(two.has_value()) << two.error();
  EXPECT_EQ(two->history.size(), 2u);
}

TEST(NftDetailsReply, RefusesMoreHistoryRowsThanTheCap) {
  const auto with_rows = [](std::uint32_t rows) {
    Reply r = nft_head("ART", 1, "x", true, rows);
    for (std::uint32_t i = 0; i < rows; ++i) history_row(r);
    return r.bytes;
  };
  // The refusal text below spells out 5000, so a change of the constant must stop the build here
  // until that text is updated.
  static_assert(kMostNftHistoryRows == 5000);
  const auto most = decode_nft_details(with_rows(kMostNftHistoryRows));
  ASSERT_TRUE(most.has_value()) << most.error();
  EXPECT_EQ(most->history.size(), kMostNftHistoryRows);
  EXPECT_EQ(most->history_count, kMostNftHistoryRows);
  EXPECT_EQ(decode_nft_details(with_rows(kMostNftHistoryRows + 1)).error(),
            "NFT details response has more than 5000 history rows.");
  // A reply that contradicts itself keeps its own text, however many rows it announces.
  Reply lying = nft_head("ART", 1, "x", true, kMostNftHistoryRows + 1);
  EXPECT_EQ(decode_nft_details(history_row(lying).bytes).error(),
            "NFT details response row count did not match payload size.");
}

TEST(NftDetailsReply, MetadataUri) {
  const struct {
    std::string item_ipfs;
    std::uint32_t series;
    std::string uri;
  } cases[] = {
      {"https://host/m.json", 5, "https://host/m.json"},
      {"HTTPS://host/m", 0, "ipfs://HTTPS://host/m"},
      {"ipfs://Qm/", 5, "ipfs://Qm/metadata/5.json"},
      {"ipfs://Qm/", 0, "ipfs://Qm/"},
      {"/ipfs/Qm.json", 3, "ipfs://Qm.json"},
      {"ipfs://", 3, ""},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    const auto view = decode_nft_details(nft_head("ART", c.series, c.item_ipfs).bytes);
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->metadata_uri, c.uri) << c.item_ipfs;
  }
}

TEST(NftDetailsReply, NormalizeIpfsPath) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"ipfs://ipfs://Qm", "Qm"},      {"ipfs://", ""},
      {" //ipfs/ipfs:/Qm/a ", "Qm/a"}, {"ipfs:Qm", "Qm"},
      {"IPFS://Qm", "IPFS://Qm"},      {"ipfs/Qm", "Qm"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_ipfs_path(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace brevane::app
