/*
 * Checks a new token's ticker, supply and fee, then signs a record that names the active wallet as
 * its creator. Wallet and ticker are settled before any number is read, so their errors come
 * first. The time is read only once the form has passed, and hash, signature and JSON are all
 * taken from the same finished record.
 */
#include "wallet_app/builders/create_token_builder.h"

#include "blocks/signing.h"
#include "blocks/token.h"
#include "config/network_settings.h"
#include "wallet_app/builders/builder_common.h"
#include "wallet_app/signing_unlock.h"
#include "wallet_app/validators.h"

namespace brevane::app {

std::expected<nlohmann::ordered_json, std::string> build_create_token_transaction(
    WalletState& state, const CreateTokenForm& form) {
  auto signer = unlock_active_wallet_for_signing(state, form.wallet_key);
  if (!signer) return std::unexpected(signer.error());

  auto padded = normalize_token_ticker_text(form.ticker);
  // The normaliser's own text is passed on here, as it already speaks of a token ticker.
  if (!padded) return std::unexpected(padded.error());
  auto base = core::base_coin_ticker();
  if (!base) return std::unexpected(base.error());
  // Both sides are needed for this test, so a failure to read the base coin ticker stops the build
  // rather than letting a reserved name through.
  if (is_base_coin_asset(*padded, *base)) {
    return std::unexpected(std::string("Token ticker is reserved for the base coin."));
  }

  auto amount = parse_u64_text(form.number, "Token amount");
  if (!amount) return std::unexpected(amount.error());
  // Zero parses as a valid unsigned number, so it needs a test of its own.
  if (*amount == 0) return std::unexpected(std::string("Token amount must be greater than zero."));
  auto fee = parse_u64_text(form.txfee, "Create token fee");
  if (!fee) return std::unexpected(fee.error());
  if (auto low = fee_at_least(*fee, kCreateTokenMinimumFee, "Create token fee")) {
    return std::unexpected(*low);
  }

  // The flag is inverted on its way into the record: allow_more true gives 0, false gives 1.
  // Swapping the two would sign the opposite supply rule.
  const std::uint8_t hard_limit = form.allow_more ? 0 : 1;
  const auto record = core::new_unsigned_create_token(
      core::kind_code(core::TransactionKind::kCreateToken), transaction_time_now(),
      signer->short_address, *padded, *amount, hard_limit, *fee);
  const auto hash = core::hash_unsigned_create_token(record);
  // A failed signature ends the build, so JSON is returned only with a signature in it.
  auto signature = core::sign_transaction_hash(hash, signer->private_key.view(),
                                               "Failed to sign create-token transaction: ");
  if (!signature) return std::unexpected(signature.error());
  return flat_signed_json(core::unsigned_create_token_to_value(record), hash, *signature);
}

}  // namespace brevane::app
