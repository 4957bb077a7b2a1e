/*
 * Checks the date arithmetic behind loan repayments: when payment n falls due, how many payments
 * are overdue at a given moment, and what the whole schedule adds up to. Due dates are calendar
 * dates, while the overdue count takes Unix seconds, so unix_time converts between the two.
 * Failures are compared by their full message text.
 */
#include "common/loan_schedule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace brevane::core {
namespace {

using namespace std::chrono;

// Gives the UTC second of a calendar moment. The result has 32 bits, so dates must lie between
// 1970 and early 2106.
std::uint32_t unix_time(year_month_day date, int hour = 0, int minute = 0, int second = 0) {
  return static_cast<std::uint32_t>(sys_days{date}.time_since_epoch().count() * 86400 +
                                    hour * 3600 + minute * 60 + second);
}

struct DueCase {
  year_month_day start;
  std::string period;
  std::uint32_t n;
  year_month_day due;
};

TEST(LoanSchedule, DueDatesCountFromTheStartDate) {
  // A day missing from the target month is cut to its last day, always counted from the start: 31
  // January plus two months is 31 March, not 29 March by way of February. Space around the period
  // is ignored, Unicode spaces included. In the last row 255 months are 21 years and 3 months.
  const DueCase cases[] = {
      {2024y / January / 31, "m", 1, 2024y / February / 29},
      {2024y / January / 31, "m", 2, 2024y / March / 31},
      {2024y / January / 31, "m", 3, 2024y / April / 30},
      {2023y / January / 31, "m", 1, 2023y / February / 28},
      {2024y / February / 29, "m", 12, 2025y / February / 28},
      {2024y / February / 29, "m", 48, 2028y / February / 29},
      {2024y / November / 15, "m", 2, 2025y / January / 15},
      {2024y / January / 1, "w", 3, 2024y / January / 22},
      {2024y / January / 1, "d", 3, 2024y / January / 4},
      {2024y / January / 31, " m ", 0, 2024y / January / 31},
      {2024y / January / 31, "\u00a0d\u2003", 0, 2024y / January / 31},
      {2038y / January / 19, "m", 255, 2059y / April / 19},
  };
  for (const auto& c : cases) {
    const auto due = next_loan_payment_date(c.start, c.period, c.n);
    ASSERT_TRUE(due.has_value()) << c.period << " " << c.n << ": " << due.error();
    EXPECT_EQ(*due, c.due) << c.period << " " << c.n;
  }
}

TEST(LoanSchedule, PeriodAndRangeFailures) {
  // The period must be one lower-case letter once trimmed; blank text is an error and has no
  // default.
  for (const char* period : {"M", "month", "monthly", "", " ", "dd"}) {
    EXPECT_EQ(next_loan_payment_date(2024y / January / 1, period, 1).error(),
              "Loan payment period must be d, w, or m.")
        << period;
  }
  // The largest 32-bit count overflows in each unit, and each unit reports it in its own words.
  const std::uint32_t far = 4294967295u;
  EXPECT_EQ(next_loan_payment_date(2024y / January / 1, "d", far).error(),
            "Daily loan payment date overflowed.");
  EXPECT_EQ(next_loan_payment_date(2024y / January / 1, "w", far).error(),
            "Weekly loan payment date overflowed.");
  EXPECT_EQ(next_loan_payment_date(2024y / January / 1, "m", far).error(),
            "Loan payment date is out of range.");
  // December of the last year that chrono can hold fails even with a count of 0, where no month is
  // added.
  EXPECT_EQ(next_loan_payment_date(32767y / December / 1, "m", 0).error(),
            "Loan payment date is out of range.");
}

TEST(LoanSchedule, OverdueCountStartsAtTheDayAfterEachDueDate) {
  const std::uint32_t start = unix_time(2024y / January / 15, 10);
  struct Case {
    std::uint32_t now;
    std::uint64_t count;
  } cases[] = {
      {unix_time(2024y / February / 15, 23, 59, 59), 0},
      {unix_time(2024y / February / 16), 1},
      {unix_time(2024y / March / 15, 23, 59, 59), 1},
      {unix_time(2024y / March / 16), 2},
      {unix_time(2024y / April / 16), 3},
      {4294967295u, 3},
  };
  for (const auto& c : cases) {
    const auto count = count_overdue_loan_payments(start, "m", 3, c.now);
    ASSERT_TRUE(count.has_value()) << count.error();
    EXPECT_EQ(*count, c.count) << c.now;
  }
}

TEST(LoanSchedule, OverdueCountIgnoresTheTimeOfDayOfTheStart) {
  const std::uint32_t late_start = unix_time(2024y / January / 15, 23, 59, 59);
  // Payment one is due on the 16th, so it is overdue on the 17th although barely a day has passed
  // since the start.
  EXPECT_EQ(count_overdue_loan_payments(late_start, "d", 5, unix_time(2024y / January / 17)), 1u);
  // A monthly loan started on 31 January is overdue from 1 March.
  const std::uint32_t jan31 = unix_time(2024y / January / 31);
  // The due date was cut to 29 February, and late evening on that day is still in time.
  EXPECT_EQ(count_overdue_loan_payments(jan31, "m", 3, unix_time(2024y / February / 29, 23)), 0u);
  EXPECT_EQ(count_overdue_loan_payments(jan31, "m", 3, unix_time(2024y / March / 1)), 1u);
}

TEST(LoanSchedule, OverdueCountWithNoPaymentsOrABadPeriod) {
  // With no payments the answer is 0 before the period is looked at; the next call shows the same
  // bad period failing once there is one payment.
  EXPECT_EQ(count_overdue_loan_payments(0, "monthly", 0, 4294967295u), 0u);
  EXPECT_EQ(count_overdue_loan_payments(0, "monthly", 1, 4294967295u).error(),
            "Loan payment period must be d, w, or m.");
  // A loan starting at the last representable second has its due dates beyond any 32-bit time, so
  // none is overdue and nothing wraps round.
  EXPECT_EQ(count_overdue_loan_payments(4294967295u, "m", 255, 4294967295u), 0u);
  EXPECT_EQ(count_overdue_loan_payments(0, "w", 255, 4294967295u), 255u);
}

TEST(LoanSchedule, ScheduledRepaymentTotal) {
  EXPECT_EQ(scheduled_repayment_total(1000, 255), 255000u);
  // The largest 64-bit amount times 1 still fits; times 2 must give an error instead of a wrapped
  // total.
  EXPECT_EQ(scheduled_repayment_total(18446744073709551615u, 1), 18446744073709551615u);
  EXPECT_EQ(scheduled_repayment_total(18446744073709551615u, 2).error(),
            "Loan repayment schedule overflowed.");
  // An absent value stands for an overflow and becomes the message, while a present one passes
  // through unchanged.
  EXPECT_EQ(loan_schedule_overflow_error(std::nullopt).error(),
            "Loan repayment schedule overflowed.");
  EXPECT_EQ(loan_schedule_overflow_error(7), 7u);
}

}  // namespace
}  // namespace brevane::core
