// The review of saved transactions: kinds, summaries, the plain signature rule and the swap and
// loan statuses.
#include "commands/unbroadcast_review.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "blocks/loans.h"
#include "blocks/swap.h"
#include "common/utf8.h"
#include "saved_transaction_fixture.h"
#include "wallet_app/builders/builder_common.h"

namespace brevane::app {
namespace {

using Json = nlohmann::ordered_json;

// These 1332 hex digits stand for the 666 bytes of one signature. The text meets the length and
// digit rule but comes from no key, so it fits where the format alone decides: a counterparty's
// signature on an offer, or a file viewed without a wallet.
const std::string kGoodSignature(1332, 'a');
// Apart from the suffix both addresses are digits, so upper-casing one changes only the bvtc part.
// That is enough for the swap test to show that addresses are compared with their case.
constexpr const char* kSender1 = "1111111111111111111111111111111111111111.bvtc";
constexpr const char* kSender2 = "2222222222222222222222222222222222222222.bvtc";

// Makes an offer that sender1 has signed and sender2 has not. It runs for one hour, 1797296400 -
// 1797292800 = 3600 seconds, and its tickers are padded with spaces to 15 characters. A test that
// changes a hashed member afterwards leaves the hash stale unless it computes a new one.
Json swap_offer() {
  Json j = {{"txtype", 6},
            {"timestamp", 1797292800},
            {"offer_expiration", 1797296400},
            {"ticker1", "BVTC           "},
            {"nft_series1", 0},
            {"value1", 500},
            {"ticker2", "GOLD           "},
            {"nft_series2", 0},
            {"value2", 7},
            {"sender1", kSender1},
            {"sender2", kSender2},
            {"tip1", 0},
            {"tip2", 0},
            {"txfee1", 100000000},
            {"txfee2", 100000000}};
  // The hash is made from the record that the reader under test returns, so it covers the values
  // as they are read, not as they are written in the JSON. The signatures are added afterwards
  // because the hash is that of the unsigned swap.
  auto record = read_swap_offer_fields(j);
  EXPECT_TRUE(record) << record.error();
  j["hash"] = core::hash_unsigned_swap(*record);
  j["signature1"] = kGoodSignature;
  j["signature2"] = "";
  return j;
}

// Makes a contract signed by both sides whose numbers satisfy the loan rules together: two
// payments of 600 bring back 1200 for the 1000 lent, one missed payment is within the two due, and
// the overdue limit of 10 stays below the loan. The coin is padded to 15 characters and the
// collateral to 21.
Json loan_offer() {
  Json j = {{"txtype", 7},
            {"timestamp", 1797292800},
            {"loan_coin", "BVTC           "},
            {"loan_amount", 1000},
            {"lender", kSender1},
            {"collateral", "GOLD                 "},
            {"collateral_amount", 5},
            {"borrower", kSender2},
            {"payment_period", "d"},
            {"payment_number", 2},
            {"payment_amount", 600},
            {"grace_period", 1},
            {"max_late_value", 10},
            {"txfee", 300000000}};
  auto record = read_loan_offer_fields(j);
  EXPECT_TRUE(record) << record.error();
  j["hash"] = core::hash_unsigned_loan_contract(*record);
  j["signature1"] = kGoodSignature;
  // Both signatures are filled, unlike in the swap offer, so a test that wants the borrower's turn
  // has to empty this one itself.
  j["signature2"] = kGoodSignature;
  return j;
}

// Records the wallet's builders made, on the builders' fixed clock, so that a file the review
// finds ready also passes the broadcast's field check.
class ReviewTest : public testing::SavedTransactionFixture {};

// Holds only what a table row must spell out. Whether the file can be signed or broadcast is
// worked out from the status in expect_review.
struct Expected {
  std::string status;
  std::string message;
};

// The open wallet under `address`, with the test key pair's public key.
std::optional<ReviewingWallet> viewer(const std::optional<std::string>& address) {
  // No address means no open wallet. An address of blanks still makes a wallet, and the swap test
  // relies on that to show it matches no signer. The public key is the same for whatever address
  // is given, so the address decides whose signature gets verified.
  if (!address) return std::nullopt;
  return ReviewingWallet{*address, testing::test_wallet_keys().public_key_hex};
}

// Reviews one transaction and compares the status, its text and the two permissions. Signing is
// expected for needs_active_signature alone and broadcasting for ready alone, so a status that
// came with the wrong permission fails in the tables that use this helper.
void expect_review(const Json& tx, const std::optional<std::string>& active, const Expected& want,
                   const std::string& what) {
  const auto view = review_unbroadcast_transaction("f.json", tx, viewer(active));
  EXPECT_EQ(view.file.status, want.status) << what;
  EXPECT_EQ(view.file.status_message, want.message) << what;
  EXPECT_EQ(view.file.can_sign, want.status == "needs_active_signature") << what;
  EXPECT_EQ(view.file.can_broadcast, want.status == "ready") << what;
}

// The kind is the low byte of a non-negative whole number: 258 = 256 + 2 reads as 2. Text, a
// negative number and 2.0 all give kind 0. A known number and a known name are separate things,
// since 1 and 200 keep their number but are named Unknown.
TEST(UnbroadcastReview, KindNameAndId) {
  struct Case {
    Json tx;
    std::uint8_t kind;
    const char* name;
    // The id is the trimmed hash text. It is absent when the hash is missing, blank or not text,
    // so a caller never gets an empty id in these cases.
    std::optional<std::string> txid;
  } cases[] = {
      {Json::object(), 0, "Unknown", std::nullopt},
      {{{"txtype", 258}, {"hash", "  ab  "}}, 2, "Transfer", "ab"},
      {{{"txtype", "2"}, {"hash", 5}}, 0, "Unknown", std::nullopt},
      {{{"txtype", -2}, {"hash", "   "}}, 0, "Unknown", std::nullopt},
      {{{"txtype", 2.0}}, 0, "Unknown", std::nullopt},
      {{{"txtype", 1}}, 1, "Unknown", std::nullopt},
      {{{"txtype", 7}}, 7, "Loan", std::nullopt},
      {{{"txtype", 12}}, 12, "Vanity Address", std::nullopt},
      {{{"txtype", 13}}, 13, "Unknown", std::nullopt},
      {{{"txtype", 100}}, 100, "Data Storage Key", std::nullopt},
      {{{"txtype", 106}}, 106, "Data Storage U128", std::nullopt},
      {{{"txtype", 112}}, 112, "Data Storage I128", std::nullopt},
      {{{"txtype", 107}}, 107, "Data Storage String", std::nullopt},
      {{{"txtype", 113}}, 113, "Unknown", std::nullopt},
      {{{"txtype", 200}}, 200, "Unknown", std::nullopt},
      {Json::array(), 0, "Unknown", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto view = review_unbroadcast_transaction("name.json", c.tx, std::nullopt);
    EXPECT_EQ(view.file.file_name, "name.json");
    EXPECT_EQ(view.file.transaction_type, c.kind) << c.tx.dump();
    EXPECT_EQ(view.file.type_name, c.name) << c.tx.dump();
    EXPECT_EQ(view.file.txid, c.txid) << c.tx.dump();
    // The review hands the JSON back unchanged, even when it is an array and no member can be read
    // from it.
    EXPECT_EQ(view.transaction, c.tx);
  }
}

// Changes only the signature of a built transfer. Since the good rows stay ready, the signature
// lies outside the hashed fields, and each refusal comes from the format rule alone.
TEST_F(ReviewTest, PlainKindNeedsWellFormedSignature) {
  const Expected ready{"ready", "Ready to broadcast."};
  const Expected malformed{"invalid_signature", "Transaction has malformed signature data."};
  std::string bad_digit = kGoodSignature;
  // One wrong digit in the middle of a text of the right length shows that the digits are all
  // looked at, not just the length or the ends.
  bad_digit[700] = 'g';
  // The rows fix the rule from several sides: surrounding white space and upper-case digits are
  // accepted, while 1330 (even but short), 1331 (odd) and 1334 (too long) are refused. JSON null
  // counts as malformed, like an empty text.
  struct Case {
    Json signature;
    Expected want;
  } cases[] = {
      {kGoodSignature, ready},
      {"  " + std::string(1332, 'F') + "\n", ready},
      {std::string(1330, 'a'), malformed},
      {std::string(1331, 'a'), malformed},
      {std::string(1334, 'a'), malformed},
      {bad_digit, malformed},
      {"", malformed},
      {"   ", malformed},
      {nullptr, malformed},
  };
  const Json transfer = build(2);
  for (const auto& c : cases) {
    Json tx = transfer;
    // Each row starts from a fresh copy of the transfer, so one row's signature cannot reach the
    // next. With no wallet open there is no key to verify against, and a repeated letter can
    // therefore pass.
    tx["signature"] = c.signature;
    expect_review(tx, std::nullopt, c.want, c.signature.dump().substr(0, 20));
  }
  Json unsigned_transfer = transfer;
  unsigned_transfer.erase("signature");
  expect_review(unsigned_transfer, std::nullopt, malformed, "no signature member");
  // An object without txtype has kind 0, yet it gets the signature message here and not one about
  // its kind.
  expect_review(Json::object(), std::nullopt, malformed, "empty object");
}

// The rows show the order of decisions for an offer: readable fields first, then the hash, then
// which signature is missing, and the signature format only once both are present. The open
// wallet's address picks between needs_active_signature and needs_other_signature.
TEST_F(ReviewTest, SwapStatuses) {
  // White space around the wallet's address is ignored, so this still counts as sender2. The
  // upper-cased address in the table does not.
  const std::string padded_sender2 = std::string("  ") + kSender2 + " ";
  Json upper_hash = swap_offer();
  // The stored hash is compared as text, so the same digits in upper case are a mismatch.
  upper_hash["hash"] = core::ascii_upper(upper_hash["hash"].get<std::string>());
  Json no_hash = swap_offer();
  no_hash.erase("hash");
  Json blank_hash = swap_offer();
  blank_hash["hash"] = "  ";
  Json complete = swap_offer();
  complete["signature2"] = kGoodSignature;
  Json by_time = complete;
  // The value moves to the other accepted name, time. The hash stays as it was and must still
  // match, which shows that both names feed the same field.
  by_time["time"] = by_time["timestamp"];
  by_time.erase("timestamp");
  Json both_malformed = swap_offer();
  both_malformed["signature1"] = "abc";
  both_malformed["signature2"] = "abc";
  Json first_malformed = swap_offer();
  // A malformed first signature with an empty second one still counts as present, so the offer is
  // reported as waiting for sender2. Its bad format is named only when the second signature is
  // there too.
  first_malformed["signature1"] = "abc";
  Json unsigned_offer = swap_offer();
  // Here the later signature is present and the earlier one is not. The missing first signature
  // decides the status, so sender2 is told to wait for sender1 although its own signature is in
  // place.
  unsigned_offer["signature1"] = "";
  unsigned_offer["signature2"] = kGoodSignature;
  Json incomplete = swap_offer();
  // A number written as text is not converted. The fields then count as incomplete, and this is
  // reported in place of a hash mismatch.
  incomplete["value2"] = "7";

  const std::string awaiting = std::string("Awaiting sender2 signature from ") + kSender2 + ".";
  struct Case {
    const char* what;
    Json tx;
    std::optional<std::string> active;
    Expected want;
  } cases[] = {
      {"sender2 active",
       swap_offer(),
       padded_sender2,
       {"needs_active_signature", "Review the swap terms, then sign and broadcast as sender2."}},
      {"no wallet", swap_offer(), std::nullopt, {"needs_other_signature", awaiting}},
      {"blank wallet", swap_offer(), "   ", {"needs_other_signature", awaiting}},
      {"other wallet, case differs",
       swap_offer(),
       core::ascii_upper(kSender2),
       {"needs_other_signature", awaiting}},
      {"sender1 active",
       swap_offer(),
       kSender1,
       {"needs_other_signature",
        std::string("Your sender1 signature is present. Awaiting sender2 signature from ") +
            kSender2 + "."}},
      {"first malformed, second empty",
       first_malformed,
       std::nullopt,
       {"needs_other_signature", awaiting}},
      {"both present, malformed",
       both_malformed,
       kSender2,
       {"invalid_signature", "Swap has malformed signature data."}},
      {"first missing",
       unsigned_offer,
       kSender1,
       {"needs_active_signature", std::string("Needs sender1 signature from ") + kSender1 + "."}},
      {"first missing, other wallet",
       unsigned_offer,
       kSender2,
       {"needs_other_signature", std::string("Needs sender1 signature from ") + kSender1 + "."}},
      {"both signed", complete, std::nullopt, {"ready", "Ready to broadcast."}},
      {"time for timestamp", by_time, std::nullopt, {"ready", "Ready to broadcast."}},
      {"upper-case hash",
       upper_hash,
       std::nullopt,
       {"invalid_hash", "Swap hash does not match the transaction fields."}},
      {"no hash",
       no_hash,
       std::nullopt,
       {"invalid_hash", "Swap hash does not match the transaction fields."}},
      {"blank hash",
       blank_hash,
       std::nullopt,
       {"invalid_hash", "Swap hash does not match the transaction fields."}},
      {"value as text",
       incomplete,
       std::nullopt,
       {"invalid", "Swap transaction fields are incomplete."}},
  };
  for (const auto& c : cases) expect_review(c.tx, c.active, c.want, c.what);
}

// The loan follows the same order as the swap, with the lender as first signer and the borrower as
// second.
TEST_F(ReviewTest, LoanStatuses) {
  Json wrong_hash = loan_offer();
  // Two well-formed signatures do not outweigh a wrong hash; this row would be ready if signatures
  // were looked at first.
  wrong_hash["hash"] = std::string(64, '0');
  Json period_number = loan_offer();
  period_number["payment_period"] = 1;
  Json by_alias = loan_offer();
  // The amount is stored under its second accepted name with the old hash kept, so the file is
  // ready only if both names are read into the same field.
  by_alias["collateral_value"] = by_alias["collateral_amount"];
  by_alias.erase("collateral_amount");
  Json awaiting = loan_offer();
  awaiting["signature2"] = "";
  struct Case {
    const char* what;
    Json tx;
    std::optional<std::string> active;
    Expected want;
  } cases[] = {
      {"both signed", loan_offer(), std::nullopt, {"ready", "Ready to broadcast."}},
      {"collateral_value", by_alias, std::nullopt, {"ready", "Ready to broadcast."}},
      {"wrong hash despite signatures",
       wrong_hash,
       std::nullopt,
       {"invalid_hash", "Loan hash does not match the transaction fields."}},
      {"period as number",
       period_number,
       std::nullopt,
       {"invalid", "Loan transaction fields are incomplete."}},
      {"borrower active",
       awaiting,
       kSender2,
       {"needs_active_signature",
        "Review the loan terms, then sign and broadcast as the borrower."}},
      {"lender active",
       awaiting,
       kSender1,
       {"needs_other_signature",
        std::string("Your lender signature is present. Awaiting borrower signature from ") +
            kSender2 + "."}},
  };
  for (const auto& c : cases) expect_review(c.tx, c.active, c.want, c.what);
}

// A file is ready only when the broadcast would send it: the members, rules and hash of a ledger
// kind are checked as the broadcast checks them, each failure with the broadcast's own text.
TEST_F(ReviewTest, ReadyOnlyWhenTheBroadcastWouldSendIt) {
  // Both helpers take the JSON by value and return the changed copy, so the built transactions
  // below stay intact for later rows. Neither touches the hash, which is why changing a field can
  // end in a mismatch.
  const auto with = [](Json tx, const std::string& key, Json value) {
    tx[key] = std::move(value);
    return tx;
  };
  const auto without = [](Json tx, const std::string& key) {
    tx.erase(key);
    return tx;
  };
  const Json transfer = build(2);
  const Json marketing = build(5);
  const Json burn = build(10);
  const Json vanity = build(12);
  // The builder leaves an offer with its maker's signature only. Filling the second one takes the
  // review past the waiting statuses to the broadcast's checks; its format is enough as no wallet
  // is open.
  const Json swap = with(build(6), "signature2", kGoodSignature);
  const Json loan = with(build(7), "signature2", kGoodSignature);
  Json overdue_loan = with(loan, "max_late_value", loan["loan_amount"].get<std::uint64_t>() + 1);
  // The overdue limit is one above the loan amount, and the hash is made again after that change.
  // A hash mismatch is thus ruled out, and the limit rule is the only thing left to refuse the
  // file.
  overdue_loan["hash"] =
      core::hash_unsigned_loan_contract(read_loan_offer_fields(overdue_loan).value());
  const Expected ready{"ready", "Ready to broadcast."};
  const Expected hash_mismatch{"invalid_hash", "Transaction hash does not match its fields."};
  // Rules come before the hash: a marketing fee of 0 also makes the hash stale, but the fee is
  // what gets reported. A value of 1 breaks no rule, so only the hash reveals it. A missing hash
  // is invalid here, whereas a swap without one is invalid_hash.
  struct Case {
    const char* what;
    Json tx;
    Expected want;
  } cases[] = {
      {"built transfer", transfer, ready},
      {"built marketing", marketing, ready},
      {"built burn", burn, ready},
      {"built vanity", vanity, ready},
      {"countersigned swap", swap, ready},
      {"countersigned loan", loan, ready},
      {"amount as text", with(transfer, "value", "abc"), {"invalid", "Missing or invalid value."}},
      {"negative amount", with(transfer, "value", -1), {"invalid", "Missing or invalid value."}},
      {"no receiver", without(transfer, "receiver"), {"invalid", "Missing or invalid receiver."}},
      {"amount changed after signing", with(transfer, "value", 1), hash_mismatch},
      {"hash upper-cased",
       with(transfer, "hash", core::ascii_upper(transfer["hash"].get<std::string>())),
       hash_mismatch},
      {"no hash", without(transfer, "hash"), {"invalid", "Missing or invalid hash."}},
      {"marketing fee below the minimum",
       with(marketing, "txfee", 0),
       {"invalid", "Marketing transaction fee is below the minimum required fee of " +
                       std::to_string(kMarketingMinimumFee) + "."}},
      {"burn of nothing",
       with(burn, "value", 0),
       {"invalid", "Burn amount must be greater than zero."}},
      {"vanity owner not an address",
       with(vanity, "address", "nobody"),
       {"invalid", "Vanity owner address is invalid."}},
      {"loan overdue value above the loan, hash of its fields",
       overdue_loan,
       {"invalid", "Maximum overdue value cannot exceed the loan amount."}},
  };
  for (const auto& c : cases) expect_review(c.tx, std::nullopt, c.want, c.what);

  // An offer that has run out is no longer ready, though nothing in the file changed.
  const auto previous = set_builder_clock([] { return testing::kFixedNow + 31 * 86400; });
  // The clock now stands 31 days after the fixed time, 2678400 seconds. An offer may run for 30
  // days at most, so the built swap has expired whatever term the builder chose.
  expect_review(swap, std::nullopt, {"invalid", "This swap offer has expired."}, "expired swap");
  // The earlier clock is put back so that the shift ends with this check.
  set_builder_clock(previous);
}

// A file the open wallet signed is ready only when its signature verifies under the wallet's
// public key: a well-formed all-zero signature, or one of another hash, is not.
TEST_F(ReviewTest, OwnSignatureIsVerifiedBeforeTheFileIsReady) {
  const auto& keys = testing::test_wallet_keys();
  // This is a real signature by the wallet's own key, but over a different text of 64 characters.
  // Only a check against the file's own hash can turn it down.
  const auto wrong = core::sign_message(std::string(64, 'b'), keys.private_key_hex.view());
  ASSERT_TRUE(wrong) << wrong.error();
  // Zeros are hex digits and the length is right, so the format rule lets this text through and
  // the verification has to stop it.
  const std::string zeros(1332, '0');
  const Expected ready{"ready", "Ready to broadcast."};
  for (const int code : built_codes()) {
    Json tx = build(code);
    // An offer's maker signs first; the counterparty's signature is the node's to judge.
    const bool offer = tx.contains("signature1");
    // Without a second signature an offer would stop at the waiting status and never reach ready,
    // and the maker's signature would go untested.
    if (offer) tx["signature2"] = kGoodSignature;
    const std::string key = offer ? "signature1" : "signature";
    const std::string what = std::to_string(code);
    expect_review(tx, testing::kOwnAddress, ready, what + " as built");
    for (const std::string& signature : {zeros, std::string(*wrong)}) {
      Json bad = tx;
      bad[key] = signature;
      const auto view = review_unbroadcast_transaction("f.json", bad, viewer(testing::kOwnAddress));
      EXPECT_EQ(view.file.status, "invalid_signature") << what << " " << signature.substr(0, 8);
      // The start of the text differs between kinds, so only its ending is compared. This is also
      // why expect_review, which needs the whole text, is not used here.
      EXPECT_TRUE(view.file.status_message.ends_with(" is not valid for " +
                                                     std::string(testing::kOwnAddress) + "."))
          << what << ": " << view.file.status_message;
      EXPECT_FALSE(view.file.can_broadcast) << what;
      // Another wallet, or none, leaves the signature to the node.
      expect_review(bad, std::nullopt, ready, what + " with no wallet");
      // The viewer carries the same public key under this other address. The file still being
      // ready shows that the address must match the signer before the key is used at all.
      expect_review(bad, kSender1, ready, what + " for another wallet");
    }
  }
}

// Readers stop at the first bad member in their own reading order, and whole numbers too large for
// a field are cut to its width, not refused.
TEST(UnbroadcastReview, OfferReadersReportFirstFailure) {
  Json swap = swap_offer();
  swap.erase("timestamp");
  EXPECT_EQ(read_swap_offer_fields(swap).error(), "Missing or invalid timestamp.");
  swap = swap_offer();
  swap["sender2"] = 5;
  // Two members are bad at once. The error names sender2, so it is read before tip1.
  swap["tip1"] = -1;
  EXPECT_EQ(read_swap_offer_fields(swap).error(), "Missing or invalid sender2.");
  swap = swap_offer();
  // An unreadable series does not fail the reading; it becomes 0. The timestamp 4294967301 is 2^32
  // + 5 and therefore reads as 5.
  swap["nft_series1"] = "x";
  swap["timestamp"] = 0x1'0000'0005ULL;  // the record keeps the low 32 bits
  auto record = read_swap_offer_fields(swap);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->nft_series1, 0u);
  EXPECT_EQ(record->timestamp, 5u);

  Json loan = loan_offer();
  loan.erase("collateral_amount");
  // The error uses the words collateral amount with a space, not a member name, as the value may
  // come from either of two members.
  EXPECT_EQ(read_loan_offer_fields(loan).error(), "Missing or invalid collateral amount.");
  loan = loan_offer();
  // 258 = 256 + 2 is kept in eight bits and gives 2. The fraction set further down has no such
  // reading and is refused.
  loan["payment_number"] = 258;
  auto contract = read_loan_offer_fields(loan);
  ASSERT_TRUE(contract);
  EXPECT_EQ(contract->payment_number, 2);
  loan["grace_period"] = 1.5;
  EXPECT_EQ(read_loan_offer_fields(loan).error(), "Missing or invalid grace_period.");
}

TEST(UnbroadcastReview, Summaries) {
  // Amounts (value, value1/value2, loan_amount, payback_amount, a token's number) are written in
  // coins with eight decimals; an NFT count stays a count.
  struct Case {
    // The rows leave out most members because a summary never fails: an unreadable amount is
    // written as two dashes, and missing text as nothing. A transfer with the text 5 as value and
    // no coin or receiver thus keeps just the dashes and the word to.
    Json tx;
    // Names are trimmed before use. A collection needs a series other than 0, so a missing series
    // describes a single NFT. Kinds without wording of their own fall back to the first 16
    // characters of the trimmed hash, or to an empty text when there is none.
    const char* summary;
  } cases[] = {
      {{{"txtype", 2}, {"value", 125000000}, {"coin", " BVTC  "}, {"receiver", "r.bvtc"}},
       "1.25000000 BVTC to r.bvtc"},
      {{{"txtype", 2}, {"value", 1}, {"coin", "BVTC"}, {"receiver", "r"}}, "0.00000001 BVTC to r"},
      {{{"txtype", 2}, {"value", 18446744073709551615ULL}, {"coin", "BVTC"}, {"receiver", "r"}},
       "184467440737.09551615 BVTC to r"},
      {{{"txtype", 2}, {"value", "5"}}, "--  to "},
      {{{"txtype", 3}, {"ticker", "GOLD"}}, "Create -- GOLD"},
      {{{"txtype", 4}, {"series", 1}, {"count", -1}, {"nft_name", "art"}},
       "Create collection of -- art"},
      {{{"txtype", 3}, {"number", 1000000000}, {"ticker", "GOLD   "}}, "Create 10.00000000 GOLD"},
      {{{"txtype", 4}, {"series", 1}, {"count", 10}, {"nft_name", "art"}},
       "Create collection of 10 art"},
      {{{"txtype", 4}, {"series", 0}, {"count", 1}, {"nft_name", "art"}}, "Create NFT art"},
      {{{"txtype", 4}, {"nft_name", "art"}}, "Create NFT art"},
      {{{"txtype", 6},
        {"value1", 250000000},
        {"ticker1", "A"},
        {"value2", 100000000},
        {"ticker2", "B"}},
       "2.50000000 A for 1.00000000 B"},
      {{{"txtype", 7},
        {"loan_amount", 300000000},
        {"loan_coin", "C"},
        {"lender", "l"},
        {"borrower", "b"}},
       "Loan 3.00000000 C from l to b"},
      {{{"txtype", 8}, {"payback_amount", 40000000}, {"contract_hash", "h"}},
       "Pay 0.40000000 toward loan h"},
      {{{"txtype", 11}, {"number", 500000000}, {"ticker", "T"}}, "Issue 5.00000000 more T"},
      {{{"txtype", 12}, {"vanity_address", "      alice.bvtc"}}, "Vanity alice.bvtc"},
      {{{"txtype", 10}, {"hash", " 0123456789abcdef0123 "}}, "0123456789abcdef"},
      {{{"txtype", 5}, {"hash", "short"}}, "short"},
      {{{"txtype", 105}}, ""},
  };
  for (const auto& c : cases) {
    // The kind is worked out from the same JSON, as the summary takes it as a separate argument
    // and does not have to read txtype itself.
    EXPECT_EQ(summarize_unbroadcast_transaction(c.tx, unbroadcast_kind_code(c.tx)), c.summary)
        << c.tx.dump();
  }
}

}  // namespace
}  // namespace brevane::app
