/*
 * Builds a signed transfer in one pass: unlock, resolve the receiver, settle the asset, parse the
 * numbers, then make, hash and sign the record. The base coin ticker read on the way is used
 * twice, to normalize the asset and to choose the fee rule. A failing step returns its text and
 * nothing after it runs.
 */
#include "wallet_app/builders/transfer_builder.h"

#include "blocks/transfer.h"
#include "common/utf8.h"
#include "config/network_settings.h"
#include "wallet_app/builders/address_resolution.h"
#include "wallet_app/builders/builder_common.h"
#include "wallet_app/signing_unlock.h"
#include "wallet_app/validators.h"

namespace brevane::app {

// Rounds up by adding the remainder's one afterwards, since value + 99 could overflow near the top
// of 64 bits. A value of 250 gives 2 + 1 = 3, 200 gives exactly 2, and 1 gives 1.
std::uint64_t minimum_transfer_fee(std::uint64_t value, bool base_coin) {
  if (!base_coin) return 100000000;
  return value / 100 + (value % 100 != 0 ? 1 : 0);
}

std::expected<nlohmann::ordered_json, std::string> build_transfer_transaction(
    WalletState& state, const TransferForm& form) {
  auto signer = unlock_active_wallet_for_signing(state, form.wallet_key);
  if (!signer) return std::unexpected(signer.error());

  auto resolved =
      resolve_short_or_vanity_address(state, form.broadcast_node, form.receiver, "Receiver");
  if (!resolved) return std::unexpected(resolved.error());
  // Ignores ASCII case and surrounding space, so the wallet's own address in another case is
  // refused too.
  if (core::ascii_iequals(core::trim_unicode(*resolved),
                          core::trim_unicode(signer->short_address))) {
    return std::unexpected(std::string("Receiver cannot be the active wallet address."));
  }

  auto base = core::base_coin_ticker();
  if (!base) return std::unexpected(base.error());
  auto asset = normalize_transfer_asset(form.coin, *base);
  if (!asset) return std::unexpected(asset.error());
  auto amount = parse_u64_text(form.value, "Transfer value");
  if (!amount) return std::unexpected(amount.error());
  auto fee = parse_u64_text(form.txfee, "Transfer fee");
  if (!fee) return std::unexpected(fee.error());
  if (*amount == 0)
    return std::unexpected(std::string("Transfer value must be greater than zero."));
  // Needs the normalized asset and the parsed amount, so the fee is judged only after both are
  // known.
  const auto minimum = minimum_transfer_fee(*amount, is_base_coin_asset(*asset, *base));
  if (auto low = fee_at_least(*fee, minimum, "Transfer transaction fee")) {
    return std::unexpected(*low);
  }

  const auto record = core::new_unsigned_transfer(
      core::kind_code(core::TransactionKind::kTransfer), transaction_time_now(), *amount, *asset,
      form.nft_series, signer->short_address, *resolved, *fee);
  const auto hash = core::hash_unsigned_transfer(record);
  auto signature = core::sign_transaction_hash(hash, signer->private_key.view(),
                                               "Failed to sign transfer transaction: ");
  if (!signature) return std::unexpected(signature.error());
  return flat_signed_json(core::unsigned_transfer_to_value(record), hash, *signature);
}

}  // namespace brevane::app
