/*
 * Turns each transaction builder into a save command, a broadcast command or both, and puts them
 * in the command registry. save_road and broadcast_road wrap a builder's function pointer in a
 * handler: form_of picks the form out of the arguments, the builder signs a record from it, and
 * the record goes to a file or to a node. The vanity address broadcast is written out by hand
 * because it has one more step after the node's answer.
 */
#include "commands/commands_transactions.h"

#include "commands/transaction_roads.h"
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
#include "wallet_app/vanity_update.h"

namespace brevane::app {
namespace {

using Review = std::expected<core::UnbroadcastTransactionView, std::string>;
using Broadcast = std::expected<core::BroadcastResultView, std::string>;

// The second text ends in a colon and a space so that a reason can follow it. Kinds without labels
// of their own here take broadcast_road's default, kTransactionBroadcastLabels.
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
constexpr BroadcastLabels kDeleteStorageLabels{"Storage delete transaction broadcast failed",
                                               "Failed to serialize storage delete transaction: "};

// The form a command's arguments carry: the arguments themselves, or the form read beside the
// node.
template <class Args>
const auto& form_of(const Args& args) {
  // The test is made at compile time on the shape of the arguments. BroadcastBurnTransactionArgs
  // has a `form` member, so its BurnForm is returned. SaveBurnTransactionArgs has none, so it is
  // returned whole and binds to the builder's `const BurnForm&` as a derived class. The result
  // refers into `args` and must not outlive it.
  if constexpr (requires { args.form; }) {
    return args.form;
  } else {
    return args;
  }
}

// A save command over its kind's builder: the active wallet first, then the builder, then the
// file.
template <class Form>
auto save_road(SignedRecord (*build)(WalletState&, const Form&)) {
  // Only the function pointer is captured, by value, so the handler can be kept after save_road
  // returns. The builder goes in as a callable instead of a finished record, which leaves
  // save_signed_record to decide when, or whether, it runs.
  return [build](CommandContext& ctx, const auto& args) -> Review {
    return save_signed_record(ctx.state, [&] { return build(ctx.state, form_of(args)); });
  };
}

// A broadcast command over its kind's builder: the builder first, so its failures win over the
// road's.
template <class Form>
auto broadcast_road(SignedRecord (*build)(WalletState&, const Form&),
                    const BroadcastLabels& labels = kTransactionBroadcastLabels) {
  // `labels` is captured by reference and used on each later call, so it must live as long as the
  // registry. Pass a namespace-scope constant, as the registrations below do; a temporary would
  // dangle.
  return [build, &labels](CommandContext& ctx, const auto& args) -> Broadcast {
    // The node is read from the arguments, not from the form. This compiles for both shapes:
    // BroadcastForm declares `broadcast_node` itself, and the other argument types inherit it from
    // their form.
    return broadcast_built_record(ctx.state, build(ctx.state, form_of(args)), args.broadcast_node,
                                  labels);
  };
}

Broadcast broadcast_vanity_address_transaction(CommandContext& ctx,
                                               BroadcastVanityAddressTransactionArgs a) {
  // The record stays in a local because it is needed twice: once to send and once to update the
  // wallet. broadcast_road hands its record straight on and would have nothing left for the second
  // use.
  auto record = build_vanity_address_transaction(ctx.state, a.form);
  // A failed build is passed on too and must come back as an error, since the line below
  // dereferences `record` whenever `result` holds a value.
  auto result = broadcast_built_record(ctx.state, record, a.broadcast_node, kVanityLabels);
  // Only a transaction the node accepted reaches the wallet.
  if (result) record_broadcast_vanity_address(ctx.state, *record);
  return result;
}

}  // namespace

// Each roads entry names the argument type, whose `kName` is the command's name, while the form
// type is deduced from the builder. A builder paired with arguments of another kind therefore
// fails to compile unless the forms convert.
void register_transaction_commands(CommandRegistry& registry) {
  registry.add<SaveTransferTransactionArgs>(save_road(&build_transfer_transaction));
  registry.add<SaveMarketingTransactionArgs>(save_road(&build_marketing_transaction));
  registry.add<SaveCreateNftTransactionArgs>(save_road(&build_create_nft_transaction));
  registry.add<SaveDataStorageTransactionArgs>(save_road(&build_data_storage_transaction));
  registry.add<SaveLoanPaymentTransactionArgs>(save_road(&build_loan_payment_transaction));
  registry.add<SaveCollateralClaimTransactionArgs>(save_road(&build_collateral_claim_transaction));
  registry.add<SaveIssueTokenTransactionArgs>(save_road(&build_issue_token_transaction));
  registry.add<SaveCreateTokenTransactionArgs>(save_road(&build_create_token_transaction));
  registry.add<SaveBurnTransactionArgs>(save_road(&build_burn_transaction));
  registry.add<SaveVanityAddressTransactionArgs>(save_road(&build_vanity_address_transaction));
  registry.add<BroadcastTransferTransactionArgs>(broadcast_road(&build_transfer_transaction));
  registry.add<BroadcastCollateralClaimTransactionArgs>(
      broadcast_road(&build_collateral_claim_transaction, kCollateralClaimLabels));
  registry.add<BroadcastLoanPaymentTransactionArgs>(
      broadcast_road(&build_loan_payment_transaction, kLoanPaymentLabels));
  registry.add<BroadcastIssueTokenTransactionArgs>(broadcast_road(&build_issue_token_transaction));
  registry.add<BroadcastDataStorageTransactionArgs>(
      broadcast_road(&build_data_storage_transaction, kDataStorageLabels));
  registry.add<BroadcastCreateNftTransactionArgs>(broadcast_road(&build_create_nft_transaction));
  registry.add<BroadcastCreateTokenTransactionArgs>(
      broadcast_road(&build_create_token_transaction));
  registry.add<BroadcastBurnTransactionArgs>(broadcast_road(&build_burn_transaction, kBurnLabels));
  registry.add<BroadcastMarketingTransactionArgs>(
      broadcast_road(&build_marketing_transaction, kMarketingLabels));
  // Registered by function address, not through broadcast_road, so that the step which records the
  // accepted address is kept.
  registry.add<&broadcast_vanity_address_transaction>();
  // Deleting storage can only be broadcast; no save command is registered for it.
  registry.add<BroadcastDeleteStorageTransactionArgs>(
      broadcast_road(&build_delete_storage_transaction, kDeleteStorageLabels));
}

}  // namespace brevane::app
