/*
 * Turns a swap form into a half-signed swap: the form's texts are resolved and parsed into local
 * values, packed into one unsigned record, and that record is hashed, signed and flattened to
 * JSON. A step that fails returns its error text at once, so a record is built only after the
 * checks have passed. The signer obtained first serves twice, its short address as the first side
 * of the record and its private key for the signature.
 */
#include "wallet_app/builders/swap_offer_builder.h"

#include "blocks/swap.h"
#include "common/utf8.h"
#include "wallet_app/builders/address_resolution.h"
#include "wallet_app/builders/builder_common.h"
#include "wallet_app/builders/offer_failures.h"
#include "wallet_app/signing_unlock.h"
#include "wallet_app/validators.h"

namespace brevane::app {

std::expected<nlohmann::ordered_json, std::string> build_swap_offer(WalletState& state,
                                                                    const SwapOfferForm& form) {
  auto signer = unlock_active_wallet_for_signing(state, form.wallet_key);
  if (!signer) return std::unexpected(signer.error());

  auto counterparty =
      resolve_short_or_vanity_address(state, form.broadcast_node, form.sender2, "Counterparty");
  if (!counterparty) return std::unexpected(counterparty.error());
  // The comparison uses the resolved address rather than the typed text, so it has to follow both
  // the unlock and the resolution.
  if (core::trim_unicode(*counterparty) == core::trim_unicode(signer->short_address)) {
    return std::unexpected(std::string("Counterparty cannot be the active wallet address."));
  }

  auto offered_asset = normalize_transfer_asset(form.ticker1);
  if (!offered_asset) return std::unexpected(offered_asset.error());
  auto requested_asset = normalize_transfer_asset(form.ticker2);
  if (!requested_asset) return std::unexpected(requested_asset.error());

  auto offered = parse_u64_text(form.value1, "Offered amount");
  if (!offered) return std::unexpected(offered.error());
  auto requested = parse_u64_text(form.value2, "Requested amount");
  if (!requested) return std::unexpected(requested.error());
  auto own_tip = parse_u64_text(form.tip1, "Sender1 tip");
  if (!own_tip) return std::unexpected(own_tip.error());
  auto other_tip = parse_u64_text(form.tip2, "Sender2 tip");
  if (!other_tip) return std::unexpected(other_tip.error());
  // Waits until all four numbers are parsed, so a malformed tip is reported before a zero amount.
  // Zero tips pass.
  if (*offered == 0 || *requested == 0) {
    return std::unexpected(std::string("Both swap amounts must be greater than zero."));
  }
  // Both ends are allowed: 1 and 720 pass, 0 and 721 are refused.
  if (form.expiration_hours < 1 || form.expiration_hours > kSwapMaxExpirationHours) {
    return std::unexpected(std::string("Swap expiration must be between 1 and 720 hours."));
  }

  // Read once, so the record's timestamp and its expiration are reckoned from the same moment.
  const std::uint32_t timestamp = transaction_time_now();
  auto expiration = swap_offer_expiration(timestamp, form.expiration_hours);
  if (!expiration) return std::unexpected(expiration.error());

  const auto record = core::new_unsigned_swap(
      core::kind_code(core::TransactionKind::kSwap), timestamp, *expiration, *offered_asset,
      form.nft_series1, *offered, *requested_asset, form.nft_series2, *requested,
      signer->short_address, *counterparty, *own_tip, *other_tip, kSwapSideFee, kSwapSideFee);
  const auto hash = core::hash_unsigned_swap(record);
  // Signing takes the record itself; the hash above is only carried into the JSON.
  auto signature = core::sign_unsigned_swap(record, signer->private_key.view());
  if (!signature) return std::unexpected("Failed to sign swap offer: " + signature.error());

  auto flat = core::unsigned_swap_to_value(record);
  flat["hash"] = hash;
  flat["signature1"] = std::move(*signature);
  flat["signature2"] = "";
  return flat;
}

}  // namespace brevane::app
