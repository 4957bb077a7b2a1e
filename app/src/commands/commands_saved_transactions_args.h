#pragma once
// The arguments of the saved (unbroadcast) transaction commands and the two offers, in reading
// order: each struct names its row of the command table (`kName`) and lists its arguments once in
// `for_each_field`.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/secret.h"
#include "wallet_app/builders/loan_offer_builder.h"
#include "wallet_app/builders/swap_offer_builder.h"

namespace brevane::app {

struct BroadcastUnbroadcastTransactionArgs {
  static constexpr std::string_view kName = "broadcast_unbroadcast_transaction";
  std::string broadcast_node;
  std::string file_name;
  void for_each_field(auto&& f) {
    f("broadcastNode", broadcast_node);
    f("fileName", file_name);
  }
};
struct DeleteUnbroadcastTransactionArgs {
  static constexpr std::string_view kName = "delete_unbroadcast_transaction";
  std::string file_name;
  void for_each_field(auto&& f) { f("fileName", file_name); }
};
struct ImportUnbroadcastTransactionArgs {
  static constexpr std::string_view kName = "import_unbroadcast_transaction";
  std::string broadcast_node;
  void for_each_field(auto&& f) { f("broadcastNode", broadcast_node); }
};
struct ListUnbroadcastTransactionsArgs {
  static constexpr std::string_view kName = "list_unbroadcast_transactions";
  void for_each_field(auto&&) {}
};
struct LoadUnbroadcastTransactionArgs {
  static constexpr std::string_view kName = "load_unbroadcast_transaction";
  std::string file_name;
  void for_each_field(auto&& f) { f("fileName", file_name); }
};
// The offer's form (its builder's header), its own arguments.
struct SaveLoanOfferArgs : LoanOfferForm {
  static constexpr std::string_view kName = "save_loan_offer";
};
// The offer's form (its builder's header), its own arguments.
struct SaveSwapOfferArgs : SwapOfferForm {
  static constexpr std::string_view kName = "save_swap_offer";
};
struct SignUnbroadcastTransactionArgs {
  static constexpr std::string_view kName = "sign_unbroadcast_transaction";
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string file_name;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("fileName", file_name);
  }
};

}  // namespace brevane::app
