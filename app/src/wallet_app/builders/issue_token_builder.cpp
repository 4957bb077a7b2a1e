/*
 * Turns an issue-token form into flat signed JSON, stopping at the first check that fails. The
 * node's details supply the creator to compare with and the ticker for the record, while the form
 * supplies the amount and fee. The unlocked wallet supplies both the short address written as
 * creator and the key that signs, so the two belong together. Hash and JSON are both taken from
 * one const record, so what is signed is what is returned.
 */
#include "wallet_app/builders/issue_token_builder.h"

#include "blocks/issue_token.h"
#include "blocks/tickers.h"
#include "common/utf8.h"
#include "wallet_app/builders/builder_common.h"
#include "wallet_app/issue_token_details.h"
#include "wallet_app/signing_unlock.h"
#include "wallet_app/validators.h"

namespace brevane::app {

std::expected<nlohmann::ordered_json, std::string> build_issue_token_transaction(
    WalletState& state, const IssueTokenForm& form) {
  auto details = fetch_issue_token_details(state, form.broadcast_node, form.ticker);
  if (!details) return std::unexpected(details.error());
  if (!details->eligible) return std::unexpected(details->reason);

  auto signer = unlock_active_wallet_for_signing(state, form.wallet_key);
  if (!signer) return std::unexpected(signer.error());
  // The details judged the wallet active during the lookup; this judges the one that signs.
  if (core::trim_unicode(signer->short_address) != core::trim_unicode(details->creator)) {
    return std::unexpected(std::string("Only the original token creator can issue more tokens."));
  }
  // The record takes the ticker as the node reports it; form.ticker served only for the lookup.
  auto padded = core::check_and_normalize_ticker(core::trim_unicode(details->ticker));
  if (!padded) {
    return std::unexpected(
        std::string("Token ticker must normalize to 3-15 alphanumeric characters."));
  }

  auto amount = parse_u64_text(form.number, "Issue token amount");
  if (!amount) return std::unexpected(amount.error());
  if (*amount == 0) {
    return std::unexpected(std::string("Issue token amount must be greater than zero."));
  }
  auto fee = parse_u64_text(form.txfee, "Issue token fee");
  if (!fee) return std::unexpected(fee.error());
  // A text comes back only for a fee that is too low, so 9999999999 is refused and 10000000000
  // goes on.
  if (auto low = fee_at_least(*fee, kIssueTokenMinimumFee, "Issue token fee")) {
    return std::unexpected(*low);
  }

  const auto record = core::new_unsigned_issue_token(
      core::kind_code(core::TransactionKind::kIssueToken), transaction_time_now(),
      signer->short_address, *padded, *amount, *fee);
  const auto hash = core::hash_unsigned_issue_token(record);
  auto signature = core::sign_transaction_hash(hash, signer->private_key.view(),
                                               "Failed to sign issue-token transaction: ");
  if (!signature) return std::unexpected(signature.error());
  return flat_signed_json(core::unsigned_issue_token_to_value(record), hash, *signature);
}

}  // namespace brevane::app
