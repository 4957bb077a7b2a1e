// The node-backed builders: loan contract lookups, loan payments, collateral claims and token
// issues, against the loopback test node with canned replies for request codes 33, 35 and 37.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <map>
#include <thread>

#include "blocks/collateral.h"
#include "blocks/issue_token.h"
#include "blocks/loan_payment.h"
#include "builder_fixture.h"
#include "wallet_app/builders/collateral_claim_builder.h"
#include "wallet_app/builders/issue_token_builder.h"
#include "wallet_app/builders/loan_lookups.h"
#include "wallet_app/builders/loan_payment_builder.h"

namespace brevane::app {
namespace {

using testing::bytes_of;
using testing::Json;
using testing::keys_of;
using testing::kFixedNow;
using testing::kOtherAddress;
using testing::kOwnAddress;
using testing::NodeScript;
using testing::TestNode;
using Fields = std::map<std::string, std::string>;

// A third party, distinct from the wallet's own address and the default lender. The tests use it
// where a reply must name somebody else, or as the wallet that becomes active partway through a
// call.
constexpr const char* kThirdAddress = "fedcba9876543210fedcba9876543210fedcba98.bvtc";
// Decodes to 32 bytes of 0xaa, which is the request payload the tests look for. A letter is used
// because an upper-case spelling then differs as text and still decodes to the same bytes.
const std::string kContractHash(64, 'a');

// The eighteen fields of one contract in the node's order; `changes` replaces values, and a
// value of "-" drops the field.
std::string contract_lines(const Fields& changes = {}) {
  // An array rather than a map, so that the lines come out in this order. The values form one
  // consistent loan: four daily payments of 250 make the 1000 lent, and a start ten days before
  // the fixed clock puts all four due dates in the past. By default the test wallet is the
  // borrower.
  const std::pair<std::string, std::string> defaults[] = {
      {"contract", kContractHash},
      {"status", "active"},
      {"start_timestamp", std::to_string(kFixedNow - 10 * 86400)},
      {"lender", kOtherAddress},
      {"borrower", kOwnAddress},
      {"coin_loaned", "BVTC"},
      {"loaned_count_atomic", "1000"},
      {"collateral", "ABC"},
      {"collateral_count_atomic", "5"},
      {"payment_type", "d"},
      {"number_of_payments", "4"},
      {"payment_value_atomic", "250"},
      {"max_late_payments", "1"},
      {"max_late_value_atomic", "100"},
      {"total_value_paid_atomic", "0"},
      {"pending_value_atomic", "0"},
      {"remaining_balance_atomic", "1000"},
      {"remaining_after_pending_atomic", "1000"},
  };
  std::string out;
  for (const auto& [key, value] : defaults) {
    // A key in `changes` that matches no default is ignored without notice, so a misspelt field
    // name leaves the contract as it was. An empty value is not a drop: it yields "status=" with
    // nothing after it.
    const auto changed = changes.find(key);
    const std::string& v = changed == changes.end() ? value : changed->second;
    if (v != "-") out += key + "=" + v + "\n";
  }
  return out;
}

NodeScript reply_of(std::string_view text) {
  return NodeScript{.payload = bytes_of(text)};
}

// A token details reply: the creator's address at byte 47, the cap byte at 81.
core::Bytes token_reply(std::string_view creator_address, std::uint8_t cap) {
  // Byte 81 is the last one, so 82 is the shortest reply that holds the cap. The address takes 22
  // bytes, 20 decoded from the 40 hex digits plus '.' and 2, and fills bytes 47 to 68. The bytes
  // outside those two fields keep the filler value.
  core::Bytes reply(82, 0x41);
  auto creator = core::hex_decode(creator_address.substr(0, 40)).value();
  creator.push_back('.');
  creator.push_back(2);
  std::copy(creator.begin(), creator.end(), reply.begin() + 47);
  reply[81] = cap;
  return reply;
}

class LoanLookupTest : public testing::BuilderFixture {};

// Contracts are sorted by falling start time, and equal times keep the order of the reply. Starts
// of 100, 300, 100 and 200 for a, b, c and d give "bdac": a stays ahead of c because it was sent
// first.
TEST_F(LoanLookupTest, ListIsNewestFirstAndStable) {
  // Builds one entry of a list reply, a "contract_<name>:" heading followed by the field lines.
  // Short names stand in for hashes so that the resulting order can be read as a string.
  auto block = [](std::string name, std::uint64_t start) {
    return "contract_" + name + ":\n" +
           contract_lines({{"contract", name}, {"start_timestamp", std::to_string(start)}});
  };
  TestNode node;
  // The scripts answer the three fetches below in the order pushed. The stray "\r\n" between two
  // entries checks that a blank line inside the list does no harm, and the second reply checks
  // that whitespace alone means an empty list, not an error.
  node.push_script(
      reply_of(block("a", 100) + block("b", 300) + "\r\n" + block("c", 100) + block("d", 200)));
  node.push_script(reply_of(" \n"));
  node.push_script(reply_of("  error: no loans\n"));

  auto list = fetch_loan_contracts(state_, node.address_text());
  ASSERT_TRUE(list) << list.error();
  std::string order;
  for (const auto& c : *list) order += c.contract;
  EXPECT_EQ(order, "bdac");
  auto empty = fetch_loan_contracts(state_, node.address_text());
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty->empty());
  // The node's own error line becomes the error text, with the surrounding spaces and newline
  // trimmed off.
  EXPECT_EQ(fetch_loan_contracts(state_, node.address_text()).error(), "error: no loans");

  ASSERT_TRUE(node.wait_for_connections(3));
  const auto frame = node.connections()[0].frame;
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->code, 37);
  // The list request carries the active wallet's address in binary form: 20 bytes from the hex
  // part, then '.' and 2. token_reply lays out the creator's address the same way.
  auto address = core::hex_decode(std::string(kOwnAddress).substr(0, 40)).value();
  address.push_back('.');
  address.push_back(2);
  EXPECT_EQ(frame->payload, address);
}

TEST_F(LoanLookupTest, SingleReplyReading) {
  // Status and lender are left out here so that each row can append its own spelling of them; the
  // remaining sixteen fields stay valid.
  const std::string lines = contract_lines({{"status", "-"}, {"lender", "-"}});
  struct Row {
    std::string reply;
    std::string failure;  // empty: reads, with status "open" and lender kThirdAddress
  };
  // The good rows show that spaces, tabs and CRLF around keys and values are trimmed, that the
  // last of two equal keys wins (closed, then open), and that a line without '=' or with an
  // unknown key is skipped. In the bad rows, UTF-8 is checked before the error prefix, and that
  // prefix is matched in lower case: "Error:" is read as an ordinary line without '=', so the
  // first complaint is the missing contract field.
  const Row rows[] = {
      {lines + "status=open\nlender=" + kThirdAddress, ""},
      {"\r\n" + lines + "status = open \r\n  lender\t=  " + kThirdAddress + "\r\n", ""},
      {lines + "status=closed\nstatus=open\nlender=" + kThirdAddress + "\nno equals sign\n", ""},
      {lines + "status=open\nlender=" + kThirdAddress + "\nnote=a=b\n", ""},
      {"\n  error: unknown contract \r\n", "error: unknown contract"},
      {"Error: unknown contract", "Loan contract response is missing contract."},
      {"error: \xff", "Loan contract response was not valid UTF-8."},
      {lines + "status=open\n", "Loan contract response is missing lender."},
      {contract_lines({{"number_of_payments", "four"}}),
       "Loan contract response has invalid number_of_payments."},
  };
  for (const auto& row : rows) {
    // Decodes the bytes directly, with no connection made; the second argument is just a node
    // name.
    auto r = decode_loan_contract(bytes_of(row.reply), "node.example:9000");
    if (!row.failure.empty()) {
      ASSERT_FALSE(r) << row.failure;
      EXPECT_EQ(r.error(), row.failure);
      continue;
    }
    ASSERT_TRUE(r) << row.reply << ": " << r.error();
    EXPECT_EQ(r->status, "open");
    EXPECT_EQ(r->lender, kThirdAddress);
    EXPECT_EQ(r->payment_number, 4);
  }
}

TEST_F(LoanLookupTest, SingleContractThroughTheNode) {
  TestNode node(reply_of(contract_lines()));
  auto r = fetch_loan_contract(state_, node.address_text(), kContractHash);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->borrower, kOwnAddress);
  ASSERT_TRUE(node.wait_for_connections(1));
  const auto frame = node.connections()[0].frame;
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->code, 33);
  EXPECT_EQ(frame->payload, core::Bytes(32, 0xaa));

  // "abcd" is valid hex but gives two bytes, while "zz" is not hex at all, so the two fail with
  // different messages. For the second, the test compares the prefix and leaves the decoder's own
  // wording open.
  EXPECT_EQ(fetch_loan_contract(state_, node.address_text(), "abcd").error(),
            "Loan contract lookup failed: Contract hash must decode to 32 bytes");
  EXPECT_TRUE(fetch_loan_contract(state_, node.address_text(), "zz")
                  .error()
                  .starts_with("Loan contract lookup failed: Invalid contract hash: "));
  // With no wallet loaded, a single lookup with an empty node address still reports the address.
  // The list fetch reports the wallet, since its request is made from the wallet's address.
  ASSERT_TRUE(clear_active_wallet(state_));
  EXPECT_EQ(fetch_loan_contract(state_, "", kContractHash).error(),
            "Broadcast node cannot be empty.");
  EXPECT_EQ(fetch_loan_contracts(state_, node.address_text()).error(), "No wallet is loaded.");
}

TEST_F(LoanLookupTest, WalletChangeWhileQueuedCancelsTheLookup) {
  // The delay keeps the first lookup busy while the second queues and the wallet changes. It has
  // to outlast the polling and the 50 ms pause below; otherwise the second lookup could reach the
  // node before the change.
  TestNode node(NodeScript{.payload = bytes_of(contract_lines()),
                           .reply_delay = std::chrono::milliseconds(1500)});
  // The first lookup holds the wire; the second waits in the queue until the wallet changes.
  std::thread first([&] { (void)fetch_loan_contract(state_, node.address_text(), kContractHash); });
  while (node.connection_count() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // A default-constructed expected holds a value, here an empty list. The failure asserted at the
  // end can therefore come only from the thread's assignment.
  std::expected<std::vector<core::LoanContractView>, std::string> second;
  // Read after the first lookup has connected and before the second thread starts, so a later
  // change in the counter shows that the second lookup has taken its place in the queue.
  const auto ticket = state_.rpc_sequence.load();
  std::thread waiting([&] { second = fetch_loan_contracts(state_, node.address_text()); });
  while (state_.rpc_sequence.load() == ticket) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  activate(kThirdAddress);
  // Both threads hold references to locals of this test, so they must be joined before `second` is
  // read and before an assertion can leave the function.
  waiting.join();
  first.join();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), kRpcCancelled);
}

class LoanPaymentTest : public testing::BuilderFixture {
 protected:
  std::expected<Json, std::string> pay(const TestNode& node, std::string amount,
                                       std::string hash = kContractHash) {
    return build_loan_payment_transaction(state_,
                                          LoanPaymentForm{.broadcast_node = node.address_text(),
                                                          .contract_hash = hash,
                                                          .payback_amount = amount});
  }
};

// The tip is the amount divided by 100, rounded up: 100 gives 1 and 101 gives 2. The largest
// amount guards against overflow, since adding 99 before dividing would wrap round to 98 and give
// 0.
TEST_F(LoanPaymentTest, TipIsOnePercentRoundedUp) {
  const std::pair<std::uint64_t, std::uint64_t> rows[] = {
      {1, 1},
      {99, 1},
      {100, 1},
      {101, 2},
      {150, 2},
      {200, 2},
      {std::numeric_limits<std::uint64_t>::max(), 184467440737095517},
  };
  for (const auto& [amount, tip] : rows) EXPECT_EQ(loan_payment_tip(amount), tip) << amount;
}

TEST_F(LoanPaymentTest, ChecksInOrder) {
  const std::string max = "18446744073709551615";
  struct Row {
    Fields contract;
    std::string amount;
    std::string message;  // empty: builds
    std::uint64_t tip = 0;
  };
  // Rows with several faults fix the order: borrower, then status, then amount. Status is compared
  // exactly, so "Inactive" and an empty status both pass. " +101 " shows that outer spaces and a
  // plus sign are accepted. A payment equal to the remaining 1000 builds although its tip is 10,
  // so the tip is not counted against the balance. The last row pays the 64-bit maximum, where
  // amount plus tip would no longer fit in 64 bits.
  const Row rows[] = {
      {{{"borrower", kOtherAddress}, {"status", "inactive"}},
       "0",
       "Only the borrower can make a payment on this loan."},
      {{{"borrower", "0123456789ABCDEF0123456789ABCDEF01234567.bvtc"}},
       "5",
       "Only the borrower can make a payment on this loan."},
      {{{"status", "inactive"}}, "0", "This loan is no longer active."},
      {{{"status", "Inactive"}}, "5", "", 1},
      {{{"status", ""}}, " +101 ", "", 2},
      {{}, "0", "Loan payment must be greater than zero."},
      {{}, "-1", "Loan payment must be an unsigned atomic value."},
      {{}, "1.5", "Loan payment must be an unsigned atomic value."},
      {{}, "", "Loan payment must be an unsigned atomic value."},
      {{}, "18446744073709551616", "Loan payment must be an unsigned atomic value."},
      {{}, "1000", "", 10},
      {{}, "1001", "Payment exceeds the remaining balance after pending payments."},
      {{{"remaining_balance_atomic", max}, {"remaining_after_pending_atomic", max}},
       max,
       "",
       184467440737095517},
  };
  TestNode node;
  for (const auto& row : rows) {
    // One node serves the whole table, so its reply has to be replaced before each payment looks
    // the contract up.
    node.set_default_script(reply_of(contract_lines(row.contract)));
    auto r = pay(node, row.amount);
    if (!row.message.empty()) {
      ASSERT_FALSE(r) << row.message;
      EXPECT_EQ(r.error(), row.message);
      continue;
    }
    ASSERT_TRUE(r) << row.amount << ": " << r.error();
    EXPECT_EQ((*r)["tip"], row.tip) << row.amount;
    EXPECT_EQ((*r)["txfee"], 1000000);
  }
}

TEST_F(LoanPaymentTest, UnlockAndLookupComeBeforeTheAmount) {
  // The amount is not a number and the node cannot be reached, yet the lookup error is the one
  // reported: the amount is not judged until the contract has been fetched.
  EXPECT_TRUE(
      build_loan_payment_transaction(state_, LoanPaymentForm{.broadcast_node = "127.0.0.1:1",
                                                             .contract_hash = kContractHash,
                                                             .payback_amount = "not a number"})
          .error()
          .starts_with("Loan contract lookup failed: "));
  // From here signing needs a key. The form is empty, so the key error also shows that this check
  // precedes those on the node address and the contract hash.
  use_settings(true);
  EXPECT_EQ(build_loan_payment_transaction(state_, LoanPaymentForm{}).error(),
            "Wallet encryption key is required before signing.");
}

TEST_F(LoanPaymentTest, PaymentIsSignedFlatJsonWithALowerCaseContractHash) {
  TestNode node(reply_of(contract_lines()));
  const std::string upper = "  " + std::string(64, 'A') + "\t";
  auto r = pay(node, "250", upper);
  ASSERT_TRUE(r) << r.error();
  const Json& f = *r;
  // Comparing vectors checks the order of the keys as well as their names, so moving a field in
  // the builder fails here.
  EXPECT_EQ(keys_of(f),
            (std::vector<std::string>{"txtype", "timestamp", "payback_amount", "contract_hash",
                                      "address", "tip", "txfee", "hash", "signature"}));
  EXPECT_EQ(f["txtype"], 8);
  EXPECT_EQ(f["timestamp"], kFixedNow);
  EXPECT_EQ(f["contract_hash"], kContractHash);
  EXPECT_EQ(f["address"], kOwnAddress);
  // One percent of 250 is 2.5, rounded up to 3.
  EXPECT_EQ(f["tip"], 3);
  // Rebuilds the unsigned record from the JSON fields alone and hashes it again. The hash in the
  // JSON must match, which ties the fields a reader sees to the ones that were signed.
  const auto rebuilt = core::new_unsigned_contract_payment(
      8, f["timestamp"].get<std::uint32_t>(), f["payback_amount"].get<std::uint64_t>(),
      f["contract_hash"].get<std::string>(), f["address"].get<std::string>(),
      f["tip"].get<std::uint64_t>(), f["txfee"].get<std::uint64_t>());
  expect_signed(f, core::hash_unsigned_contract_payment(rebuilt), 8);

  // The case typed does not change the transaction.
  auto lower = pay(node, "250", kContractHash);
  ASSERT_TRUE(lower) << lower.error();
  // The hashes can be equal because the clock is fixed; with a running clock the timestamps could
  // differ and change the hash.
  EXPECT_EQ((*lower)["hash"], f["hash"]);
  ASSERT_TRUE(node.wait_for_connections(2));
  // The first request came from the upper-case, padded hash, so this shows that trimming and
  // decoding happen before the request is sent.
  EXPECT_EQ(node.connections()[0].frame->payload, core::Bytes(32, 0xaa));
}

class CollateralClaimTest : public testing::BuilderFixture {};

// A borrower may claim once the remaining balance is zero. A lender may claim when both limits are
// exceeded: more late payments than allowed and more late value than allowed. Anyone else is
// refused, and so is every party to a loan whose status is exactly "inactive".
TEST_F(CollateralClaimTest, EligibilityDecides) {
  const std::string not_eligible = "This loan is not currently eligible for a collateral claim.";
  const Fields lender = {{"lender", kOwnAddress}, {"borrower", kOtherAddress}};
  // Map insertion leaves existing keys alone, so a row that named lender or borrower itself would
  // keep its own value.
  auto lender_with = [&](Fields more) {
    more.insert(lender.begin(), lender.end());
    return more;
  };
  struct Row {
    Fields contract;
    std::string message;  // empty: builds
  };
  // Both lender limits are strict. With 900 paid, the late amount is 100, equal to the limit, and
  // the claim is refused; with 899 it is 101 and the claim builds. Four late payments against a
  // limit of four are refused although 1000 is late. In the last row the wallet is both lender and
  // borrower: the lender rule would allow the claim, so the refusal shows that the borrower rule
  // decides first.
  const Row rows[] = {
      {{{"borrower", kThirdAddress}}, not_eligible},
      {{{"status", "inactive"}, {"remaining_balance_atomic", "0"}}, not_eligible},
      {{{"status", "INACTIVE"}, {"remaining_balance_atomic", "0"}}, ""},
      {{{"remaining_balance_atomic", "0"}}, ""},
      {{{"remaining_balance_atomic", "1"}}, not_eligible},
      // Four daily payments all overdue; 1000 due, so the late amount is 1000 - paid.
      {lender_with({{"total_value_paid_atomic", "900"}}), not_eligible},
      {lender_with({{"total_value_paid_atomic", "899"}}), ""},
      {lender_with({{"max_late_payments", "4"}}), not_eligible},
      {lender_with({{"payment_type", "x"}}),
       "Loan contract response has an invalid payment period."},
      {{{"lender", kOwnAddress}, {"remaining_balance_atomic", "1"}}, not_eligible},
  };
  TestNode node;
  for (const auto& row : rows) {
    node.set_default_script(reply_of(contract_lines(row.contract)));
    auto r = build_collateral_claim_transaction(
        state_,
        CollateralClaimForm{.broadcast_node = node.address_text(), .contract_hash = kContractHash});
    if (row.message.empty()) {
      ASSERT_TRUE(r) << r.error();
    } else {
      ASSERT_FALSE(r) << row.message;
      EXPECT_EQ(r.error(), row.message);
    }
  }
}

TEST_F(CollateralClaimTest, ClaimIsSignedFlatJson) {
  // The wallet is the borrower by default, so a zero balance is enough to make the claim eligible.
  TestNode node(reply_of(contract_lines({{"remaining_balance_atomic", "0"}})));
  auto r = build_collateral_claim_transaction(
      state_, CollateralClaimForm{.broadcast_node = node.address_text(),
                                  .contract_hash = " " + std::string(64, 'A') + " "});
  ASSERT_TRUE(r) << r.error();
  const Json& f = *r;
  EXPECT_EQ(keys_of(f), (std::vector<std::string>{"txtype", "timestamp", "contract_hash", "address",
                                                  "txfee", "hash", "signature"}));
  EXPECT_EQ(f["txtype"], 9);
  EXPECT_EQ(f["timestamp"], kFixedNow);
  EXPECT_EQ(f["contract_hash"], kContractHash);
  EXPECT_EQ(f["address"], kOwnAddress);
  EXPECT_EQ(f["txfee"], 300000000);
  const auto rebuilt = core::new_unsigned_collateral_claim(
      9, f["timestamp"].get<std::uint32_t>(), f["contract_hash"].get<std::string>(),
      f["address"].get<std::string>(), f["txfee"].get<std::uint64_t>());
  expect_signed(f, core::hash_unsigned_collateral_claim(rebuilt), 9);

  // The form is empty, so this error also shows that the wallet is checked before the node address
  // and the contract hash.
  ASSERT_TRUE(clear_active_wallet(state_));
  EXPECT_EQ(build_collateral_claim_transaction(state_, CollateralClaimForm{}).error(),
            "No wallet is loaded.");
}

class IssueTokenTest : public testing::BuilderFixture {
 protected:
  std::expected<Json, std::string> issue(const TestNode& node, std::string ticker,
                                         std::string number, std::string fee,
                                         std::optional<std::string> key = std::nullopt) {
    // The number and fee go in as typed text, so parsing is left to the builder. Without a key
    // argument the form is filled from an empty optional, which suffices as long as the settings
    // do not demand a key.
    return build_issue_token_transaction(state_,
                                         IssueTokenForm{.wallet_key = testing::secret_key(key),
                                                        .broadcast_node = node.address_text(),
                                                        .ticker = ticker,
                                                        .number = number,
                                                        .txfee = fee});
  }
};

TEST_F(IssueTokenTest, NodeDecidesBeforeTheWalletKey) {
  // Makes the wallet need a key, so that a missing or wrong one could fail the build in each row.
  use_settings(true);
  struct Row {
    std::string creator;
    std::uint8_t cap;
    std::optional<std::string> key;
    std::string message;
  };
  // The creator is checked before the cap, as the row with a foreign creator and a cap of 1 shows,
  // and both come before the key. Number and fee are "x" throughout and are never the error
  // reported, so they are parsed after the key has been accepted.
  const Row rows[] = {
      {kOwnAddress, 1, std::string("wrong"),
       "This token has a hard cap and cannot issue more tokens."},
      {kOwnAddress, 1, std::nullopt, "This token has a hard cap and cannot issue more tokens."},
      {kOtherAddress, 0, std::nullopt, "Only the original token creator can issue more tokens."},
      {kOtherAddress, 1, std::string("wrong"),
       "Only the original token creator can issue more tokens."},
      {kOwnAddress, 0, std::string("wrong"), "Wallet encryption key did not decrypt this wallet."},
  };
  TestNode node;
  for (const auto& row : rows) {
    node.set_default_script(NodeScript{.payload = token_reply(row.creator, row.cap)});
    auto r = issue(node, "abc", "x", "x", row.key);
    ASSERT_FALSE(r) << row.message;
    EXPECT_EQ(r.error(), row.message);
  }
  // No node address and no key are given, yet the ticker is what gets reported, so it is checked
  // before either of them.
  EXPECT_EQ(build_issue_token_transaction(
                state_, IssueTokenForm{.ticker = "a-b", .number = "1", .txfee = "1"})
                .error(),
            "Token ticker must normalize to 3-15 alphanumeric characters.");
}

TEST_F(IssueTokenTest, AmountAndFee) {
  struct Row {
    std::string number, fee, message;  // empty message: builds
  };
  // The amount is settled before the fee: "0" with the fee "x" reports the zero amount. The 64-bit
  // maximum is accepted and one more is refused as unparsable. For the fee, 9999999999 is one
  // short of the minimum, and exponent notation such as "1e10" is not a number here.
  const Row rows[] = {
      {" +5 ", " +10000000000 ", ""},
      {"18446744073709551615", "10000000000", ""},
      {"5", "9999999999", "Issue token fee is below the minimum required fee of 10000000000."},
      {"0", "x", "Issue token amount must be greater than zero."},
      {"x", "x", "Issue token amount must be an unsigned atomic value."},
      {"-1", "10000000000", "Issue token amount must be an unsigned atomic value."},
      {"1.5", "10000000000", "Issue token amount must be an unsigned atomic value."},
      {"", "10000000000", "Issue token amount must be an unsigned atomic value."},
      {"18446744073709551616", "10000000000",
       "Issue token amount must be an unsigned atomic value."},
      {"5", "", "Issue token fee must be an unsigned atomic value."},
      {"5", "1e10", "Issue token fee must be an unsigned atomic value."},
  };
  TestNode node(NodeScript{.payload = token_reply(kOwnAddress, 0)});
  for (const auto& row : rows) {
    auto r = issue(node, "abc", row.number, row.fee);
    if (row.message.empty()) {
      ASSERT_TRUE(r) << row.number << ": " << r.error();
    } else {
      ASSERT_FALSE(r) << row.message;
      EXPECT_EQ(r.error(), row.message);
    }
  }
}

TEST_F(IssueTokenTest, IssueIsSignedFlatJson) {
  TestNode node(NodeScript{.payload = token_reply(kOwnAddress, 0)});
  // Three spellings of one ticker must give the same record: outer whitespace is trimmed, letters
  // are raised to upper case and the result is padded with trailing spaces.
  for (const char* typed : {"ABC", "abc", "  Abc\t"}) {
    auto r = issue(node, typed, "7", "10000000000");
    ASSERT_TRUE(r) << typed << ": " << r.error();
    const Json& f = *r;
    EXPECT_EQ(keys_of(f), (std::vector<std::string>{"txtype", "timestamp", "creator", "ticker",
                                                    "number", "txfee", "hash", "signature"}));
    EXPECT_EQ(f["txtype"], 11);
    EXPECT_EQ(f["timestamp"], kFixedNow);
    EXPECT_EQ(f["creator"], kOwnAddress);
    EXPECT_EQ(f["ticker"], "ABC            ");
    // The typed amount and fee, in atomic units, never the builder's own numbers read back.
    EXPECT_EQ(f["number"], 7u);
    EXPECT_EQ(f["txfee"], 10000000000u);
    // Built from literals, unlike the records in the payment and claim tests, so a builder that
    // signed and displayed the same wrong number would still fail.
    const auto typed_record = core::new_unsigned_issue_token(11, kFixedNow, kOwnAddress,
                                                             "ABC            ", 7, 10000000000);
    expect_signed(f, core::hash_unsigned_issue_token(typed_record), 11);
  }
  ASSERT_TRUE(node.wait_for_connections(3));
  // The third request came from "  Abc\t", so its payload shows that the ticker is normalized and
  // padded before it is sent to the node.
  EXPECT_EQ(node.connections()[2].frame->code, 35);
  EXPECT_EQ(node.connections()[2].frame->payload, bytes_of("ABC            "));
}

TEST_F(IssueTokenTest, SignerIsJudgedAgainAfterTheLookup) {
  // The reply is held back long enough for the wallet to change while the request is pending. The
  // creator in it is the wallet that was active at the start, so a check against that earlier
  // wallet would pass.
  TestNode node(NodeScript{.payload = token_reply(kOwnAddress, 0),
                           .reply_delay = std::chrono::milliseconds(500)});
  std::expected<Json, std::string> r;
  std::thread build([&] { r = issue(node, "abc", "7", "10000000000"); });
  // Once the request is on the wire another wallet becomes active before the reply comes.
  while (node.connection_count() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  activate(kThirdAddress);
  build.join();
  ASSERT_FALSE(r);
  // The request was already sent, so the build runs on to the creator check and is judged there
  // against the new wallet. A lookup still waiting in the queue is cancelled instead, as the loan
  // lookup test shows.
  EXPECT_EQ(r.error(), "Only the original token creator can issue more tokens.");
}

}  // namespace
}  // namespace brevane::app
