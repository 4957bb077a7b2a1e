#pragma once
// Fixed failure texts of the swap-offer, loan-offer and loan-payment builders: each maps a
// missing intermediate value to its sentence and passes a present one on.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace brevane::app {

// The collateral field, or "Collateral must be the base coin, a 3-15 character asset, or a
// numbered NFT ending in _xxxxx.".
std::expected<std::string, std::string> invalid_collateral_error(
    std::optional<std::string> collateral_field);

// The value of one overflow-checked step, or "Swap expiration overflowed.".
std::expected<std::uint32_t, std::string> swap_expiration_overflow_error(
    std::optional<std::uint32_t> value);

// The offer's expiry: hours × 3600, then plus `now`, each step in checked 32-bit arithmetic
// through swap_expiration_overflow_error.
std::expected<std::uint32_t, std::string> swap_offer_expiration(std::uint32_t now,
                                                                std::uint32_t hours);

// The balance read, or "Loan contract returned an invalid remaining balance.".
std::expected<std::uint64_t, std::string> invalid_remaining_balance_error(
    std::optional<std::uint64_t> balance);

// Reads the text as it is (not trimmed): one optional '+', then digits, within 64 bits.
std::optional<std::uint64_t> read_atomic_balance(std::string_view text);

}  // namespace brevane::app
