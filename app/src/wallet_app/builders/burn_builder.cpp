/*
 * Checks a burn form and signs the resulting record with the active wallet's key. The checks run
 * in a fixed order and the first failure returns its text, so a rejected form is never stamped or
 * signed. The record takes its address from the unlocked signer, not from the form. Hash,
 * signature and JSON all come from that one constant record, which keeps them in agreement.
 */
#include "wallet_app/builders/burn_builder.h"

#include "blocks/burn.h"
#include "blocks/signing.h"
#include "blocks/tickers.h"
#include "common/utf8.h"
#include "config/network_settings.h"
#include "wallet_app/builders/builder_common.h"
#include "wallet_app/signing_unlock.h"
#include "wallet_app/validators.h"

namespace brevane::app {

std::expected<nlohmann::ordered_json, std::string> build_burn_transaction(WalletState& state,
                                                                          const BurnForm& form) {
  auto signer = unlock_active_wallet_for_signing(state, form.wallet_key);
  if (!signer) return std::unexpected(signer.error());

  auto padded = core::check_and_normalize_ticker(core::trim_unicode(form.coin));
  if (!padded) {
    return std::unexpected(
        std::string("Burn asset must normalize to 3-15 alphanumeric characters."));
  }
  auto base = core::base_coin_ticker();
  if (!base) return std::unexpected(base.error());
  // Compared in normalised form, so that different spellings of the base coin that normalise alike
  // are treated alike.
  if (is_base_coin_asset(*padded, *base)) {
    return std::unexpected(std::string("Base coin cannot be burned."));
  }

  auto amount = parse_u64_text(form.value, "Burn amount");
  if (!amount) return std::unexpected(amount.error());
  if (*amount == 0) return std::unexpected(std::string("Burn amount must be greater than zero."));
  // For a numbered NFT the entered amount must still parse and be above zero, but is then
  // replaced. Series 3 with value "5" burns 100000000, while series 0 with "5" burns 5.
  if (form.nft_series != 0) *amount = kNftBurnValue;
  auto fee = parse_u64_text(form.txfee, "Burn fee");
  if (!fee) return std::unexpected(fee.error());
  // A value here is the refusal text, so the branch is taken when the fee is too low.
  if (auto low = fee_at_least(*fee, kBurnMinimumFee, "Burn transaction fee")) {
    return std::unexpected(*low);
  }

  const auto record =
      core::new_unsigned_burn(core::kind_code(core::TransactionKind::kBurn), transaction_time_now(),
                              signer->short_address, *padded, form.nft_series, *amount, *fee);
  // The signature covers this hash, so a change to a record field has to happen before this step.
  const auto hash = core::hash_unsigned_burn(record);
  auto signature = core::sign_transaction_hash(hash, signer->private_key.view(),
                                               "Failed to sign burn transaction: ");
  if (!signature) return std::unexpected(signature.error());
  return flat_signed_json(core::unsigned_burn_to_value(record), hash, *signature);
}

}  // namespace brevane::app
