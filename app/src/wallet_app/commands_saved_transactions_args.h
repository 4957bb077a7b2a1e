/*
 * Plain argument holders whose for_each_field hands a visitor each key together with a reference
 * to its member, so one generic routine can fill or read any of them without knowing the struct.
 * Keys are camelCase while members are snake_case, and the pairing exists only in these lists. A
 * member left out of its list is invisible to the visitor and keeps its default.
 */
#pragma once
// The arguments of the saved (unbroadcast) transaction commands and the two offers, in reading
// order: each struct names its row of the command table (`kName`) and lists its arguments once in
// `for_each_field`.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/secret.h"

namespace brevane::app {

struct BroadcastUnbroadcastTransactionArgs {
  // Has to equal the name in the command table, since this text is the link between the struct and
  // its row.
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
// Takes a node but no file name, unlike the load, delete, sign and broadcast arguments.
struct ImportUnbroadcastTransactionArgs {
  static constexpr std::string_view kName = "import_unbroadcast_transaction";
  std::string broadcast_node;
  void for_each_field(auto&& f) { f("broadcastNode", broadcast_node); }
};
struct ListUnbroadcastTransactionsArgs {
  static constexpr std::string_view kName = "list_unbroadcast_transactions";
  // With no arguments there is nothing to visit, yet the method stays so that generic code can
  // treat this struct like the others.
  void for_each_field(auto&&) {}
};
struct LoadUnbroadcastTransactionArgs {
  static constexpr std::string_view kName = "load_unbroadcast_transaction";
  std::string file_name;
  void for_each_field(auto&& f) { f("fileName", file_name); }
};
struct SaveLoanOfferArgs {
  static constexpr std::string_view kName = "save_loan_offer";
  // Optional, so a key that was not supplied stays distinct from an empty one.
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string loan_coin;
  std::string loan_amount;
  std::string borrower;
  std::string collateral;
  std::string collateral_amount;
  std::string payment_period;
  // Eight bits wide, as is the grace period, so neither can exceed 255. Amounts are kept as text
  // and are not checked at this level.
  std::uint8_t payment_number = 0;
  std::string payment_amount;
  std::uint8_t grace_period = 0;
  std::string max_late_value;
  std::uint32_t start_timestamp = 0;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("loanCoin", loan_coin);
    f("loanAmount", loan_amount);
    f("borrower", borrower);
    f("collateral", collateral);
    f("collateralAmount", collateral_amount);
    f("paymentPeriod", payment_period);
    f("paymentNumber", payment_number);
    f("paymentAmount", payment_amount);
    f("gracePeriod", grace_period);
    f("maxLateValue", max_late_value);
    f("startTimestamp", start_timestamp);
  }
};
// Carries the same members, keys and order as SwapOfferForm, so a change to one list belongs in
// the other as well.
struct SaveSwapOfferArgs {
  static constexpr std::string_view kName = "save_swap_offer";
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string ticker1;
  // The numeric members start at zero because a plain integer would otherwise be indeterminate in
  // a default-initialized struct; strings start empty by themselves.
  std::uint32_t nft_series1 = 0;
  std::string value1;
  std::string ticker2;
  std::uint32_t nft_series2 = 0;
  std::string value2;
  std::string sender2;
  std::string tip1;
  std::string tip2;
  std::uint32_t expiration_hours = 0;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("ticker1", ticker1);
    f("nftSeries1", nft_series1);
    f("value1", value1);
    f("ticker2", ticker2);
    f("nftSeries2", nft_series2);
    f("value2", value2);
    f("sender2", sender2);
    f("tip1", tip1);
    f("tip2", tip2);
    f("expirationHours", expiration_hours);
  }
};
// Combines the optional key of the offer commands with the file name of the saved-file commands.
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
