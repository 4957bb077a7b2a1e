#pragma once
// Kind 5: one signed entry of an advertising campaign, the active wallet as advertiser, as flat
// signed JSON.
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "wallet_app/wallet_state.h"

namespace brevane::app {

// What a marketing transaction takes: the arguments of its commands, in reading order.
struct MarketingForm {
  std::optional<core::SecretString> wallet_key{};
  std::string campaign{};
  std::string ad_type{};
  std::string keyword{};
  std::string displayed{};
  std::uint8_t impression = 0;
  std::uint8_t click = 0;
  std::uint16_t impression_value = 0;
  std::uint16_t click_value = 0;
  std::string txfee{};
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("campaign", campaign);
    f("adType", ad_type);
    f("keyword", keyword);
    f("displayed", displayed);
    f("impression", impression);
    f("click", click);
    f("impressionValue", impression_value);
    f("clickValue", click_value);
    f("txfee", txfee);
  }
};

inline constexpr std::uint64_t kMarketingMinimumFee = 100000000;

// Unlocks the wallet, then checks the campaign id, ad type, keyword (40), display location (100),
// fee and minimum fee; the counts and values are taken as they come. Failures: the unlock's,
// "Campaign id must be an unsigned atomic value.", "Marketing ad type must be banner, social, or
// text.", the "Keyword" and "Display location" field texts, "Marketing fee must be an unsigned
// atomic value.", "Marketing transaction fee is below the minimum required fee of 100000000.",
// "Failed to sign marketing transaction: <cause>".
std::expected<nlohmann::ordered_json, std::string> build_marketing_transaction(
    WalletState& state, const MarketingForm& form);

}  // namespace brevane::app
