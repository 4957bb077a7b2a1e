/*
 * Works out loan due dates as whole days and counts how many have passed. Dates and timestamps
 * become day numbers since 1970-01-01, so daily and weekly steps are plain 64-bit addition, while
 * monthly steps count months and then lower the day if needed. The overdue count asks for due
 * dates in turn and stops at the first one still open. No state is kept between calls.
 */
#include "common/loan_schedule.h"

#include <algorithm>

#include "common/utf8.h"

namespace brevane::core {

namespace {

using std::chrono::day;
using std::chrono::days;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::year;
using std::chrono::year_month_day;

constexpr const char* kBadPeriod = "Loan payment period must be d, w, or m.";
constexpr const char* kOutOfRange = "Loan payment date is out of range.";

// The calendar's range is that of std::chrono::year: every day from -32767-01-01 to 32767-12-31.
constexpr std::int64_t kFirstDay =
    sys_days{year::min() / std::chrono::January / 1}.time_since_epoch().count();
constexpr std::int64_t kLastDay =
    sys_days{year::max() / std::chrono::December / 31}.time_since_epoch().count();

std::int64_t day_number(year_month_day date) {
  return static_cast<std::int64_t>(sys_days{date}.time_since_epoch().count());
}

// Checks the range before converting, because std::chrono::year holds only -32767 to 32767 and a
// day number outside it has no valid date.
std::optional<year_month_day> date_of_day_number(std::int64_t number) {
  if (number < kFirstDay || number > kLastDay) return std::nullopt;
  return year_month_day{sys_days{days{number}}};
}

// Rounds toward negative infinity, where C++ division rounds toward zero. Month totals are
// negative for years before 0: -11 / 12 gives 0, lowered here to -1, so the month becomes -11 + 12
// + 1 = 2, February of year -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

bool year_in_range(std::int64_t y) {
  return y >= static_cast<int>(year::min()) && y <= static_cast<int>(year::max());
}

}  // namespace

std::expected<year_month_day, std::string> next_loan_payment_date(year_month_day start,
                                                                  std::string_view period,
                                                                  std::uint32_t n) {
  const std::string_view letter = trim_unicode(period);
  if (letter != "d" && letter != "w" && letter != "m") return std::unexpected(kBadPeriod);
  if (!start.ok()) return std::unexpected(kOutOfRange);

  if (letter == "d" || letter == "w") {
    const std::int64_t step = letter == "d" ? 1 : 7;
    // The step times n is at most 7 × (2^32 - 1), so 64 bits hold the sum and only the calendar's
    // range can fail.
    const auto due = date_of_day_number(day_number(start) + step * static_cast<std::int64_t>(n));
    if (!due) {
      return std::unexpected(letter == "d" ? "Daily loan payment date overflowed."
                                           : "Weekly loan payment date overflowed.");
    }
    return *due;
  }

  // Months counted from January of year 0. From 2024-01-31 with n = 1 the total is 24289, which
  // splits into year 2024 and month 2, whose last day makes the due date 2024-02-29. With n = 2
  // the day is 31 again, as the start's own day is used each time.
  const std::int64_t total = static_cast<std::int64_t>(static_cast<int>(start.year())) * 12 +
                             (static_cast<unsigned>(start.month()) - 1) +
                             static_cast<std::int64_t>(n);
  const std::int64_t target_year = floor_div(total, 12);
  const std::int64_t target_month = total - target_year * 12 + 1;  // 1 to 12
  // The first day of the following month must exist for the target month's last day to be known.
  const std::int64_t next_year = target_month == 12 ? target_year + 1 : target_year;
  const unsigned next_month = target_month == 12 ? 1u : static_cast<unsigned>(target_month + 1);
  // Must come before the years are narrowed to std::chrono::year. A monthly payment in December
  // 32767 is refused too, since its following month lies outside the calendar.
  if (!year_in_range(target_year) || !year_in_range(next_year)) return std::unexpected(kOutOfRange);
  const year_month_day next_first{year{static_cast<int>(next_year)}, month{next_month}, day{1}};
  const year_month_day last{sys_days{next_first} - days{1}};
  const unsigned target_day =
      std::min(static_cast<unsigned>(start.day()), static_cast<unsigned>(last.day()));
  const year_month_day due{year{static_cast<int>(target_year)},
                           month{static_cast<unsigned>(target_month)}, day{target_day}};
  if (!due.ok()) return std::unexpected(kOutOfRange);
  return due;
}

std::expected<std::uint64_t, std::string> count_overdue_loan_payments(std::uint32_t start_time,
                                                                      std::string_view period,
                                                                      std::uint8_t payment_number,
                                                                      std::uint32_t now) {
  // Drops the time of day: 1700000000 becomes day 19675. With period "d", payment 1 is due on day
  // 19676 and counts as overdue from 19677 × 86400 = 1700092800.
  const auto start = date_of_day_number(static_cast<std::int64_t>(start_time / 86400));
  if (!start) return std::unexpected("Invalid loan start timestamp.");

  std::uint64_t count = 0;
  for (std::uint32_t i = 1; i <= payment_number; ++i) {
    const auto due = next_loan_payment_date(*start, period, i);
    if (!due) return std::unexpected(due.error());
    const std::int64_t day_after = day_number(*due) + 1;
    if (day_after > kLastDay) return std::unexpected("Loan overdue timestamp overflowed.");
    const std::int64_t overdue = day_after * 86400;
    // Due dates rise with i, so the first payment not yet overdue ends the count, and a later
    // payment's date error is never reached.
    if (overdue > static_cast<std::int64_t>(now)) break;
    ++count;
  }
  return count;
}

std::expected<std::uint64_t, std::string> loan_schedule_overflow_error(
    std::optional<std::uint64_t> checked_product) {
  if (!checked_product) return std::unexpected("Loan repayment schedule overflowed.");
  return *checked_product;
}

std::expected<std::uint64_t, std::string> scheduled_repayment_total(std::uint64_t payment_amount,
                                                                    std::uint8_t payment_number) {
  std::uint64_t product = 0;
  // The builtin reports an overflow where a plain unsigned product would silently wrap.
  if (__builtin_mul_overflow(payment_amount, static_cast<std::uint64_t>(payment_number),
                             &product)) {
    return loan_schedule_overflow_error(std::nullopt);
  }
  return loan_schedule_overflow_error(product);
}

}  // namespace brevane::core
