/*
 * Claims a vanity address by deriving it from the typed name and the unlocked wallet's own short
 * address, then checking the fee and signing the hash of the resulting record. The same signer
 * supplies the address, the input to the vanity form and the private key, so the unlock has to
 * come first.
 */
#include "wallet_app/builders/vanity_builder.h"

#include "blocks/signing.h"
#include "blocks/vanity.h"
#include "wallet_app/builders/builder_common.h"
#include "wallet_app/signing_unlock.h"
#include "wallet_app/validators.h"

namespace brevane::app {

std::expected<nlohmann::ordered_json, std::string> build_vanity_address_transaction(
    WalletState& state, const VanityAddressForm& form) {
  auto signer = unlock_active_wallet_for_signing(state, form.wallet_key);
  if (!signer) return std::unexpected(signer.error());
  auto vanity = vanity_address_for_active_wallet(form.vanity_name, signer->short_address);
  if (!vanity) return std::unexpected(vanity.error());
  auto fee = parse_u64_text(form.txfee, "Vanity address fee");
  if (!fee) return std::unexpected(fee.error());
  // A fee equal to the minimum is meant to pass; a returned text means the fee is too low.
  if (auto low = fee_at_least(*fee, kVanityAddressMinimumFee, "Vanity address transaction fee")) {
    return std::unexpected(*low);
  }

  const auto record = core::new_unsigned_vanity_address(
      core::kind_code(core::TransactionKind::kVanityAddress), transaction_time_now(),
      signer->short_address, *vanity, *fee);
  // One hash is both signed and written to the JSON, so the two cannot differ.
  const auto hash = core::hash_unsigned_vanity_address(record);
  auto signature = core::sign_transaction_hash(hash, signer->private_key.view(),
                                               "Failed to sign vanity address transaction: ");
  if (!signature) return std::unexpected(signature.error());
  return flat_signed_json(core::unsigned_vanity_address_to_value(record), hash, *signature);
}

}  // namespace brevane::app
