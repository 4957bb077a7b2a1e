/*
 * Turns a transaction kind code into signed JSON through the matching builder, and supplies the
 * node replies that some of the builders ask for on the way. try_build() chooses the builder, and
 * build() wraps it so that an error fails the test. For codes 8, 9 and 11 the reply has to be
 * queued on node_ before the builder runs; once the queue is used up, the node goes back to
 * answering "valid". built_codes() lets a test walk through the kinds, so it must stay in step
 * with the switch and the value table in try_build().
 */
#pragma once
// Saved transactions as the wallet's own builders make them (the fixture wallet signs, the
// builders' clock stands at kFixedNow), the unbroadcast folder in the test's temporary folder,
// and a loopback node that confirms every signature.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "unbroadcast_fixture.h"
#include "wallet_app/builders/burn_builder.h"
#include "wallet_app/builders/collateral_claim_builder.h"
#include "wallet_app/builders/create_nft_builder.h"
#include "wallet_app/builders/create_token_builder.h"
#include "wallet_app/builders/data_storage_builder.h"
#include "wallet_app/builders/issue_token_builder.h"
#include "wallet_app/builders/loan_offer_builder.h"
#include "wallet_app/builders/loan_payment_builder.h"
#include "wallet_app/builders/marketing_builder.h"
#include "wallet_app/builders/storage_value_builder.h"
#include "wallet_app/builders/swap_offer_builder.h"
#include "wallet_app/builders/transfer_builder.h"
#include "wallet_app/builders/vanity_builder.h"

namespace brevane::app::testing {

inline const std::string kStorageKeyHash(64, 'c');
// The contract reply below quotes this same hash, so the payment and claim forms and the node's
// answer speak of one contract.
inline const std::string kLoanContractHash(64, 'a');

// A loan contract as the node reports it (code 33): the fixture wallet borrows; with nothing
// left to pay it may claim the collateral, else it may pay.
inline std::string saved_tx_contract_reply(std::uint64_t remaining) {
  // The loan is fixed at 1000, and what is not left counts as paid: 1000 left gives 0 paid, 0 left
  // gives 1000 paid. The argument must not exceed 1000, because the unsigned subtraction would
  // wrap round to a huge number.
  const std::string left = std::to_string(remaining);
  const std::string paid = std::to_string(1000 - remaining);
  return "contract=" + kLoanContractHash +
         "\nstatus=active\nstart_timestamp=" + std::to_string(kFixedNow - 10 * 86400) +
         "\nlender=" + kOtherAddress + "\nborrower=" + kOwnAddress +
         "\ncoin_loaned=BVTC\nloaned_count_atomic=1000\ncollateral=ABC\n"
         "collateral_count_atomic=5\npayment_type=d\nnumber_of_payments=4\n"
         "payment_value_atomic=250\nmax_late_payments=1\nmax_late_value_atomic=100\n"
         "total_value_paid_atomic=" +
         paid + "\npending_value_atomic=0\nremaining_balance_atomic=" + left +
         "\nremaining_after_pending_atomic=" + left + "\n";
}

// A token details reply (code 35) naming the fixture wallet as creator, no hard cap.
inline core::Bytes saved_tx_token_reply() {
  // The reply is 82 bytes long and starts out filled with 0x41; then just the parts that matter
  // are overwritten. The creator is 40 hex digits decoded to 20 bytes, followed by "." and the
  // byte 2. These 22 bytes fill offsets 47 to 68, and the zero in the last byte, offset 81, means
  // no hard cap.
  core::Bytes reply(82, 0x41);
  auto creator = core::hex_decode(std::string(kOwnAddress).substr(0, 40)).value();
  creator.push_back('.');
  creator.push_back(2);
  std::copy(creator.begin(), creator.end(), reply.begin() + 47);
  reply[81] = 0;
  return reply;
}

class SavedTransactionFixture : public UnbroadcastFixture {
 protected:
  // "valid" is the standing answer, so signature checks pass without preparation. A test queues
  // scripts just where another reply is needed or the order matters.
  SavedTransactionFixture() : node_(NodeScript{.payload = bytes_of("valid")}) {}

  // One signed flat JSON per kind code the builders on hand make; fails the test otherwise.
  Json build(int code) {
    // A builder's error is reported with the kind code, and the caller gets a null JSON value. The
    // expectation does not stop the test.
    auto r = try_build(code);
    EXPECT_TRUE(r) << code << ": " << r.error();
    return r ? *r : Json();
  }

  // Answers the builder's own error unchanged. A code with neither a case nor an entry in the
  // value table does not come back as an error but throws.
  std::expected<Json, std::string> try_build(int code) {
    const std::string node = node_.address_text();
    switch (code) {
      case 2:
        return build_transfer_transaction(state_, TransferForm{.receiver = kOtherAddress,
                                                               .coin = "abc",
                                                               .value = "150000000",
                                                               .txfee = "100000000"});
      case 3:
        return build_create_token_transaction(
            state_,
            CreateTokenForm{
                .ticker = "abc", .number = "1000", .allow_more = false, .txfee = "50000000000"});
      case 4:
        return build_create_nft_transaction(
            state_, CreateNftForm{.series = 1,
                                  .nft_name = "art",
                                  .item_ipfs = "QmTpNcvzawGmqZc8cNdzY9opPHyqmAXPWdZnkpnQDoMLHd",
                                  .count = 10,
                                  .txfee = "50000000"});
      case 5:
        return build_marketing_transaction(state_, MarketingForm{.campaign = "9",
                                                                 .ad_type = " Banner ",
                                                                 .keyword = std::string(40, 'k'),
                                                                 .displayed = "front page",
                                                                 .impression = 1,
                                                                 .click = 2,
                                                                 .impression_value = 3,
                                                                 .click_value = 4,
                                                                 .txfee = "100000000"});
      case 6:
        return build_swap_offer(state_, SwapOfferForm{.ticker1 = "abc",
                                                      .value1 = "10",
                                                      .ticker2 = "bvtc",
                                                      .value2 = "20",
                                                      .sender2 = kOtherAddress,
                                                      .tip1 = "0",
                                                      .tip2 = "0",
                                                      .expiration_hours = 24});
      case 7:
        // Four payments of 250 add up to the loan of 1000, and the fixture wallet is the lender.
        // For codes 8 and 9 the roles are reversed: there the contract reply names it as borrower.
        return build_loan_offer(state_, LoanOfferForm{.loan_coin = "bvtc",
                                                      .loan_amount = "1000",
                                                      .borrower = kOtherAddress,
                                                      .collateral = "abc",
                                                      .collateral_amount = "5",
                                                      .payment_period = "d",
                                                      .payment_number = 4,
                                                      .payment_amount = "250",
                                                      .grace_period = 1,
                                                      .max_late_value = "100",
                                                      .start_timestamp = 1700000000});
      case 8:
        // The builder asks for the contract while it runs, so the reply is queued first. With all
        // 1000 still owed, a payment of 150 fits within the balance.
        node_.push_script(NodeScript{.payload = bytes_of(saved_tx_contract_reply(1000))});
        return build_loan_payment_transaction(state_,
                                              LoanPaymentForm{.broadcast_node = node,
                                                              .contract_hash = kLoanContractHash,
                                                              .payback_amount = "150"});
      case 9:
        // The same contract with nothing left to pay, which is what allows the claim.
        node_.push_script(NodeScript{.payload = bytes_of(saved_tx_contract_reply(0))});
        return build_collateral_claim_transaction(
            state_,
            CollateralClaimForm{.broadcast_node = node, .contract_hash = kLoanContractHash});
      case 11:
        // The reply names the fixture wallet as creator and sets no hard cap, so the builder finds
        // nothing against issuing 1000 more.
        node_.push_script(NodeScript{.payload = saved_tx_token_reply()});
        return build_issue_token_transaction(
            state_,
            IssueTokenForm{
                .broadcast_node = node, .ticker = "abc", .number = "1000", .txfee = "10000000000"});
      case 10:
        return build_burn_transaction(state_,
                                      BurnForm{.coin = "abc", .value = "5", .txfee = "10000"});
      case 12:
        return build_vanity_address_transaction(
            state_, VanityAddressForm{.vanity_name = "alice", .txfee = "500000000"});
      case 100:
        return build_storage_key_transaction(state_, DataStorageForm{.txfee = "50000000000"});
      default:
        break;
    }
    // Several numbers sit at the edge of their type: 65535 for u16, 2^64 - 1 for u64, 2^128 - 1
    // for u128, and the lowest values of i8, i64 and i128. They are given as text, which also
    // holds the 128-bit values without loss.
    static const std::map<int, std::pair<std::string, std::string>> kValues{
        {101, {"bool", "true"}},
        {102, {"u8", "7"}},
        {103, {"u16", "65535"}},
        {104, {"u32", "70000"}},
        {105, {"u64", "18446744073709551615"}},
        {106, {"u128", "340282366920938463463374607431768211455"}},
        {107, {"string", "hello"}},
        {108, {"i8", "-128"}},
        {109, {"i16", "-2"}},
        {110, {"i32", "-3"}},
        {111, {"i64", "-9223372036854775808"}},
        {112, {"i128", "-170141183460469231731687303715884105728"}},
    };
    // at() throws std::out_of_range for a code that is not in the table, for example 13 or 99. The
    // names type and value refer to the static table, so they stay valid throughout the call.
    const auto& [type, value] = kValues.at(code);
    return build_storage_value_transaction(state_, DataStorageForm{.value_type = type,
                                                                   .storage_key = kStorageKeyHash,
                                                                   .field_key = "field",
                                                                   .value = value,
                                                                   .txfee = "100000000"});
  }

  // Every kind code the fixture builds.
  static std::vector<int> built_codes() {
    // Eleven codes from 2 to 12 plus thirteen from 100 to 112 make 24. A code added here without a
    // builder case or table entry would make try_build() throw.
    std::vector<int> codes{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (int code = 100; code <= 112; ++code) codes.push_back(code);
    return codes;
  }

  TestNode node_;
};

}  // namespace brevane::app::testing
