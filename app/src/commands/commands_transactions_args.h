/*
 * Gives each save and broadcast command its own argument type, so that the registry can tell
 * commands apart even when they read the same fields. A type either derives straight from its
 * builder's form or, for a broadcast whose form lacks a node, from BroadcastForm, which holds the
 * form as a member and adds the node. The command handlers rely on that difference: a `form`
 * member is unwrapped, and anything else is used as the form itself.
 */
#pragma once
// The arguments of the commands that build a new transaction and save or broadcast it, in reading
// order: each kind's save and broadcast commands share its form (the builder's header), and
// each struct names its row of the command table (`kName`).
#include <string>
#include <string_view>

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

namespace brevane::app {

// A broadcast command of a kind whose form has no node of its own: the form, with the node to
// send to read right after the wallet key.
template <class Form>
struct BroadcastForm {
  // The member's name matters: form_of looks for `form` to tell this wrapper from arguments that
  // are a form themselves.
  Form form{};
  // Has the same name as the member of forms that carry their own node, so broadcast_road can read
  // `args.broadcast_node` from either.
  std::string broadcast_node{};
  void for_each_field(auto&& f) {
    // Passes the form's fields through in their own order and slips the node in. A form that
    // reports walletKey, a, b is read as walletKey, broadcastNode, a, b.
    form.for_each_field([&](std::string_view key, auto& member) {
      f(key, member);
      // The match is on the exact key text. With a form that reports no "walletKey", the node
      // would not be visited at all and `broadcast_node` would stay empty.
      if (key == "walletKey") f("broadcastNode", broadcast_node);
    });
  }
};

struct BroadcastBurnTransactionArgs : BroadcastForm<BurnForm> {
  static constexpr std::string_view kName = "broadcast_burn_transaction";
};
// Derives from the form directly, so the form must supply `broadcast_node`; broadcast_road would
// not compile without it. The save command of this kind shares the form and so reads the node as
// well.
struct BroadcastCollateralClaimTransactionArgs : CollateralClaimForm {
  static constexpr std::string_view kName = "broadcast_collateral_claim_transaction";
};
struct BroadcastCreateNftTransactionArgs : BroadcastForm<CreateNftForm> {
  static constexpr std::string_view kName = "broadcast_create_nft_transaction";
};
struct BroadcastCreateTokenTransactionArgs : BroadcastForm<CreateTokenForm> {
  static constexpr std::string_view kName = "broadcast_create_token_transaction";
};
struct BroadcastDataStorageTransactionArgs : BroadcastForm<DataStorageForm> {
  static constexpr std::string_view kName = "broadcast_data_storage_transaction";
};
// The one kind here with no save counterpart.
struct BroadcastDeleteStorageTransactionArgs : BroadcastForm<DeleteStorageForm> {
  static constexpr std::string_view kName = "broadcast_delete_storage_transaction";
};
struct BroadcastIssueTokenTransactionArgs : IssueTokenForm {
  static constexpr std::string_view kName = "broadcast_issue_token_transaction";
};
struct BroadcastLoanPaymentTransactionArgs : LoanPaymentForm {
  static constexpr std::string_view kName = "broadcast_loan_payment_transaction";
};
struct BroadcastMarketingTransactionArgs : BroadcastForm<MarketingForm> {
  static constexpr std::string_view kName = "broadcast_marketing_transaction";
};
struct BroadcastTransferTransactionArgs : TransferForm {
  static constexpr std::string_view kName = "broadcast_transfer_transaction";
};
// Its handler reads `a.form` by name instead of going through form_of, so this type has to stay a
// BroadcastForm.
struct BroadcastVanityAddressTransactionArgs : BroadcastForm<VanityAddressForm> {
  static constexpr std::string_view kName = "broadcast_vanity_address_transaction";
};
// Derives from the bare form, without the wrapper, because saving sends nothing and needs no extra
// node field.
struct SaveBurnTransactionArgs : BurnForm {
  static constexpr std::string_view kName = "save_burn_transaction";
};
struct SaveCollateralClaimTransactionArgs : CollateralClaimForm {
  static constexpr std::string_view kName = "save_collateral_claim_transaction";
};
struct SaveCreateNftTransactionArgs : CreateNftForm {
  static constexpr std::string_view kName = "save_create_nft_transaction";
};
struct SaveCreateTokenTransactionArgs : CreateTokenForm {
  static constexpr std::string_view kName = "save_create_token_transaction";
};
struct SaveDataStorageTransactionArgs : DataStorageForm {
  static constexpr std::string_view kName = "save_data_storage_transaction";
};
struct SaveIssueTokenTransactionArgs : IssueTokenForm {
  static constexpr std::string_view kName = "save_issue_token_transaction";
};
struct SaveLoanPaymentTransactionArgs : LoanPaymentForm {
  static constexpr std::string_view kName = "save_loan_payment_transaction";
};
struct SaveMarketingTransactionArgs : MarketingForm {
  static constexpr std::string_view kName = "save_marketing_transaction";
};
struct SaveTransferTransactionArgs : TransferForm {
  static constexpr std::string_view kName = "save_transfer_transaction";
};
struct SaveVanityAddressTransactionArgs : VanityAddressForm {
  static constexpr std::string_view kName = "save_vanity_address_transaction";
};

}  // namespace brevane::app
