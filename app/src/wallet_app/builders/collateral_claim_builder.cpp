/*
 * Builds a signed claim only after the contract fetched from a node shows that the active wallet
 * may claim. The wallet is unlocked first because its short address is needed by the eligibility
 * check as well as by the record. The fee is a constant rather than a form field, so there is no
 * fee to parse or compare with a floor.
 */
#include "wallet_app/builders/collateral_claim_builder.h"

#include "blocks/collateral.h"
#include "blocks/fee_rules.h"
#include "wallet_app/builders/builder_common.h"
#include "wallet_app/builders/loan_lookups.h"
#include "wallet_app/collateral_claim.h"
#include "wallet_app/signing_unlock.h"

namespace brevane::app {

std::expected<nlohmann::ordered_json, std::string> build_collateral_claim_transaction(
    WalletState& state, const CollateralClaimForm& form) {
  auto signer = unlock_active_wallet_for_signing(state, form.wallet_key);
  if (!signer) return std::unexpected(signer.error());

  // This one normalised text serves both the lookup and the record, so the claim names the same
  // contract that was judged.
  const std::string hash_text = record_contract_hash(form.contract_hash);
  auto contract = fetch_loan_contract(state, form.broadcast_node, hash_text);
  if (!contract) return std::unexpected(contract.error());
  // The answer has three outcomes: an error with its own text, false for a claim that is not open,
  // and true. Both layers must be tested, since an expected that holds false still counts as a
  // success.
  auto eligible = check_collateral_claim(*contract, signer->short_address, transaction_time_now());
  if (!eligible) return std::unexpected(eligible.error());
  if (!*eligible) {
    return std::unexpected(
        std::string("This loan is not currently eligible for a collateral claim."));
  }

  // Read after the lookup came back: the claim carries the time it was completed.
  const auto record = core::new_unsigned_collateral_claim(
      core::kind_code(core::TransactionKind::kCollateralClaim), transaction_time_now(), hash_text,
      signer->short_address, core::kCollateralClaimFee);
  // The signature is made over this hash, and the JSON below is written from the same record.
  const auto hash = core::hash_unsigned_collateral_claim(record);
  auto signature = core::sign_transaction_hash(hash, signer->private_key.view(),
                                               "Failed to sign collateral claim: ");
  if (!signature) return std::unexpected(signature.error());
  return flat_signed_json(core::unsigned_collateral_claim_to_value(record), hash, *signature);
}

}  // namespace brevane::app
