#pragma once
// Whether the active address may claim a loan contract's collateral now, and the row the page
// lists for a contract found eligible.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "views/row_views.h"

namespace brevane::app {

// Eligible with its reason text, or not eligible (nothing), or a failure text when the contract's
// data cannot be read. The borrower may reclaim a fully repaid loan; the lender may claim once
// more payments are overdue than the contract allows and the late amount exceeds its limit.
// `now` is the moment to judge at, Unix seconds narrowed to 32 bits.
std::expected<std::optional<std::string>, std::string> check_collateral_claim(
    const core::LoanContractView& contract, std::string_view address, std::uint32_t now);

// As above, judged at the system clock's current time.
std::expected<std::optional<std::string>, std::string> check_collateral_claim(
    const core::LoanContractView& contract, std::string_view address);

// The row of an eligible contract; `role` is "borrower" when the address is the borrower.
core::ClaimableCollateralView claimable_collateral_rows(core::LoanContractView contract,
                                                        std::string_view address,
                                                        std::string reason);

}  // namespace brevane::app
