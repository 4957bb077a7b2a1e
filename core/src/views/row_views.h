#pragma once
// The rows that list commands answer and that several views nest. Plain records whose fields are
// already computed by their commands; `for_each_field` names each field once, in JSON key order.
// Amounts are decimal text (never numbers); counts, heights, times and series are numbers.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "blocks/fee_rules.h"
#include "common/bytes.h"
#include "views/view_writer.h"

namespace brevane::core {

// One wallet file (`list_wallets`, `select_wallet_file`).
struct WalletListEntryView {
  std::string wallet_name;
  std::string wallet_path;

  template <class F>
  void for_each_field(F&& f) const {
    f("wallet_name", wallet_name);
    f("wallet_path", wallet_path);
  }
};

// One file picked in an open-file dialog (`select_private_key_image`).
struct SavedFileView {
  std::string file_name;
  std::string file_path;

  template <class F>
  void for_each_field(F&& f) const {
    f("file_name", file_name);
    f("file_path", file_path);
  }
};

// One balance of the active address.
struct BalanceView {
  std::string asset;
  std::uint32_t nft_series = 0;
  std::string balance;  // amount text

  template <class F>
  void for_each_field(F&& f) const {
    f("asset", asset);
    f("nft_series", nft_series);
    f("balance", balance);
  }
};

// One miner earning of an address transaction.
struct MinerEarningView {
  std::uint8_t earning_type = 0;
  std::string asset;
  std::uint32_t nft_series = 0;
  std::string amount;  // amount text

  template <class F>
  void for_each_field(F&& f) const {
    f("earning_type", earning_type);
    f("asset", asset);
    f("nft_series", nft_series);
    f("amount", amount);
  }
};

// One transaction of the active address as the node lists it.
struct AddressTransactionView {
  std::string txid;
  std::uint32_t block_height = 0;
  std::uint8_t transaction_type = 0;  // the first byte of transaction_bytes
  Bytes transaction_bytes;
  std::vector<MinerEarningView> miner_earnings;

  template <class F>
  void for_each_field(F&& f) const {
    f("txid", txid);
    f("block_height", block_height);
    f("transaction_type", transaction_type);
    f("transaction_bytes", transaction_bytes);
    f("miner_earnings", miner_earnings);
  }
};

// One marketing transaction of a campaign.
struct MarketingCampaignRowView {
  std::string status;  // "Pending", "Mined" or "Unknown"
  std::string txid;
  std::optional<std::uint32_t> block_height;  // null while the node reports height 0
  std::uint32_t time = 0;
  std::string campaign;  // decimal digits of the u64 campaign number
  std::string ad_type;
  std::string keyword;
  std::string displayed;
  std::uint8_t impression = 0;
  std::uint8_t click = 0;
  std::uint16_t impression_value = 0;
  std::uint16_t click_value = 0;

  template <class F>
  void for_each_field(F&& f) const {
    f("status", status);
    f("txid", txid);
    f("block_height", block_height);
    f("time", time);
    f("campaign", campaign);
    f("ad_type", ad_type);
    f("keyword", keyword);
    f("displayed", displayed);
    f("impression", impression);
    f("click", click);
    f("impression_value", impression_value);
    f("click_value", click_value);
  }
};

// One token of the chain's token list.
struct TokenRefView {
  std::string ticker;
  std::string origin_txid;

  template <class F>
  void for_each_field(F&& f) const {
    f("ticker", ticker);
    f("origin_txid", origin_txid);
  }
};

// One token of the token catalog.
struct TokenCatalogRowView {
  std::string ticker;
  std::string origin_txid;
  std::string creator;  // empty when undecodable
  std::uint32_t created_timestamp = 0;
  std::string initial_supply;
  std::string current_supply;
  std::string total_burned;
  std::uint32_t holder_count = 0;
  bool hard_limit = false;

  template <class F>
  void for_each_field(F&& f) const {
    f("ticker", ticker);
    f("origin_txid", origin_txid);
    f("creator", creator);
    f("created_timestamp", created_timestamp);
    f("initial_supply", initial_supply);
    f("current_supply", current_supply);
    f("total_burned", total_burned);
    f("holder_count", holder_count);
    f("hard_limit", hard_limit);
  }
};

// One NFT series of the chain's NFT list.
struct NftCatalogRowView {
  std::string nft_name;
  std::uint32_t series = 0;
  std::string origin_txid;
  std::uint8_t ownership_type = 0;
  std::string remaining_supply;

  template <class F>
  void for_each_field(F&& f) const {
    f("nft_name", nft_name);
    f("series", series);
    f("origin_txid", origin_txid);
    f("ownership_type", ownership_type);
    f("remaining_supply", remaining_supply);
  }
};

// One event in the history of an NFT.
struct HistoryRowView {
  std::string txid;
  std::uint32_t block = 0;
  std::uint8_t txtype = 0;
  std::string action;
  std::string from;  // empty when none
  std::string to;    // empty when none
  std::string received_asset;
  std::uint32_t received_series = 0;
  std::string received_value;

  template <class F>
  void for_each_field(F&& f) const {
    f("txid", txid);
    f("block", block);
    f("txtype", txtype);
    f("action", action);
    f("from", from);
    f("to", to);
    f("received_asset", received_asset);
    f("received_series", received_series);
    f("received_value", received_value);
  }
};

// One node entry of the settings file's node list (also known as AddressBookEntryView).
struct BroadcastNodeView {
  std::string label;
  std::string address;

  template <class F>
  void for_each_field(F&& f) const {
    f("label", label);
    f("address", address);
  }
  friend bool operator==(const BroadcastNodeView&, const BroadcastNodeView&) = default;
};

// The review of one saved, not yet broadcast transaction file.
struct UnbroadcastFileView {
  std::string file_name;
  std::uint8_t transaction_type = 0;
  std::string type_name;
  std::optional<std::string> txid;  // null when the file has no hash
  std::string summary;
  std::string status;
  std::string status_message;
  bool can_sign = false;
  bool can_broadcast = false;

  template <class F>
  void for_each_field(F&& f) const {
    f("file_name", file_name);
    f("transaction_type", transaction_type);
    f("type_name", type_name);
    f("txid", txid);
    f("summary", summary);
    f("status", status);
    f("status_message", status_message);
    f("can_sign", can_sign);
    f("can_broadcast", can_broadcast);
  }
};

// One payment of a loan contract; every field is the node's text, empty when it gave none.
struct LoanPaymentView {
  std::string txid;
  std::string amount;
  std::string payer;
  std::string date;

  template <class F>
  void for_each_field(F&& f) const {
    f("txid", txid);
    f("amount", amount);
    f("payer", payer);
    f("date", date);
  }
};

// One loan contract as the node reports it: the one loan contract type of the program.
struct LoanContractView {
  std::string contract;
  std::string status;
  std::uint32_t start_timestamp = 0;
  std::string lender;
  std::string borrower;
  std::string loan_asset;
  std::string loan_amount;
  std::string collateral;
  std::string collateral_amount;
  std::string payment_period;
  std::uint8_t payment_number = 0;
  std::string payment_amount;
  std::uint8_t grace_period = 0;  // number of late payments allowed
  std::string max_late_value;
  std::string confirmed_paid;
  std::string pending_paid;
  std::string remaining_balance;
  std::string remaining_after_pending;
  std::vector<LoanPaymentView> payments;

  template <class F>
  void for_each_field(F&& f) const {
    f("contract", contract);
    f("status", status);
    f("start_timestamp", start_timestamp);
    f("lender", lender);
    f("borrower", borrower);
    f("loan_asset", loan_asset);
    f("loan_amount", loan_amount);
    f("collateral", collateral);
    f("collateral_amount", collateral_amount);
    f("payment_period", payment_period);
    f("payment_number", payment_number);
    f("payment_amount", payment_amount);
    f("grace_period", grace_period);
    f("max_late_value", max_late_value);
    f("confirmed_paid", confirmed_paid);
    f("pending_paid", pending_paid);
    f("remaining_balance", remaining_balance);
    f("remaining_after_pending", remaining_after_pending);
    f("payments", payments);
  }
};

// A loan contract whose collateral the active address can claim now, and why.
struct ClaimableCollateralView {
  std::string contract;
  std::string role;  // "borrower" or "lender"
  std::string reason;
  std::string lender;
  std::string borrower;
  std::string loan_asset;
  std::string loan_amount;
  std::string collateral;
  std::string collateral_amount;
  std::string confirmed_paid;
  std::string pending_paid;
  std::string remaining_balance;
  std::string remaining_after_pending;
  std::string fee = std::to_string(kCollateralClaimFee);

  template <class F>
  void for_each_field(F&& f) const {
    f("contract", contract);
    f("role", role);
    f("reason", reason);
    f("lender", lender);
    f("borrower", borrower);
    f("loan_asset", loan_asset);
    f("loan_amount", loan_amount);
    f("collateral", collateral);
    f("collateral_amount", collateral_amount);
    f("confirmed_paid", confirmed_paid);
    f("pending_paid", pending_paid);
    f("remaining_balance", remaining_balance);
    f("remaining_after_pending", remaining_after_pending);
    f("fee", fee);
  }
};

}  // namespace brevane::core
