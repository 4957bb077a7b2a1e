/*
 * Turns the wallet's transaction commands into calls on the builders and registers them. Each
 * command hands its arguments to one builder and sends the outcome down one of two shared roads:
 * save_signed_record for the save commands, broadcast_built_record for the broadcast ones. All of
 * them work on the state in the command context and return std::expected, so a failure travels
 * back as text in the result. The two families order their steps differently, which decides the
 * error a caller sees when several things are wrong at once. The vanity broadcast alone does more
 * after its road returns.
 */
#include "wallet_app/commands_transactions.h"

#include "wallet_app/builders/burn_builder.h"
#include "wallet_app/builders/collateral_claim_builder.h"
#include "wallet_app/builders/create_nft_builder.h"
#include "wallet_app/builders/create_token_builder.h"
#include "wallet_app/builders/data_storage_builder.h"
#include "wallet_app/builders/delete_storage_builder.h"
#include "wallet_app/builders/issue_token_builder.h"
#include "wallet_app/builders/loan_payment_builder.h"
#include "wallet_app/builders/marketing_builder.h"
#include "wallet_app/builders/transfer_builder.h"
#include "wallet_app/builders/vanity_builder.h"
#include "wallet_app/transaction_roads.h"
#include "wallet_app/vanity_update.h"

namespace brevane::app {
namespace {

using Review = std::expected<core::UnbroadcastTransactionView, std::string>;
using Broadcast = std::expected<core::BroadcastResultView, std::string>;

// A label set holds two texts for two kinds of failure: the broadcast itself, and serializing the
// record for it. The second ends in a colon and a space so that a reason can follow directly; keep
// that ending when changing the words.
constexpr BroadcastLabels kCollateralClaimLabels{"Collateral claim broadcast failed",
                                                 "Failed to serialize collateral claim: "};
constexpr BroadcastLabels kLoanPaymentLabels{"Loan payment broadcast failed",
                                             "Failed to serialize loan payment: "};
constexpr BroadcastLabels kDataStorageLabels{"Data storage transaction broadcast failed",
                                             "Failed to serialize data storage transaction: "};
constexpr BroadcastLabels kBurnLabels{"Burn transaction broadcast failed",
                                      "Failed to serialize burn transaction: "};
constexpr BroadcastLabels kMarketingLabels{"Marketing transaction broadcast failed",
                                           "Failed to serialize marketing transaction: "};
constexpr BroadcastLabels kVanityLabels{"Vanity address transaction broadcast failed",
                                        "Failed to serialize vanity address transaction: "};
// Delete storage is broadcast only, so no save command goes with this set. Transfers, token
// creation, token issue and NFT creation have no set here and use the shared
// kTransactionBroadcastLabels.
constexpr BroadcastLabels kDeleteStorageLabels{"Storage delete transaction broadcast failed",
                                               "Failed to serialize storage delete transaction: "};

// Save commands: the active wallet first, then the builder, then the file.

Review save_transfer_transaction(CommandContext& ctx, SaveTransferTransactionArgs a) {
  // The builder sits in a lambda so that it runs when save_signed_record calls it. Called here
  // directly, it would run before the wallet step and its error would come first. The lambda holds
  // ctx and a by reference, which works while this call lasts but not if the callable were kept
  // after the function returns.
  return save_signed_record(ctx.state, [&] { return build_transfer_transaction(ctx.state, a); });
}

Review save_marketing_transaction(CommandContext& ctx, SaveMarketingTransactionArgs a) {
  return save_signed_record(ctx.state, [&] { return build_marketing_transaction(ctx.state, a); });
}

Review save_create_nft_transaction(CommandContext& ctx, SaveCreateNftTransactionArgs a) {
  return save_signed_record(ctx.state, [&] { return build_create_nft_transaction(ctx.state, a); });
}

Review save_data_storage_transaction(CommandContext& ctx, SaveDataStorageTransactionArgs a) {
  return save_signed_record(ctx.state,
                            [&] { return build_data_storage_transaction(ctx.state, a); });
}

Review save_loan_payment_transaction(CommandContext& ctx, SaveLoanPaymentTransactionArgs a) {
  return save_signed_record(ctx.state,
                            [&] { return build_loan_payment_transaction(ctx.state, a); });
}

Review save_collateral_claim_transaction(CommandContext& ctx,
                                         SaveCollateralClaimTransactionArgs a) {
  return save_signed_record(ctx.state,
                            [&] { return build_collateral_claim_transaction(ctx.state, a); });
}

Review save_issue_token_transaction(CommandContext& ctx, SaveIssueTokenTransactionArgs a) {
  return save_signed_record(ctx.state, [&] { return build_issue_token_transaction(ctx.state, a); });
}

Review save_create_token_transaction(CommandContext& ctx, SaveCreateTokenTransactionArgs a) {
  return save_signed_record(ctx.state,
                            [&] { return build_create_token_transaction(ctx.state, a); });
}

Review save_burn_transaction(CommandContext& ctx, SaveBurnTransactionArgs a) {
  return save_signed_record(ctx.state, [&] { return build_burn_transaction(ctx.state, a); });
}

// Unlike its broadcast twin, this command does not call record_broadcast_vanity_address: no node
// has accepted a transaction that was only saved, so there is nothing to record in the wallet yet.
Review save_vanity_address_transaction(CommandContext& ctx, SaveVanityAddressTransactionArgs a) {
  return save_signed_record(ctx.state,
                            [&] { return build_vanity_address_transaction(ctx.state, a); });
}

// Broadcast commands: the builder first, so its failures win over the road's.

Broadcast broadcast_transfer_transaction(CommandContext& ctx, BroadcastTransferTransactionArgs a) {
  // The build call is an ordinary argument, so C++ finishes it before broadcast_built_record
  // starts. A failed build still enters the road, as a result holding its error, and it is up to
  // the road to pass that on.
  return broadcast_built_record(ctx.state, build_transfer_transaction(ctx.state, a),
                                a.broadcast_node, kTransactionBroadcastLabels);
}

Broadcast broadcast_collateral_claim_transaction(CommandContext& ctx,
                                                 BroadcastCollateralClaimTransactionArgs a) {
  return broadcast_built_record(ctx.state, build_collateral_claim_transaction(ctx.state, a),
                                a.broadcast_node, kCollateralClaimLabels);
}

Broadcast broadcast_loan_payment_transaction(CommandContext& ctx,
                                             BroadcastLoanPaymentTransactionArgs a) {
  return broadcast_built_record(ctx.state, build_loan_payment_transaction(ctx.state, a),
                                a.broadcast_node, kLoanPaymentLabels);
}

Broadcast broadcast_issue_token_transaction(CommandContext& ctx,
                                            BroadcastIssueTokenTransactionArgs a) {
  return broadcast_built_record(ctx.state, build_issue_token_transaction(ctx.state, a),
                                a.broadcast_node, kTransactionBroadcastLabels);
}

Broadcast broadcast_data_storage_transaction(CommandContext& ctx,
                                             BroadcastDataStorageTransactionArgs a) {
  return broadcast_built_record(ctx.state, build_data_storage_transaction(ctx.state, a.form),
                                a.broadcast_node, kDataStorageLabels);
}

Broadcast broadcast_create_nft_transaction(CommandContext& ctx,
                                           BroadcastCreateNftTransactionArgs a) {
  return broadcast_built_record(ctx.state, build_create_nft_transaction(ctx.state, a.form),
                                a.broadcast_node, kTransactionBroadcastLabels);
}

Broadcast broadcast_create_token_transaction(CommandContext& ctx,
                                             BroadcastCreateTokenTransactionArgs a) {
  return broadcast_built_record(ctx.state, build_create_token_transaction(ctx.state, a.form),
                                a.broadcast_node, kTransactionBroadcastLabels);
}

Broadcast broadcast_burn_transaction(CommandContext& ctx, BroadcastBurnTransactionArgs a) {
  return broadcast_built_record(ctx.state, build_burn_transaction(ctx.state, a.form),
                                a.broadcast_node, kBurnLabels);
}

Broadcast broadcast_marketing_transaction(CommandContext& ctx,
                                          BroadcastMarketingTransactionArgs a) {
  return broadcast_built_record(ctx.state, build_marketing_transaction(ctx.state, a.form),
                                a.broadcast_node, kMarketingLabels);
}

Broadcast broadcast_vanity_address_transaction(CommandContext& ctx,
                                               BroadcastVanityAddressTransactionArgs a) {
  // The built record is kept in a variable, not passed as a temporary as in the other broadcast
  // commands, because it is needed again once the node has answered.
  auto record = build_vanity_address_transaction(ctx.state, a.form);
  // Runs before the wallet is touched. The dereference of record below relies on success here
  // meaning that the build succeeded too; a road that returned a value for a failed build would
  // make it undefined behaviour.
  auto result = broadcast_built_record(ctx.state, record, a.broadcast_node, kVanityLabels);
  // Only a transaction the node accepted reaches the wallet.
  if (result) record_broadcast_vanity_address(ctx.state, *record);
  // The caller gets the broadcast's result unchanged; the wallet update adds nothing to it.
  return result;
}

Broadcast broadcast_delete_storage_transaction(CommandContext& ctx,
                                               BroadcastDeleteStorageTransactionArgs a) {
  return broadcast_built_record(ctx.state, build_delete_storage_transaction(ctx.state, a.form),
                                a.broadcast_node, kDeleteStorageLabels);
}

}  // namespace

// Adds ten commands that save and eleven that broadcast, the odd one being delete storage. The
// functions have internal linkage, so this list is the way to them from other files: a new command
// that is written above but not added here cannot be reached. Each function is a template
// argument, so its type, including its argument struct, is known to add at compile time.
void register_transaction_commands(CommandRegistry& registry) {
  registry.add<&save_transfer_transaction>();
  registry.add<&save_marketing_transaction>();
  registry.add<&save_create_nft_transaction>();
  registry.add<&save_data_storage_transaction>();
  registry.add<&save_loan_payment_transaction>();
  registry.add<&save_collateral_claim_transaction>();
  registry.add<&save_issue_token_transaction>();
  registry.add<&save_create_token_transaction>();
  registry.add<&save_burn_transaction>();
  registry.add<&save_vanity_address_transaction>();
  registry.add<&broadcast_transfer_transaction>();
  registry.add<&broadcast_collateral_claim_transaction>();
  registry.add<&broadcast_loan_payment_transaction>();
  registry.add<&broadcast_issue_token_transaction>();
  registry.add<&broadcast_data_storage_transaction>();
  registry.add<&broadcast_create_nft_transaction>();
  registry.add<&broadcast_create_token_transaction>();
  registry.add<&broadcast_burn_transaction>();
  registry.add<&broadcast_marketing_transaction>();
  registry.add<&broadcast_vanity_address_transaction>();
  registry.add<&broadcast_delete_storage_transaction>();
}

}  // namespace brevane::app
