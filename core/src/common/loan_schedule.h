#pragma once
// Calendar dates and counts of a loan's payment schedule. Pure functions; the moment to judge at
// is always passed in, the clock is never read.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace brevane::core {

// Due date of payment n from the start date: period "d" (n days), "w" (7n days) or "m" (n calendar
// months, the day lowered to the last day of a shorter month), after trimming Unicode white
// space. Always counted from the start date, never from the previous due date. Fails with
// "Loan payment period must be d, w, or m.", "Daily loan payment date overflowed.",
// "Weekly loan payment date overflowed." or "Loan payment date is out of range.".
std::expected<std::chrono::year_month_day, std::string> next_loan_payment_date(
    std::chrono::year_month_day start, std::string_view period, std::uint32_t n);

// Number of payments overdue at `now`: payment i is overdue from 00:00:00 UTC of the day after
// its due date. Zero payments give 0 without looking at the period. Fails with
// "Invalid loan start timestamp.", "Loan overdue timestamp overflowed." or a failure of
// next_loan_payment_date unchanged.
std::expected<std::uint64_t, std::string> count_overdue_loan_payments(std::uint32_t start_time,
                                                                      std::string_view period,
                                                                      std::uint8_t payment_number,
                                                                      std::uint32_t now);

// The scheduled repayment total from the caller's checked product payment_amount ×
// payment_number: the product, or "Loan repayment schedule overflowed." when it did not fit.
std::expected<std::uint64_t, std::string> loan_schedule_overflow_error(
    std::optional<std::uint64_t> checked_product);

// payment_amount × payment_number through loan_schedule_overflow_error.
std::expected<std::uint64_t, std::string> scheduled_repayment_total(std::uint64_t payment_amount,
                                                                    std::uint8_t payment_number);

}  // namespace brevane::core
