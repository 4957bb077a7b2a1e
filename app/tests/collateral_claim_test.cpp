/*
 * Checks who may claim a loan's collateral, when, and with what reason. Each case takes a fresh
 * contract from one sample loan, changes what it is about and asks on behalf of an address at a
 * fixed time, so no case affects another. The answer has three forms: an error for unreadable
 * contract data, an empty success when the address may not claim, and a success with the reason.
 * The last test passes such a reason on to the function that makes the row for display.
 */
#include "wallet_app/collateral_claim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "views/view_writer.h"

namespace brevane::app {
namespace {

using namespace std::chrono;

// Midnight UTC of the date, in seconds since 1970: whole days times 86400.
std::uint32_t at(year_month_day date) {
  return static_cast<std::uint32_t>(sys_days{date}.time_since_epoch().count() * 86400);
}

// The 50 comes from the sample loan: 3 payments of 100 are due, 150 is confirmed, and 100 may be
// late, so 300 - 150 - 100 = 50.
const std::string kLate50 = "Borrower is late by 50 atomic units beyond the allowed threshold.";
const std::string kRepaid = "Loan is fully repaid, so the borrower can reclaim collateral.";

// A monthly loan from 2024-01-15 with three payments of 100; on 2024-04-16 all three are overdue.
core::LoanContractView loan() {
  core::LoanContractView c;
  c.contract = "c1";
  c.status = "active";
  // The loan starts at 10:00, while the cases ask at midnight of the 16th, when the payment due on
  // the 15th is already late.
  c.start_timestamp = at(2024y / January / 15) + 36000;
  c.lender = "L";
  c.borrower = "B";
  c.loan_asset = "BVTC";
  c.loan_amount = "300";
  c.collateral = "ART_1";
  c.collateral_amount = "1";
  c.payment_period = "m";
  c.payment_number = 3;
  c.payment_amount = "100";
  c.grace_period = 2;
  c.max_late_value = "100";
  c.confirmed_paid = "150";
  c.pending_paid = "0";
  c.remaining_balance = "150";
  c.remaining_after_pending = "150";
  return c;
}

TEST(CollateralClaim, Outcomes) {
  const std::uint32_t now = at(2024y / April / 16);
  using Change = void (*)(core::LoanContractView&);
  // With 250 confirmed the borrower is 50 late, within the 100 allowed; with 900 the late sum must
  // not wrap below zero. Two cases with unreadable numbers still succeed, because an outsider, or
  // a lender within the grace count, is answered before those numbers are needed. Weekly payments
  // from January 15 fall on January 22 and 29 and February 5, so three are overdue on February 6.
  const struct {
    const char* name;
    Change change;
    std::string address;
    std::uint32_t now;
    std::optional<std::string> reason;  // nothing: not eligible
  } cases[] = {
      {"lender late beyond the limit", [](core::LoanContractView&) {}, "L", now, kLate50},
      {"pending payments do not count", [](core::LoanContractView& c) { c.pending_paid = "200"; },
       "L", now, kLate50},
      {"250 confirmed", [](core::LoanContractView& c) { c.confirmed_paid = "250"; }, "L", now,
       std::nullopt},
      {"more confirmed than due", [](core::LoanContractView& c) { c.confirmed_paid = "900"; }, "L",
       now, std::nullopt},
      {"two overdue within a grace of 2, totals unread",
       [](core::LoanContractView& c) { c.confirmed_paid = "bad"; }, "L", at(2024y / March / 16),
       std::nullopt},
      {"inactive for the lender", [](core::LoanContractView& c) { c.status = "inactive"; }, "L",
       now, std::nullopt},
      {"inactive even when repaid",
       [](core::LoanContractView& c) {
         // The borrower's balance is cleared too, to show that the status is decisive even when
         // the repaid rule would hold.
         c.status = "inactive";
         c.remaining_balance = "0";
       },
       "B", now, std::nullopt},
      {"Inactive is not inactive", [](core::LoanContractView& c) { c.status = "Inactive"; }, "L",
       now, kLate50},
      {"neither party, numbers unreadable",
       [](core::LoanContractView& c) { c.remaining_balance = "x"; }, "Z", now, std::nullopt},
      {"borrower repaid", [](core::LoanContractView& c) { c.remaining_balance = "0"; }, "B", now,
       kRepaid},
      {"borrower with 1 left", [](core::LoanContractView& c) { c.remaining_balance = "1"; }, "B",
       now, std::nullopt},
      {"address with blanks", [](core::LoanContractView& c) { c.remaining_balance = "+0"; }, "  B ",
       now, kRepaid},
      {"Weekly with a trailing blank",
       [](core::LoanContractView& c) { c.payment_period = "Weekly "; }, "L",
       at(2024y / February / 6), kLate50},
  };
  for (const auto& c : cases) {
    auto contract = loan();
    c.change(contract);
    const auto result = check_collateral_claim(contract, c.address, c.now);
    ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error();
    EXPECT_EQ(*result, c.reason) << c.name;
  }
}

TEST(CollateralClaim, Failures) {
  const std::uint32_t now = at(2024y / April / 16);
  using Change = void (*)(core::LoanContractView&);
  // The last amount is 2 to the power 63. It is readable by itself, but three such payments exceed
  // 64 bits, and the sum must be reported as an overflow instead of wrapping.
  const struct {
    Change change;
    std::string error;
  } cases[] = {
      {[](core::LoanContractView& c) { c.remaining_balance = "x"; },
       "Loan contract response has invalid remaining balance."},
      {[](core::LoanContractView& c) { c.payment_period = "x"; },
       "Loan contract response has an invalid payment period."},
      {[](core::LoanContractView& c) { c.confirmed_paid = "-1"; },
       "Loan contract response has invalid confirmed payment total."},
      {[](core::LoanContractView& c) { c.payment_amount = ""; },
       "Loan contract response has invalid payment amount."},
      {[](core::LoanContractView& c) { c.max_late_value = "1.5"; },
       "Loan contract response has invalid max late value."},
      {[](core::LoanContractView& c) { c.payment_amount = "9223372036854775808"; },
       "Loan delinquency calculation overflowed."},
  };
  for (const auto& c : cases) {
    auto contract = loan();
    c.change(contract);
    EXPECT_EQ(check_collateral_claim(contract, "L", now).error(), c.error);
  }
}

TEST(CollateralClaim, MonthlyFromJanuary31IsOverdueFromMarch1) {
  auto contract = loan();
  contract.start_timestamp = at(2024y / January / 31);
  // With no grace, nothing paid and no late sum allowed, the date alone decides. February has no
  // 31st; the first payment is not overdue one second before March 1 and is overdue at its
  // midnight.
  contract.grace_period = 0;
  contract.confirmed_paid = "0";
  contract.max_late_value = "0";
  EXPECT_EQ(check_collateral_claim(contract, "L", at(2024y / March / 1) - 1), std::nullopt);
  EXPECT_EQ(check_collateral_claim(contract, "L", at(2024y / March / 1)),
            "Borrower is late by 100 atomic units beyond the allowed threshold.");
}

TEST(CollateralClaim, RowForABorrower) {
  auto contract = loan();
  contract.borrower = " B";
  // The two spellings of B match once trimmed, yet the row keeps the contract's own text. The loan
  // still owes 150, so the row function takes the reason as given and does not check it again.
  const auto row = claimable_collateral_rows(contract, "B ", kRepaid);
  EXPECT_EQ(core::serialize_view(row),
            R"({"contract":"c1","role":"borrower","reason":")" + kRepaid +
                R"(","lender":"L","borrower":" B","loan_asset":"BVTC","loan_amount":"300",)"
                R"("collateral":"ART_1","collateral_amount":"1","confirmed_paid":"150",)"
                R"("pending_paid":"0","remaining_balance":"150","remaining_after_pending":"150",)"
                R"("fee":"300000000"})");
  EXPECT_EQ(claimable_collateral_rows(loan(), "L", "r").role, "lender");
}

}  // namespace
}  // namespace brevane::app
