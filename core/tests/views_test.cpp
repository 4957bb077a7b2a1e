/*
 * Compares the JSON text that the view serializers write with literal expected strings. Most view
 * structs are filled by hand, passed to their serializer and handed to expect_cases as named
 * cases, which also checks that the text is valid JSON. The comparison is on whole strings, so key
 * order, null against empty text, and quoted against bare numbers all count. A separate test
 * covers string escaping and compares it with the JSON library's own output.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "views/command_views.h"
#include "views/row_views.h"

namespace brevane::core {
namespace {

// The serializer runs while the table is being built, so written already holds its result; name
// identifies the case in a failure message.
struct ViewCase {
  const char* name;
  std::string written;
  std::string expected;
};

// Goes on after a mismatch, so one run lists all the cases that differ. The validity check accepts
// any JSON value at the top level, which the cases that expect "null" or "[]" need.
void expect_cases(const std::vector<ViewCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(c.written, c.expected) << c.name;
    // Every answer is valid JSON that parses back.
    EXPECT_TRUE(nlohmann::ordered_json::accept(c.written)) << c.name;
  }
}

// Fills the fields of a loan but leaves its payment list empty, so the caller can add entries. The
// amounts fit together: three payments of 400 make the 1200 still open, with nothing paid or
// pending.
LoanContractView sample_loan() {
  LoanContractView loan;
  loan.contract = "c1";
  loan.status = "active";
  loan.start_timestamp = 1700000000;
  loan.lender = "l";
  loan.borrower = "b";
  loan.loan_asset = "BVTC";
  loan.loan_amount = "1000";
  loan.collateral = "ART_1";
  loan.collateral_amount = "1";
  loan.payment_period = "m";
  loan.payment_number = 3;
  loan.payment_amount = "400";
  loan.grace_period = 1;
  loan.max_late_value = "0";
  loan.confirmed_paid = "0";
  loan.pending_paid = "0";
  loan.remaining_balance = "1200";
  loan.remaining_after_pending = "1200";
  return loan;
}

TEST(RowViews, WrittenWithEveryKeyInDeclarationOrder) {
  // The bytes are written as a JSON array of numbers, [2,0,255], not as hex or text. The zero in
  // the middle shows that a zero byte does not end the list.
  AddressTransactionView tx{"ab", 7, 2, Bytes{2, 0, 255}, {}};
  // A copy with one earning added, so the two cases differ in that list alone. Without earnings
  // the key is still written, as an empty array.
  AddressTransactionView mined = tx;
  mined.miner_earnings.push_back({1, "BVTC", 0, "0"});

  // The height is absent here, as for a row that is not yet in a block, and is written as null
  // instead of being left out.
  MarketingCampaignRowView pending{"Pending", "t", std::nullopt, 5, "9", "banner", "k", "d", 1, 2,
                                   3,         4};
  MarketingCampaignRowView mined_row = pending;
  mined_row.status = "Mined";
  mined_row.block_height = 0;  // a held 0 is written; only absence is null

  LoanContractView loan = sample_loan();
  // The last member, date, is empty and must appear as "" in the output, not as null.
  loan.payments.push_back({"p1", "400", "b", ""});

  // Sets just two fields so that the defaults show in the output: the other texts are written as
  // empty strings, and the fee comes out as "300000000".
  ClaimableCollateralView claim;
  claim.contract = "c1";
  claim.role = "borrower";

  // The expected strings are adjacent raw literals that the compiler joins, so a line break in the
  // source adds nothing to them. Amounts such as the balance "100000000" are quoted, while
  // heights, series and counts are bare numbers. An empty optional view gives null and an empty
  // list gives [].
  expect_cases({
      {"balance", serialize_view(BalanceView{"BVTC", 0, "100000000"}),
       R"({"asset":"BVTC","nft_series":0,"balance":"100000000"})"},
      {"wallet entry", serialize_view(WalletListEntryView{"a.wallet", "/w/a.wallet"}),
       R"({"wallet_name":"a.wallet","wallet_path":"/w/a.wallet"})"},
      {"no wallet picked", serialize_view(std::optional<WalletListEntryView>{}), "null"},
      {"file picked",
       serialize_view(std::optional<SavedFileView>{SavedFileView{"k.png", "/k.png"}}),
       R"({"file_name":"k.png","file_path":"/k.png"})"},
      {"address tx without earnings", serialize_view(tx),
       R"({"txid":"ab","block_height":7,"transaction_type":2,"transaction_bytes":[2,0,255],)"
       R"("miner_earnings":[]})"},
      {"address tx with earnings", serialize_view(mined),
       R"({"txid":"ab","block_height":7,"transaction_type":2,"transaction_bytes":[2,0,255],)"
       R"("miner_earnings":[{"earning_type":1,"asset":"BVTC","nft_series":0,"amount":"0"}]})"},
      {"marketing row without height", serialize_view(pending),
       R"({"status":"Pending","txid":"t","block_height":null,"time":5,"campaign":"9",)"
       R"("ad_type":"banner","keyword":"k","displayed":"d","impression":1,"click":2,)"
       R"("impression_value":3,"click_value":4})"},
      {"marketing row with height", serialize_view(mined_row),
       R"({"status":"Mined","txid":"t","block_height":0,"time":5,"campaign":"9",)"
       R"("ad_type":"banner","keyword":"k","displayed":"d","impression":1,"click":2,)"
       R"("impression_value":3,"click_value":4})"},
      {"token ref", serialize_view(TokenRefView{"GOLD", "00"}),
       R"({"ticker":"GOLD","origin_txid":"00"})"},
      {"token catalog row",
       serialize_view(TokenCatalogRowView{"GOLD", "aa", "", 9, "1", "2", "0", 3, true}),
       R"({"ticker":"GOLD","origin_txid":"aa","creator":"","created_timestamp":9,)"
       R"("initial_supply":"1","current_supply":"2","total_burned":"0","holder_count":3,)"
       R"("hard_limit":true})"},
      {"nft catalog row", serialize_view(NftCatalogRowView{"ART", 7, "aa", 1, "5"}),
       R"({"nft_name":"ART","series":7,"origin_txid":"aa","ownership_type":1,)"
       R"("remaining_supply":"5"})"},
      {"history row", serialize_view(HistoryRowView{"aa", 3, 4, "Unknown", "", "", "ART", 7, "0"}),
       R"({"txid":"aa","block":3,"txtype":4,"action":"Unknown","from":"","to":"",)"
       R"("received_asset":"ART","received_series":7,"received_value":"0"})"},
      {"no broadcast nodes", serialize_view_list(std::vector<BroadcastNodeView>{}), "[]"},
      {"broadcast nodes",
       serialize_view_list(std::vector<BroadcastNodeView>{{"PIGGYBACK_1", "1.2.3.4:5"},
                                                          {"piggyback_2", "[::1]:6"}}),
       R"([{"label":"PIGGYBACK_1","address":"1.2.3.4:5"},{"label":"piggyback_2","address":"[::1]:6"}])"},
      {"unbroadcast file without hash",
       serialize_view(UnbroadcastFileView{"x.json", 2, "Transfer", std::nullopt, "s", "invalid",
                                          "m", false, true}),
       R"({"file_name":"x.json","transaction_type":2,"type_name":"Transfer","txid":null,)"
       R"("summary":"s","status":"invalid","status_message":"m","can_sign":false,)"
       R"("can_broadcast":true})"},
      {"loan contract", serialize_view(loan),
       R"({"contract":"c1","status":"active","start_timestamp":1700000000,"lender":"l",)"
       R"("borrower":"b","loan_asset":"BVTC","loan_amount":"1000","collateral":"ART_1",)"
       R"("collateral_amount":"1","payment_period":"m","payment_number":3,)"
       R"("payment_amount":"400","grace_period":1,"max_late_value":"0","confirmed_paid":"0",)"
       R"("pending_paid":"0","remaining_balance":"1200","remaining_after_pending":"1200",)"
       R"("payments":[{"txid":"p1","amount":"400","payer":"b","date":""}]})"},
      {"claimable collateral", serialize_view(claim),
       R"({"contract":"c1","role":"borrower","reason":"","lender":"","borrower":"",)"
       R"("loan_asset":"","loan_amount":"","collateral":"","collateral_amount":"",)"
       R"("confirmed_paid":"","pending_paid":"","remaining_balance":"",)"
       R"("remaining_after_pending":"","fee":"300000000"})"},
  });
}

TEST(RowViews, TextIsEscapedAndNonAsciiPassesThrough) {
  const std::string name = std::string("a\"b\\c\n\t\x01\x1f\x7f") + "\xc3\xa9\xe2\x82\xac/";
  // A lone 0xff byte is not valid UTF-8. It is replaced by the three bytes ef bf bd, the
  // replacement character U+FFFD, so the output stays valid.
  EXPECT_EQ(serialize_view(TokenRefView{name, "\xff"}),
            "{\"ticker\":\"a\\\"b\\\\c\\n\\t\\u0001\\u001f\x7f\xc3\xa9\xe2\x82\xac/\","
            "\"origin_txid\":\"\xef\xbf\xbd\"}");
  // The escapes agree with the JSON library's own writer.
  nlohmann::ordered_json doc = name;
  std::string ours;
  append_json_string(ours, name);
  // The arguments ask for compact output with non-ASCII characters left unescaped, which is the
  // form append_json_string writes. By default dump throws on invalid UTF-8, so name has to be
  // valid here, and the 0xff case is checked against a literal above.
  EXPECT_EQ(ours, doc.dump(-1, ' ', false));
}

TEST(CommandViews, WrittenWithEveryKeyInDeclarationOrder) {
  // An absent vanity address and key image are written as null, but the empty hex address is
  // written as "". A reader of the JSON can tell the two states apart.
  WalletSummaryView summary{"a.wallet", "ab.bvtc", "", std::nullopt, "/w/a.wallet", std::nullopt};
  // The transaction is an ordered_json, which keeps keys in the order they were parsed. That is
  // why z still stands before a in the output; the plain json type would sort them.
  UnbroadcastTransactionView review{
      {"h.json", 2, "Transfer", "h", "s", "ready", "m", false, true},
      nlohmann::ordered_json::parse(R"({"txtype":2,"timestamp":5,"z":1,"a":[1.5,null]})")};
  TransactionLookupView lookup{"t", 9, 2, nlohmann::ordered_json::parse(R"({"k":"v"})"),
                               Bytes{2, 1}};
  // Both large values are beyond what a double can hold exactly: 9007199254740993 is 2^53 + 1 and
  // would turn into 9007199254740992. They must be written as whole integers.
  NetworkInfoView info{1, "testnet", 2, "BVTC", 3, 18446744073709551615u, 4, 5, 9007199254740993u};
  // The empty braces are the saved node list. with_nodes is a copy that differs in that list
  // alone, so its case shows [] becoming a filled array while the rest stays the same.
  GuiSettingsView settings{"/w", "/u", "/a", "1.2.3.4:1", {},      "https://g",
                           true, "5",  "30", false,       "/s.ini"};
  GuiSettingsView with_nodes = settings;
  with_nodes.saved_nodes = {"n1", "n2"};
  // The two secrets start out empty and are assigned afterwards as SecretString values. The backup
  // JSON contains them in clear text, so the string it returns is as sensitive as the keys. The
  // blanks in front of the vanity name are written unchanged.
  WalletBackupView backup{"a", "s", "     bob.bvtc", "pk", {}, {}};
  backup.private_key = SecretString(std::string("sk"));
  backup.encryption_key = SecretString(std::string("key"));
  // These totals are text and come out quoted, so the 64-bit maximum survives a reader that stores
  // numbers as doubles.
  MarketingHistoryView history{"0", "1", "2", "3", "18446744073709551615", {}};
  // The metadata is a JSON null and the image an empty optional, two different kinds of absence
  // that are both written as null. The detail object keeps b before a.
  NftCacheEntryView cache{nlohmann::ordered_json::parse(R"({"b":1,"a":2})"), nullptr, std::nullopt};
  // The history is empty although the count says 2, and the output shows both as given:
  // history_count is written from its own field and not worked out from the list.
  NftDetailsView nft{"ART", 7, "ART_7", "g", "", "ipfs://x", "ipfs://x", "", 2, {}};

  // Braced arguments such as {true} build the view in place, in member order, so reordering the
  // members of a view changes what these cases mean. Empty optionals are passed with their full
  // type and must yield a bare null. The app status case passes {} and pins the default values of
  // that view. A saved offer nests the whole review object under its own key, next to the file
  // path.
  expect_cases({
      {"wallet summary", serialize_wallet_summary(summary),
       R"({"wallet_name":"a.wallet","short_address":"ab.bvtc","short_address_hex":"",)"
       R"("vanity_address":null,"wallet_path":"/w/a.wallet","private_key_image":null})"},
      {"no active wallet", serialize_wallet_summary(std::optional<WalletSummaryView>{}), "null"},
      {"collateral status", serialize_collateral_status({true}), R"({"claimed":true})"},
      {"issue details",
       serialize_issue_token_details(
           {"GOLD", "c", true, false, "Only the original token creator can issue more tokens."}),
       R"({"ticker":"GOLD","creator":"c","hard_limit":true,"eligible":false,)"
       R"("reason":"Only the original token creator can issue more tokens."})"},
      {"registration", serialize_registration_status({false}), R"({"registered":false})"},
      {"unbroadcast transaction", serialize_unbroadcast_transaction_result(review),
       R"({"file_name":"h.json","transaction_type":2,"type_name":"Transfer","txid":"h",)"
       R"("summary":"s","status":"ready","status_message":"m","can_sign":false,)"
       R"("can_broadcast":true,"transaction":{"txtype":2,"timestamp":5,"z":1,"a":[1.5,null]}})"},
      {"import cancelled",
       serialize_unbroadcast_transaction_result(std::optional<UnbroadcastTransactionView>{}),
       "null"},
      {"saved offer", serialize_saved_offer({review, "/u/h.json"}),
       R"({"review":{"file_name":"h.json","transaction_type":2,"type_name":"Transfer",)"
       R"("txid":"h","summary":"s","status":"ready","status_message":"m","can_sign":false,)"
       R"("can_broadcast":true,"transaction":{"txtype":2,"timestamp":5,"z":1,"a":[1.5,null]}},)"
       R"("file_path":"/u/h.json"})"},
      {"transaction lookup", serialize_transaction_lookup(lookup),
       R"({"txid":"t","block_height":9,"transaction_type":2,"transaction":{"k":"v"},)"
       R"("transaction_bytes":[2,1]})"},
      {"network info keeps 64-bit numbers whole", serialize_network_info(info),
       R"({"version":1,"network":"testnet","time":2,"wallet_prefix":"BVTC","height":3,)"
       R"("next_block_difficulty":18446744073709551615,"total_block_transactions":4,)"
       R"("total_mempool_transactions":5,"largest_tx_fee":9007199254740993})"},
      {"gui settings without nodes", serialize_gui_settings_view(settings),
       R"({"wallet_path":"/w","unbroadcast_transactions_path":"/u","address_book_path":"/a",)"
       R"("default_node":"1.2.3.4:1","saved_nodes":[],"ipfs_gateway":"https://g",)"
       R"("auto_load_trusted_nft_images":true,"auto_lock_timeout":"5",)"
       R"("clipboard_clear_timeout":"30","require_key_before_signing":false,)"
       R"("settings_path":"/s.ini"})"},
      {"gui settings with nodes", serialize_gui_settings_view(with_nodes),
       R"({"wallet_path":"/w","unbroadcast_transactions_path":"/u","address_book_path":"/a",)"
       R"("default_node":"1.2.3.4:1","saved_nodes":["n1","n2"],"ipfs_gateway":"https://g",)"
       R"("auto_load_trusted_nft_images":true,"auto_lock_timeout":"5",)"
       R"("clipboard_clear_timeout":"30","require_key_before_signing":false,)"
       R"("settings_path":"/s.ini"})"},
      {"wallet backup", serialize_wallet_backup(backup),
       R"({"wallet_name":"a","short_address":"s","vanity_address":"     bob.bvtc",)"
       R"("public_key":"pk","private_key":"sk","encryption_key":"key"})"},
      {"marketing history without rows", serialize_marketing_history(history),
       R"({"total_records":"0","total_impressions":"1","total_clicks":"2",)"
       R"("total_impression_value":"3","total_click_value":"18446744073709551615","rows":[]})"},
      {"nft cache entry", serialize_nft_cache_entry(cache),
       R"({"detail":{"b":1,"a":2},"metadata":null,"image_data_url":null})"},
      {"nft cache miss", serialize_nft_cache_entry(std::optional<NftCacheEntryView>{}), "null"},
      {"vanity free", serialize_vanity_availability({"bob.bvtc", true, std::nullopt}),
       R"({"vanity_address":"bob.bvtc","available":true,"owner":null})"},
      {"vanity taken", serialize_vanity_availability({"bob.bvtc", false, "ab.bvtc"}),
       R"({"vanity_address":"bob.bvtc","available":false,"owner":"ab.bvtc"})"},
      {"app status", serialize_app_status({}),
       R"({"app_name":"Brevane Wallet","network":"testnet","bridge":"ready","settings_path":""})"},
      {"broadcast without hash", serialize_broadcast_result({"ok", std::nullopt}),
       R"({"response":"ok","txid":null})"},
      {"nft details", serialize_nft_details(nft),
       R"({"nft_name":"ART","series":7,"asset_name":"ART_7","genesis_txid":"g","creator":"",)"
       R"("item_ipfs":"ipfs://x","metadata_uri":"ipfs://x","current_holder":"",)"
       R"("history_count":2,"history":[]})"},
  });
}

}  // namespace
}  // namespace brevane::core
