// The data storage, swap offer and loan offer builders: check order, boundaries, normal forms,
// and results whose hash, signature and binary form hold.
#include <gtest/gtest.h>

#include <limits>

#include "blocks/loans.h"
#include "blocks/storage_key.h"
#include "blocks/swap.h"
#include "builder_fixture.h"
#include "wallet_app/builders/data_storage_builder.h"
#include "wallet_app/builders/loan_offer_builder.h"
#include "wallet_app/builders/storage_value_builder.h"
#include "wallet_app/builders/swap_offer_builder.h"

namespace brevane::app {
namespace {

using testing::bytes_of;
using testing::Json;
using testing::keys_of;
using testing::kFixedNow;
using testing::kOtherAddress;
using testing::kOwnAddress;

// Tickers in the built JSON are padded with spaces to 15 characters, so an expected value has to
// carry the padding: 4 letters and 11 spaces here.
const std::string kBase = "BVTC           ";
const std::string kStorageHash(64, 'c');

class DataStorageTest : public testing::BuilderFixture {
 protected:
  // The defaults build in either mode once a valid mode and fee are passed, so a test names only
  // what it varies. With no key given, the wallet key is made from an empty optional.
  std::expected<Json, std::string> storage(std::string mode, std::string fee,
                                           std::optional<std::string> key = std::nullopt,
                                           std::string value_type = "u8",
                                           std::string storage_key = kStorageHash,
                                           std::string value = "7") {
    return build_data_storage_transaction(state_,
                                          DataStorageForm{.wallet_key = testing::secret_key(key),
                                                          .mode = mode,
                                                          .value_type = value_type,
                                                          .storage_key = storage_key,
                                                          .field_key = "field",
                                                          .value = value,
                                                          .txfee = fee});
  }
};

// The mode is trimmed and compared without regard to case, and then has to match a whole accepted
// word. The resulting txtype, 100 or 102, shows which builder ran.
TEST_F(DataStorageTest, ModeChoosesTheKind) {
  struct Row {
    std::string mode;
    int txtype;  // 0: the mode message
  };
  // The refused rows are near misses. "create" and "keys" rule out matching by prefix in either
  // direction, and "write value" shows that a space does not stand in for the underscore.
  const Row rows[] = {
      {"CREATE_KEY", 100},
      {" key\t", 100},
      {"CREATE_STORAGE", 100},
      {"write", 102},
      {"VALUE", 102},
      {" write_value ", 102},
      {"", 0},
      {"create", 0},
      {"write value", 0},
      {"keys", 0},
  };
  for (const auto& row : rows) {
    // One fee serves every row because 50000000000 is exactly the minimum for a storage key and
    // lies well above the 100000000 that a storage value needs. A lower fee would make the txtype
    // 100 rows fail for a reason unrelated to the mode.
    auto r = storage(row.mode, "50000000000");
    if (row.txtype == 0) {
      // The ASSERT leaves the test before error() is read from a result that holds a value, which
      // std::expected does not permit. The success branch guards its dereference in the same way.
      ASSERT_FALSE(r) << row.mode;
      EXPECT_EQ(r.error(), "Data storage mode must be create_key or write_value.");
    } else {
      ASSERT_TRUE(r) << row.mode << ": " << r.error();
      EXPECT_EQ((*r)["txtype"], row.txtype) << row.mode;
    }
  }
}

// Each call is wrong in several ways at once, and the message reveals which check came first. With
// mode, key and fee all bad the mode is reported; once the mode is valid, the key is reported
// although the fee "x" is still bad.
TEST_F(DataStorageTest, ModeIsJudgedBeforeTheKeyAndTheKeyBeforeTheFee) {
  use_settings(true);
  EXPECT_EQ(storage("create", "x", std::string("wrong")).error(),
            "Data storage mode must be create_key or write_value.");
  EXPECT_EQ(storage("create_key", "x", std::string("wrong")).error(),
            "Wallet encryption key did not decrypt this wallet.");
}

// Parsing comes before the minimum: text that is not a plain unsigned number gets the "atomic
// value" message, and only a parsed number can be called too low.
TEST_F(DataStorageTest, StorageKeyFee) {
  struct Row {
    std::string fee, message;  // empty message: builds
  };
  // The minimum is inclusive, so 50000000000 builds and 49999999999 does not. 18446744073709551615
  // is the largest 64-bit value and also builds. "5e10" equals the minimum as a number but is
  // refused for its notation, and "-1" is refused, not wrapped round to a huge fee.
  const Row rows[] = {
      {"50000000000", ""},
      {" +50000000000 ", ""},
      {"18446744073709551615", ""},
      {"49999999999",
       "Storage key transaction fee is below the minimum required fee of 50000000000."},
      {"5e10", "Storage key fee must be an unsigned atomic value."},
      {"-1", "Storage key fee must be an unsigned atomic value."},
      {"", "Storage key fee must be an unsigned atomic value."},
  };
  for (const auto& row : rows) {
    // The value mode's fields are never read in key mode, however bad.
    auto r = storage("key", row.fee, std::nullopt, "int", "zz", "x");
    if (row.message.empty()) {
      ASSERT_TRUE(r) << row.fee << ": " << r.error();
    } else {
      ASSERT_FALSE(r) << row.fee;
      EXPECT_EQ(r.error(), row.message);
    }
  }
}

// The signed fields appear twice, flat at the top level and again inside unsigned_storagekey, and
// the two copies have to agree. Their names differ in one place: the top level says "timestamp"
// where the nested object says "time".
TEST_F(DataStorageTest, StorageKeyIsSignedFlatJson) {
  auto r = storage("create_key", "50000000000");
  ASSERT_TRUE(r) << r.error();
  const Json& f = *r;
  // Vectors compare element by element, so this fixes the order of the fields as well as which
  // ones exist. A field added, dropped or moved in the builder fails here.
  EXPECT_EQ(keys_of(f), (std::vector<std::string>{"txtype", "timestamp", "address", "txfee", "hash",
                                                  "unsigned_storagekey", "signature"}));
  const Json& nested = f["unsigned_storagekey"];
  EXPECT_EQ(keys_of(nested), (std::vector<std::string>{"txtype", "time", "address", "txfee"}));
  EXPECT_EQ(f["timestamp"], kFixedNow);
  EXPECT_EQ(nested["time"], f["timestamp"]);
  EXPECT_EQ(nested["address"], kOwnAddress);
  EXPECT_EQ(nested["address"], f["address"]);
  EXPECT_EQ(nested["txfee"], f["txfee"]);
  // The record is rebuilt from the nested JSON values, not taken from the builder, so the hash
  // passed on below proves that the published fields are enough to reproduce what was signed.
  const auto rebuilt = core::new_unsigned_storage_key(100, nested["time"].get<std::uint32_t>(),
                                                      nested["address"].get<std::string>(),
                                                      nested["txfee"].get<std::uint64_t>());
  expect_signed(f, core::hash_unsigned_storage_key(rebuilt), 100);
}

// The same form goes once through the mode switch, as " Write ", and once straight to the value
// builder, which is given no mode at all. Equal results show that the switch adds and changes
// nothing.
TEST_F(DataStorageTest, ValueModeIsTheValueBuilderUnchanged) {
  auto handed = storage(" Write ", "100000000", std::nullopt, "string", kStorageHash, "hello");
  auto direct = build_storage_value_transaction(state_, DataStorageForm{.value_type = "string",
                                                                        .storage_key = kStorageHash,
                                                                        .field_key = "field",
                                                                        .value = "hello",
                                                                        .txfee = "100000000"});
  ASSERT_TRUE(handed) << handed.error();
  ASSERT_TRUE(direct) << direct.error();
  // Same clock reading, same record: everything but the fresh signature agrees.
  handed->erase("signature");
  direct->erase("signature");
  EXPECT_EQ(*handed, *direct);
  // One unit below the value mode's own minimum. The message names 100000000, not the 50000000000
  // of key mode, so each mode applies its own limit.
  EXPECT_EQ(storage("value", "99999999").error(),
            "Storage value transaction fee is below the minimum required fee of 100000000.");
}

class SwapOfferTest : public testing::BuilderFixture {
 protected:
  // The defaults form an offer that builds, so a row in the tests below overrides just the fields
  // it is about. The node can stay empty because the default counterparty is a short address,
  // which needs no lookup; a vanity name does need one.
  struct Offer {
    std::string ticker1 = "abc", value1 = "10", ticker2 = "bvtc", value2 = "20";
    std::string sender2 = kOtherAddress, tip1 = "0", tip2 = "0";
    std::uint32_t hours = 24;
    std::string node = "";
  };

  // The first series is fixed at 3 and the second is left at the form's default, so tests can tell
  // the two series fields apart in the result without setting them.
  std::expected<Json, std::string> offer(const Offer& o) {
    return build_swap_offer(state_, SwapOfferForm{.broadcast_node = o.node,
                                                  .ticker1 = o.ticker1,
                                                  .nft_series1 = 3,
                                                  .value1 = o.value1,
                                                  .ticker2 = o.ticker2,
                                                  .value2 = o.value2,
                                                  .sender2 = o.sender2,
                                                  .tip1 = o.tip1,
                                                  .tip2 = o.tip2,
                                                  .expiration_hours = o.hours});
  }

  // Turns the JSON offer back into the unsigned record for hashing and signing. The arguments are
  // positional and many share a type, so swapping two of them, such as tip1 and tip2, would still
  // compile and only show up as a different hash. Neither signature is part of the record.
  static core::UnsignedSwapTransaction rebuilt(const Json& f) {
    return core::new_unsigned_swap(
        6, f["timestamp"].get<std::uint32_t>(), f["offer_expiration"].get<std::uint32_t>(),
        f["ticker1"].get<std::string>(), f["nft_series1"].get<std::uint32_t>(),
        f["value1"].get<std::uint64_t>(), f["ticker2"].get<std::string>(),
        f["nft_series2"].get<std::uint32_t>(), f["value2"].get<std::uint64_t>(),
        f["sender1"].get<std::string>(), f["sender2"].get<std::string>(),
        f["tip1"].get<std::uint64_t>(), f["tip2"].get<std::uint64_t>(),
        f["txfee1"].get<std::uint64_t>(), f["txfee2"].get<std::uint64_t>());
  }
};

// Rows with one bad field pin a message; rows with several pin the order. Tickers are judged
// before amounts, every amount and tip is parsed before zero amounts are refused (value1 "0" with
// tip2 "x" reports the tip), and zero amounts are reported before the expiration.
TEST_F(SwapOfferTest, ChecksInOrder) {
  struct Row {
    Offer offer;
    std::string message;
  };
  // The wallet's own address in two disguises, one padded with whitespace and one in capitals.
  // Both have to be normalized before the comparison with the active wallet, or an offer to
  // oneself would get through.
  const std::string own_spaced = std::string("  ") + kOwnAddress + "\t";
  const std::string own_upper = "0123456789ABCDEF0123456789ABCDEF01234567.BVTC";
  const Row rows[] = {
      {{.sender2 = "nobody"}, "Counterparty must be a valid short or vanity address."},
      {{.sender2 = "Bob.bvtc"}, "Broadcast node cannot be empty."},
      {{.sender2 = own_spaced}, "Counterparty cannot be the active wallet address."},
      {{.sender2 = own_upper}, "Counterparty cannot be the active wallet address."},
      {{.ticker1 = " "}, "Transfer asset cannot be empty."},
      {{.ticker2 = "", .value2 = "x", .tip1 = "x"}, "Transfer asset cannot be empty."},
      {{.ticker1 = "ab_1"}, "Transfer asset must normalize to 3-15 alphanumeric characters."},
      {{.value1 = "1.5"}, "Offered amount must be an unsigned atomic value."},
      {{.value2 = "18446744073709551616"}, "Requested amount must be an unsigned atomic value."},
      {{.tip1 = "-1"}, "Sender1 tip must be an unsigned atomic value."},
      {{.value1 = "0", .tip2 = "x"}, "Sender2 tip must be an unsigned atomic value."},
      {{.value1 = "0"}, "Both swap amounts must be greater than zero."},
      {{.value2 = "0", .hours = 0}, "Both swap amounts must be greater than zero."},
      {{.hours = 0}, "Swap expiration must be between 1 and 720 hours."},
      {{.hours = 721}, "Swap expiration must be between 1 and 720 hours."},
  };
  for (const auto& row : rows) {
    auto r = offer(row.offer);
    ASSERT_FALSE(r) << row.message;
    EXPECT_EQ(r.error(), row.message);
  }
}

// Timestamps are 32 bits wide, so an expiration has to stay at or below 4294967295. The clock here
// is 64 bits wide so that a row can lie past that limit, and the expected expiration is signed to
// leave room for the -1 marker.
TEST_F(SwapOfferTest, ExpirationAtTheEdgesOfTime) {
  constexpr std::uint64_t kWrap = std::uint64_t{1} << 32;
  struct Row {
    std::uint64_t now;
    std::uint32_t hours;
    std::int64_t expiration;  // -1: overflows
  };
  // An hour is 3600 seconds and 720 hours are 2592000. From kWrap - 3601 one hour ends at kWrap -
  // 1, the last value that fits; one second later it ends at kWrap itself and is refused. For
  // kWrap + 5 the low 32 bits are 5, and 5 + 3600 gives 3605.
  const Row rows[] = {
      {kFixedNow, 1, static_cast<std::int64_t>(kFixedNow) + 3600},
      {kFixedNow, 720, static_cast<std::int64_t>(kFixedNow) + 2592000},
      {kWrap - 3601, 1, static_cast<std::int64_t>(kWrap) - 1},
      {kWrap - 3600, 1, -1},
      {kWrap - 2592000, 720, -1},
      // A clock past 2106 is narrowed to its low 32 bits first.
      {kWrap + 5, 1, 3605},
  };
  for (const auto& row : rows) {
    // The clock has to be set before each build, since the builder takes both the timestamp and
    // the base of the expiration from it.
    set_now(row.now);
    auto r = offer({.hours = row.hours});
    if (row.expiration < 0) {
      ASSERT_FALSE(r) << row.now;
      EXPECT_EQ(r.error(), "Swap expiration overflowed.");
      continue;
    }
    ASSERT_TRUE(r) << row.now << ": " << r.error();
    EXPECT_EQ((*r)["timestamp"], static_cast<std::uint32_t>(row.now));
    EXPECT_EQ((*r)["offer_expiration"], row.expiration);
  }
}

// The input is deliberately untidy in case, padding and a leading plus, and the checks below
// expect the normal forms. The node text is not a usable address, yet the offer builds, because a
// short counterparty address is never looked up.
TEST_F(SwapOfferTest, OfferIsSignedByTheFirstSideOnly) {
  auto r = offer({.ticker1 = " ABC ",
                  .value1 = " +10 ",
                  .ticker2 = "bVtC",
                  .sender2 = "89ABCDEF0123456789ABCDEF0123456789ABCDEF.BVTC",
                  .tip1 = "0",
                  .tip2 = "18446744073709551615",
                  .node = "not a node"});
  ASSERT_TRUE(r) << r.error();
  const Json& f = *r;
  EXPECT_EQ(keys_of(f),
            (std::vector<std::string>{"txtype", "timestamp", "offer_expiration", "ticker1",
                                      "nft_series1", "value1", "ticker2", "nft_series2", "value2",
                                      "sender1", "sender2", "tip1", "tip2", "txfee1", "txfee2",
                                      "hash", "signature1", "signature2"}));
  EXPECT_EQ(f["txtype"], 6);
  EXPECT_EQ(f["ticker1"], "ABC            ");
  EXPECT_EQ(f["ticker2"], kBase);
  EXPECT_EQ(f["nft_series1"], 3);
  EXPECT_EQ(f["value1"], 10);
  EXPECT_EQ(f["sender1"], kOwnAddress);
  EXPECT_EQ(f["sender2"], kOtherAddress);
  // A tip has no upper limit short of 64 bits; the largest value has to survive the trip through
  // text and JSON without rounding.
  EXPECT_EQ(f["tip2"], std::numeric_limits<std::uint64_t>::max());
  // The form sets no fee for either side, so both fees come from the builder.
  EXPECT_EQ(f["txfee1"], 100000000);
  EXPECT_EQ(f["txfee2"], 100000000);
  EXPECT_EQ(f["signature2"], "");
  const auto record = rebuilt(f);

  // Once the counterparty has signed, the offer is a complete transaction.
  Json countersigned = f;
  // The counterparty's signature is made over the same unsigned record that the first side signed.
  // It can be added later without disturbing the hash or signature1, because the record holds
  // neither signature.
  countersigned["signature2"] =
      core::sign_unsigned_swap(record, testing::test_node_keys().private_key_hex.view()).value();
  expect_signed(countersigned, core::hash_unsigned_swap(record), 6, "signature1");

  // Once normalized, this offer has the same terms as the one above. Only the clock has moved, by
  // one second, and with it the timestamp and the expiration, so the changed hash shows that time
  // is covered by it.
  set_now(kFixedNow + 1);
  auto later = offer({.ticker1 = " ABC ",
                      .value1 = " +10 ",
                      .ticker2 = "bVtC",
                      .sender2 = kOtherAddress,
                      .tip2 = "18446744073709551615"});
  ASSERT_TRUE(later) << later.error();
  EXPECT_EQ((*later)["timestamp"], kFixedNow + 1);
  EXPECT_NE((*later)["hash"], f["hash"]);
}

// A vanity name is resolved through the node, and the own-address check has to run on the resolved
// address. The scripted replies are used in order: "Self.bvtc" gets the wallet's own address, with
// a leading space to be trimmed, and "Bob.BVTC" gets the other one, which replaces the name in the
// offer.
TEST_F(SwapOfferTest, VanityCounterpartyOwnedByTheWalletIsRefused) {
  testing::TestNode node;
  node.push_script({.payload = bytes_of(std::string(" ") + kOwnAddress)});
  node.push_script({.payload = bytes_of(kOtherAddress)});
  EXPECT_EQ(offer({.sender2 = "Self.bvtc", .node = node.address_text()}).error(),
            "Counterparty cannot be the active wallet address.");
  auto r = offer({.sender2 = "Bob.BVTC", .node = node.address_text()});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["sender2"], kOtherAddress);
}

class LoanOfferTest : public testing::BuilderFixture {
 protected:
  // The defaults just satisfy the repayment rule: 4 payments of 250 give exactly the 1000 lent.
  // Changing amount, payments or payment alone can therefore trip a check other than the one a new
  // row is meant for.
  struct Loan {
    std::string coin = "bvtc", amount = "1000", borrower = kOtherAddress, collateral = "abc";
    std::string collateral_amount = "5", period = "d";
    int payments = 4;
    std::string payment = "250";
    int grace = 1;
    std::string max_late = "100";
    // Ends up as the offer's timestamp; unlike a swap, a loan does not take it from the clock.
    std::uint32_t start = 1700000000;
  };

  // The payment count and the allowance are plain ints in Loan and are narrowed to 8 bits here.
  // Keep rows within 0 to 255, since 256 would arrive at the builder as 0.
  std::expected<Json, std::string> loan(const Loan& l) {
    return build_loan_offer(state_,
                            LoanOfferForm{.loan_coin = l.coin,
                                          .loan_amount = l.amount,
                                          .borrower = l.borrower,
                                          .collateral = l.collateral,
                                          .collateral_amount = l.collateral_amount,
                                          .payment_period = l.period,
                                          .payment_number = static_cast<std::uint8_t>(l.payments),
                                          .payment_amount = l.payment,
                                          .grace_period = static_cast<std::uint8_t>(l.grace),
                                          .max_late_value = l.max_late,
                                          .start_timestamp = l.start});
  }
};

TEST_F(LoanOfferTest, ChecksInOrder) {
  const std::string max = "18446744073709551615";
  struct Row {
    Loan loan;
    std::string message;  // empty: builds
  };
  // Limits are inclusive: 4 x 250 = 1000 repays the loan but 3 x 300 = 900 does not, an allowance
  // of 4 out of 4 passes but 5 fails, and a late value of 1000 passes but 1001 fails. Two payments
  // of the 64-bit maximum overflow the total, while a single one builds. The period is neither
  // trimmed nor case-folded, unlike the coin.
  const Row rows[] = {
      {{.borrower = ""}, "Borrower must be a valid short or vanity address."},
      {{.borrower = std::string(" ") + kOwnAddress},
       "Borrower cannot be the active lender wallet."},
      {{.coin = ""}, "Transfer asset cannot be empty."},
      {{.coin = "abc_1"}, "Transfer asset must normalize to 3-15 alphanumeric characters."},
      {{.collateral = "ab"},
       "Collateral must be the base coin, a 3-15 character asset, or a "
       "numbered NFT ending in _xxxxx."},
      {{.amount = "x", .collateral_amount = "x"}, "Loan amount must be an unsigned atomic value."},
      {{.collateral_amount = "-5"}, "Collateral amount must be an unsigned atomic value."},
      {{.payment = ""}, "Payment amount must be an unsigned atomic value."},
      {{.max_late = "1e2"}, "Maximum overdue value must be an unsigned atomic value."},
      {{.collateral_amount = "0", .period = "x"},
       "Loan, collateral, and payment amounts must be greater than zero."},
      {{.payment = "0"}, "Loan, collateral, and payment amounts must be greater than zero."},
      {{.max_late = "0"}, ""},
      {{.payments = 0, .grace = 0}, "A loan must require at least one payment."},
      {{.payments = 1, .payment = "1001"}, "A single payment cannot exceed the loan amount."},
      {{.payments = 4, .payment = "250"}, ""},
      {{.payments = 3, .payment = "300"},
       "Scheduled payments must repay at least the loan principal."},
      {{.amount = max, .payments = 2, .payment = max, .max_late = "0"},
       "Loan repayment schedule overflowed."},
      {{.amount = max, .payments = 1, .payment = max, .grace = 1, .max_late = "0"}, ""},
      {{.payments = 4, .grace = 4}, ""},
      {{.payments = 4, .grace = 5}, "Missed-payment allowance cannot exceed the payment count."},
      {{.max_late = "1000"}, ""},
      {{.max_late = "1001"}, "Maximum overdue value cannot exceed the loan amount."},
      {{.period = "D"}, "Payment period must be daily, weekly, or monthly."},
      {{.period = " d"}, "Payment period must be daily, weekly, or monthly."},
      {{.period = "dd"}, "Payment period must be daily, weekly, or monthly."},
      {{.period = "weekly"}, "Payment period must be daily, weekly, or monthly."},
      {{.period = "w"}, ""},
      {{.period = "m", .start = 0}, ""},
  };
  for (const auto& row : rows) {
    auto r = loan(row.loan);
    if (row.message.empty()) {
      ASSERT_TRUE(r) << r.error();
      // The start time is echoed unchanged, even 0, which the last row uses.
      EXPECT_EQ((*r)["timestamp"], row.loan.start);
      EXPECT_EQ((*r)["payment_period"], row.loan.period);
    } else {
      ASSERT_FALSE(r) << row.message;
      EXPECT_EQ(r.error(), row.message);
    }
  }
}

// Collateral may be a coin, an asset or a numbered NFT in one field, so it is padded to 21
// characters, enough for a 15-character name, an underscore and five digits. Every refusal gives
// the same message, whichever part is wrong.
TEST_F(LoanOfferTest, CollateralNormalForms) {
  const std::string refused =
      "Collateral must be the base coin, a 3-15 character asset, or a numbered NFT ending in "
      "_xxxxx.";
  struct Row {
    std::string typed, field;  // empty field: refused
  };
  // Dashes are dropped, so "a-b-c" becomes ABC, and series digits stay as typed: ART_7 and
  // ART_00007 are different fields. Refused are series 0, a sixth digit, a letter after the
  // digits, and a name under three characters or absent.
  const Row rows[] = {
      {" bVtC ", "BVTC" + std::string(17, ' ')},
      {"ABC", "ABC" + std::string(18, ' ')},
      {"a-b-c", "ABC" + std::string(18, ' ')},
      {"ART_7", "ART_7" + std::string(16, ' ')},
      {"art_00007", "ART_00007" + std::string(12, ' ')},
      {"art_0", ""},
      {"art_123456", ""},
      {"ab_7", ""},
      {"art_7a", ""},
      {"_7", ""},
  };
  for (const auto& row : rows) {
    auto r = loan({.collateral = row.typed});
    if (row.field.empty()) {
      ASSERT_FALSE(r) << row.typed;
      EXPECT_EQ(r.error(), refused);
    } else {
      ASSERT_TRUE(r) << row.typed << ": " << r.error();
      EXPECT_EQ((*r)["collateral"], row.field) << row.typed;
    }
  }
}

// Mirrors the swap test for a loan: the lender is the active wallet and signs first, and the
// borrower's place stays an empty string until it is filled in below.
TEST_F(LoanOfferTest, OfferIsSignedByTheLenderOnly) {
  auto r = loan({.coin = " BVTC ", .borrower = "89ABCDEF0123456789ABCDEF0123456789ABCDEF.BVTC"});
  ASSERT_TRUE(r) << r.error();
  const Json& f = *r;
  EXPECT_EQ(keys_of(f), (std::vector<std::string>{
                            "txtype", "timestamp", "loan_coin", "loan_amount", "lender",
                            "collateral", "collateral_amount", "borrower", "payment_period",
                            "payment_number", "payment_amount", "grace_period", "max_late_value",
                            "txfee", "hash", "signature1", "signature2"}));
  EXPECT_EQ(f["txtype"], 7);
  EXPECT_EQ(f["loan_coin"], kBase);
  EXPECT_EQ(f["lender"], kOwnAddress);
  EXPECT_EQ(f["borrower"], kOtherAddress);
  EXPECT_EQ(f["txfee"], 300000000);
  EXPECT_EQ(f["signature2"], "");
  // Each field is read back with the width it has in the record, 8 bits for the payment count and
  // the allowance. As with the swap, the order of the arguments matters, because several
  // neighbours share a type.
  const auto record = core::new_unsigned_loan_contract(
      7, f["timestamp"].get<std::uint32_t>(), f["loan_coin"].get<std::string>(),
      f["loan_amount"].get<std::uint64_t>(), f["lender"].get<std::string>(),
      f["collateral"].get<std::string>(), f["collateral_amount"].get<std::uint64_t>(),
      f["borrower"].get<std::string>(), f["payment_period"].get<std::string>(),
      f["payment_number"].get<std::uint8_t>(), f["payment_amount"].get<std::uint64_t>(),
      f["grace_period"].get<std::uint8_t>(), f["max_late_value"].get<std::uint64_t>(),
      f["txfee"].get<std::uint64_t>());
  Json countersigned = f;
  // The loan signer returns an object whose signature is one member, whereas the swap signer's
  // value is used directly as the signature; hence the extra step.
  countersigned["signature2"] =
      core::sign_unsigned_loan_contract(record, testing::test_node_keys().private_key_hex.view())
          .value()
          .signature;
  expect_signed(countersigned, core::hash_unsigned_loan_contract(record), 7, "signature1");
}

}  // namespace
}  // namespace brevane::app
