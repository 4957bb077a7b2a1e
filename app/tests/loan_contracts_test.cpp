/*
 * Feeds hand-written node replies to decode_loan_contracts and checks the decoded contracts, or
 * the exact refusal text. Replies are built from block(), which gives one complete contract, and
 * payments(), which gives a run of payment lines; a test then appends the lines it wants to vary.
 * Two tests cover accepted input, one covers refusals, and the last calls the field accessors
 * directly. The refusal texts are compared whole, so rewording a message in the decoder means
 * changing it here too.
 */
#include "wallet_app/loan_contracts.h"

#include <gtest/gtest.h>

#include <string>

#include "views/view_writer.h"

namespace brevane::app {
namespace {

// The node the replies come from, as the texts that refuse them name it.
constexpr std::string_view kNode = "node.example:9000";

core::Bytes bytes(std::string_view text) {
  return core::Bytes(text.begin(), text.end());
}

// Every key a contract needs, in the node's spelling.
std::string block(std::string_view contract, std::string_view extra = "") {
  std::string text = "contract_1:\n";
  text += "contract=" + std::string(contract) + "\nstatus=active\nstart_timestamp=1700000000\n";
  text += "lender=L\nborrower=B\ncoin_loaned=BVTC\nloaned_count_atomic=1000\ncollateral=ART_1\n";
  text += "collateral_count_atomic=1\npayment_type=m\nnumber_of_payments=3\n";
  text += "payment_value_atomic=400\nmax_late_payments=1\nmax_late_value_atomic=0\n";
  text += "total_value_paid_atomic=0\npending_value_atomic=0\nremaining_balance_atomic=1200\n";
  text += "remaining_after_pending_atomic=1200\n";
  // Extra lines come after the defaults, and the tests count on the later line winning when a key
  // repeats: block("c1", "number_of_payments=300\n") holds both 3 and 300, and the decoder must
  // answer for 300.
  text += extra;
  return text;
}

// The txid lines of payments 1 to `count`.
std::string payments(int count) {
  std::string text;
  // Numbering starts at 1 and has no gaps, because the decoder stops collecting payments at the
  // first missing number.
  for (int i = 1; i <= count; ++i) text += "payment_" + std::to_string(i) + "_txid=t\n";
  return text;
}

TEST(LoanContractReply, DecodesBlocksInReplyOrder) {
  // The line before the first header belongs to no contract and must be dropped without failing
  // the reply.
  const auto contracts =
      decode_loan_contracts(bytes("ignored=1\n" + block("c1") + block("c2")), kNode);
  ASSERT_TRUE(contracts.has_value()) << contracts.error();
  ASSERT_EQ(contracts->size(), 2u);
  EXPECT_EQ(core::serialize_view((*contracts)[0]),
            R"({"contract":"c1","status":"active","start_timestamp":1700000000,"lender":"L",)"
            R"("borrower":"B","loan_asset":"BVTC","loan_amount":"1000","collateral":"ART_1",)"
            R"("collateral_amount":"1","payment_period":"m","payment_number":3,)"
            R"("payment_amount":"400","grace_period":1,"max_late_value":"0","confirmed_paid":"0",)"
            R"("pending_paid":"0","remaining_balance":"1200","remaining_after_pending":"1200",)"
            R"("payments":[]})");
  EXPECT_EQ((*contracts)[1].contract, "c2");

  // 255 payments fit, and keys the view does not read are passed over whatever their length.
  const auto most = decode_loan_contracts(
      bytes(block("c1", payments(255) + "note=" + std::string(1000, 'n') + "\n")), kNode);
  ASSERT_TRUE(most.has_value()) << most.error();
  EXPECT_EQ((*most)[0].payments.size(), 255u);

  // A reply with no contract header is an empty list and not an error, whether it has no bytes at
  // all or just unrelated lines.
  EXPECT_TRUE(decode_loan_contracts({}, kNode)->empty());
  EXPECT_TRUE(decode_loan_contracts(bytes("a=b\nno header here\n"), kNode)->empty());
}

TEST(LoanContractReply, LinesValuesAndPayments) {
  // Each appended line bends one rule: blanks around key and value are trimmed, a carriage return
  // is dropped, a plus sign and leading zeros vanish ("+0012" becomes "12"), and the value runs
  // from the first equals sign, so "a=b" survives. 255 and 4294967295 are the largest values their
  // fields take.
  std::string text = block("c1",
                           "  loaned_count_atomic  =  +0012  \r\n"
                           "status = a=b\r\n"
                           "number_of_payments=255\n"
                           "start_timestamp=4294967295\n"
                           "payment_1_txid=t1\npayment_1_amount=5\npayment_1_payee=P\n"
                           "payment_1_date=2024-01-01\npayment_2_txid=t2\npayment_4_txid=t4\n"
                           "contract_broken\n"
                           "collateral=GOLD");  // no final line feed
  const auto contracts = decode_loan_contracts(bytes(text), kNode);
  ASSERT_TRUE(contracts.has_value()) << contracts.error();
  ASSERT_EQ(contracts->size(), 1u);
  const auto& loan = (*contracts)[0];
  EXPECT_EQ(loan.loan_amount, "12");
  EXPECT_EQ(loan.status, "a=b");
  EXPECT_EQ(loan.payment_number, 255);
  EXPECT_EQ(loan.start_timestamp, 4294967295u);
  EXPECT_EQ(loan.collateral, "GOLD");  // the line after a broken header stays in the block
  // Payment 4 is absent because payment 3 is missing, which ends the list after two. Payment 2 has
  // a txid alone, so its other fields come out as empty text, and the node's payee key fills the
  // view's payer.
  EXPECT_EQ(core::serialize_view_list(loan.payments),
            R"([{"txid":"t1","amount":"5","payer":"P","date":"2024-01-01"},)"
            R"({"txid":"t2","amount":"","payer":"","date":""}])");
}

TEST(LoanContractReply, Failures) {
  const struct {
    std::string reply;
    // The whole message, compared exactly. One bad contract refuses the whole reply: the first
    // case has two good blocks before the incomplete third.
    std::string error;
  } cases[] = {
      {block("c1") + block("c2") + "contract_3:\n", "Loan contract response is missing contract."},
      {block("c1", "max_late_payments=-1\n"),
       "Loan contract response has invalid max_late_payments."},
      {block("c1", "loaned_count_atomic=18446744073709551616\n"),
       "Loan contract response has invalid loaned_count_atomic."},
      {block("c1", "payment_value_atomic=+\n"),
       "Loan contract response has invalid payment_value_atomic."},
      {"contract_1:\ncontract=c\nstatus=s\nstart_timestamp=1\nlender=L\n",
       "Loan contract response is missing borrower."},
      // A figure past its field's width is refused, never cut to its low bits.
      {block("c1", "number_of_payments=300\n"),
       "Loan contract response refused: node node.example:9000 answered number_of_payments 300, "
       "more than its field holds (255)."},
      {block("c1", "start_timestamp=4294967296\n"),
       "Loan contract response refused: node node.example:9000 answered start_timestamp "
       "4294967296, more than its field holds (4294967295)."},
      // A value longer than its field, and a payment list longer than a contract's count, are
      // refused naming the node; a key the view does not read may be of any length.
      {block("c1", "lender=" + std::string(101, 'L') + "\n"),
       "Loan contract response refused: node node.example:9000 answered lender of 101 bytes, "
       "more than its field holds (100)."},
      {block("c1", "payment_1_txid=t\npayment_1_date=" + std::string(101, 'd') + "\n"),
       "Loan contract response refused: node node.example:9000 answered payment_1_date of 101 "
       "bytes, more than its field holds (100)."},
      {block("c1", payments(256)),
       "Loan contract response refused: node node.example:9000 answered more than 255 payments "
       "of one contract; a contract holds at most 255."},
      {" error: no contracts ", "error: no contracts"},
      {"contract_1:\n\xff\n", "Loan contract response was not valid UTF-8."},
  };
  // The replies are decoded independently, so the order of the cases does not matter.
  for (const auto& c : cases)
    EXPECT_EQ(decode_loan_contracts(bytes(c.reply), kNode).error(), c.error);
}

TEST(LoanContractReply, FieldAccessors) {
  LoanFieldMap fields{{"a", "+0"}, {"b", "x"}};
  EXPECT_EQ(loan_field_u64(fields, "a"), 0u);
  // Both accessors put the key they were asked for into the message, so a caller adds no context
  // of its own.
  EXPECT_EQ(loan_field_u64(fields, "b").error(), "Loan contract response has invalid b.");
  EXPECT_EQ(loan_field_text(fields, "c").error(), "Loan contract response is missing c.");
  EXPECT_EQ(parse_atomic_u64("18446744073709551615"), 18446744073709551615u);
  // The number parser itself takes no blanks; the trimming seen in the reply tests has to happen
  // before a value reaches it. 18446744073709551615 is the largest 64-bit value, and one more is
  // refused above.
  EXPECT_EQ(parse_atomic_u64(" 1"), std::nullopt);
}

}  // namespace
}  // namespace brevane::app
