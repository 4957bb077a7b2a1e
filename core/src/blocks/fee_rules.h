#pragma once
// Fees that the chain fixes for a kind of transaction, in atomic units.
#include <cstdint>

namespace brevane::core {

// A collateral claim always pays 3 coins, whatever the contract's assets.
inline constexpr std::uint64_t kCollateralClaimFee = 300000000;

}  // namespace brevane::core
