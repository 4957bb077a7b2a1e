/*
 * Checks a campaign entry field by field, then hashes and signs it as the active wallet. Each text
 * field passes through a checker, and the record takes the checker's result rather than the form's
 * text. The first failure ends the build, so nothing is hashed or signed until every check has
 * passed.
 */
#include "wallet_app/builders/marketing_builder.h"

#include "blocks/marketing.h"
#include "wallet_app/builders/builder_common.h"
#include "wallet_app/signing_unlock.h"
#include "wallet_app/validators.h"

namespace brevane::app {

std::expected<nlohmann::ordered_json, std::string> build_marketing_transaction(
    WalletState& state, const MarketingForm& form) {
  auto signer = unlock_active_wallet_for_signing(state, form.wallet_key);
  if (!signer) return std::unexpected(signer.error());

  auto campaign_id = parse_u64_text(form.campaign, "Campaign id");
  if (!campaign_id) return std::unexpected(campaign_id.error());
  auto ad = check_marketing_ad_type(form.ad_type);
  if (!ad) return std::unexpected(ad.error());
  auto word = check_ascii_text_field(form.keyword, 40, "Keyword");
  if (!word) return std::unexpected(word.error());
  auto place = check_ascii_text_field(form.displayed, 100, "Display location");
  if (!place) return std::unexpected(place.error());
  auto fee = parse_u64_text(form.txfee, "Marketing fee");
  if (!fee) return std::unexpected(fee.error());
  // Parsing only shows that the fee is a number; this separate step applies the lower limit, with
  // 100000000 itself accepted.
  if (auto low = fee_at_least(*fee, kMarketingMinimumFee, "Marketing transaction fee")) {
    return std::unexpected(*low);
  }

  // The two counts and two values need no parsing because their types already bound them: 0 to 255
  // for the counts and 0 to 65535 for the values.
  const auto record = core::new_unsigned_marketing(
      core::kind_code(core::TransactionKind::kMarketing), transaction_time_now(), *campaign_id, *ad,
      *word, *place, form.impression, form.click, form.impression_value, form.click_value,
      signer->short_address, *fee);
  const auto hash = core::hash_unsigned_marketing(record);
  auto signature = core::sign_transaction_hash(hash, signer->private_key.view(),
                                               "Failed to sign marketing transaction: ");
  if (!signature) return std::unexpected(signature.error());
  return flat_signed_json(core::unsigned_marketing_to_value(record), hash, *signature);
}

}  // namespace brevane::app
