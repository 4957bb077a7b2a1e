#pragma once
// Kind 10: units of a token, or one whole unit of a numbered NFT, destroyed by the active wallet.
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "common/secret.h"
#include "wallet_app/wallet_state.h"

namespace brevane::app {

// What a burn takes: the arguments of its commands, in reading order.
struct BurnForm {
  std::optional<core::SecretString> wallet_key{};
  std::string coin{};
  std::uint32_t nft_series = 0;
  std::string value{};
  std::string txfee{};
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("coin", coin);
    f("nftSeries", nft_series);
    f("value", value);
    f("txfee", txfee);
  }
};

inline constexpr std::uint64_t kBurnMinimumFee = 10000;
// What every burn of a numbered NFT (series other than 0) destroys: one whole unit.
inline constexpr std::uint64_t kNftBurnValue = 100000000;

// Unlocks the wallet, normalises the asset, refuses the base coin, reads amount and fee, stamps
// the time, hashes and signs. The flat JSON is txtype, timestamp (the record's "time"), address,
// coin, nft_series, value, txfee, hash, signature. Failures, in this order: the unlock's,
// "Burn asset must normalize to 3-15 alphanumeric characters.", the network settings' text,
// "Base coin cannot be burned.", "Burn amount must be an unsigned atomic value.",
// "Burn amount must be greater than zero.", "Burn fee must be an unsigned atomic value.",
// "Burn transaction fee is below the minimum required fee of 10000.",
// "Failed to sign burn transaction: <cause>".
std::expected<nlohmann::ordered_json, std::string> build_burn_transaction(WalletState& state,
                                                                          const BurnForm& form);

}  // namespace brevane::app
