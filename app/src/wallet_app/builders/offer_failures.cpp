/*
 * Turns empty optionals into fixed failure sentences and computes a swap's expiry with overflow
 * checks. The expiry sends both of its steps through the same helper, so a product or a sum that
 * is too large gives the same text.
 */
#include "wallet_app/builders/offer_failures.h"

#include <limits>

#include "common/decimal.h"

namespace brevane::app {

std::expected<std::string, std::string> invalid_collateral_error(
    std::optional<std::string> collateral_field) {
  if (!collateral_field) {
    return std::unexpected(std::string(
        "Collateral must be the base coin, a 3-15 character asset, or a numbered NFT ending in "
        "_xxxxx."));
  }
  // The dereferenced parameter is an lvalue, so the move is what avoids copying the string.
  return std::move(*collateral_field);
}

std::expected<std::uint32_t, std::string> swap_expiration_overflow_error(
    std::optional<std::uint32_t> value) {
  if (!value) return std::unexpected(std::string("Swap expiration overflowed."));
  return *value;
}

std::expected<std::uint32_t, std::string> swap_offer_expiration(std::uint32_t now,
                                                                std::uint32_t hours) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  // Widened before multiplying, so the product cannot wrap. 1193046 hours gives 4294965600 seconds
  // and still fits 32 bits; 1193047 gives 4294969200 and fails.
  const std::uint64_t seconds = std::uint64_t{hours} * 3600;
  auto span = swap_expiration_overflow_error(
      seconds <= kMax ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(seconds))
                      : std::nullopt);
  if (!span) return span;
  // Widened again for the sum: a now of 1700000000 plus 24 hours, 86400 seconds, gives 1700086400.
  const std::uint64_t sum = std::uint64_t{*span} + now;
  return swap_expiration_overflow_error(
      sum <= kMax ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(sum)) : std::nullopt);
}

std::expected<std::uint64_t, std::string> invalid_remaining_balance_error(
    std::optional<std::uint64_t> balance) {
  if (!balance) {
    return std::unexpected(std::string("Loan contract returned an invalid remaining balance."));
  }
  return *balance;
}

// Unreadable text gives an empty optional, the form invalid_remaining_balance_error takes.
std::optional<std::uint64_t> read_atomic_balance(std::string_view text) {
  return core::decimal_or_nothing<std::uint64_t>(text, core::Sign::kPlusAllowed);
}

}  // namespace brevane::app
