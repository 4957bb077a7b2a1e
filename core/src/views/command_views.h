#pragma once
// The single-object views that commands answer, each with its named writer. A writer returns the
// view's compact JSON text (keys in declaration order, every key present, absent values as null);
// the optional answers write null when there is no view. Writing has no failure.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/secret.h"
#include "views/row_views.h"
#include "views/view_writer.h"

namespace brevane::core {

// The opened wallet as the page shows it.
struct WalletSummaryView {
  std::string wallet_name;
  std::string short_address;
  std::string short_address_hex;  // empty when the short address text does not parse
  std::optional<std::string> vanity_address;
  std::string wallet_path;
  std::optional<std::string> private_key_image;  // null when the file cannot be read again

  template <class F>
  void for_each_field(F&& f) const {
    f("wallet_name", wallet_name);
    f("short_address", short_address);
    f("short_address_hex", short_address_hex);
    f("vanity_address", vanity_address);
    f("wallet_path", wallet_path);
    f("private_key_image", private_key_image);
  }
};

// Whether a loan contract's collateral has been claimed.
struct CollateralStatusView {
  bool claimed = false;

  template <class F>
  void for_each_field(F&& f) const {
    f("claimed", claimed);
  }
};

// Whether the active address may issue more of a token.
struct IssueTokenDetailsView {
  std::string ticker;  // normal form without its blank filling
  std::string creator;
  bool hard_limit = false;
  bool eligible = false;
  std::string reason;

  template <class F>
  void for_each_field(F&& f) const {
    f("ticker", ticker);
    f("creator", creator);
    f("hard_limit", hard_limit);
    f("eligible", eligible);
    f("reason", reason);
  }
};

// Whether the active address is registered on the chain.
struct RegistrationStatusView {
  bool registered = false;

  template <class F>
  void for_each_field(F&& f) const {
    f("registered", registered);
  }
};

// The review of one saved transaction followed by the transaction's flat signed JSON.
struct UnbroadcastTransactionView {
  UnbroadcastFileView file;
  nlohmann::ordered_json transaction;

  template <class F>
  void for_each_field(F&& f) const {
    file.for_each_field(f);
    f("transaction", transaction);
  }
};

// One transaction fetched from the node by its id.
struct TransactionLookupView {
  std::string txid;
  std::uint32_t block_height = 0;
  std::uint8_t transaction_type = 0;  // the first byte of transaction_bytes
  nlohmann::ordered_json transaction;
  Bytes transaction_bytes;

  template <class F>
  void for_each_field(F&& f) const {
    f("txid", txid);
    f("block_height", block_height);
    f("transaction_type", transaction_type);
    f("transaction", transaction);
    f("transaction_bytes", transaction_bytes);
  }
};

// A swap or loan offer signed by its first party and saved.
struct SavedOfferView {
  UnbroadcastTransactionView review;
  std::string file_path;

  template <class F>
  void for_each_field(F&& f) const {
    f("review", review);
    f("file_path", file_path);
  }
};

// The node's view of the network; the two 64-bit fields are JSON numbers, written whole.
struct NetworkInfoView {
  std::uint8_t version = 0;
  std::string network;
  std::uint32_t time = 0;
  std::string wallet_prefix;
  std::uint32_t height = 0;
  std::uint64_t next_block_difficulty = 0;
  std::uint32_t total_block_transactions = 0;
  std::uint32_t total_mempool_transactions = 0;
  std::uint64_t largest_tx_fee = 0;

  template <class F>
  void for_each_field(F&& f) const {
    f("version", version);
    f("network", network);
    f("time", time);
    f("wallet_prefix", wallet_prefix);
    f("height", height);
    f("next_block_difficulty", next_block_difficulty);
    f("total_block_transactions", total_block_transactions);
    f("total_mempool_transactions", total_mempool_transactions);
    f("largest_tx_fee", largest_tx_fee);
  }
};

// The GUI settings that the page edits; the same keys make up `save_gui_settings`' argument.
struct GuiSettingsView {
  std::string wallet_path;
  std::string unbroadcast_transactions_path;
  std::string address_book_path;
  std::string default_node;
  std::vector<std::string> saved_nodes;
  std::string ipfs_gateway;
  bool auto_load_trusted_nft_images = false;
  std::string auto_lock_timeout;
  std::string clipboard_clear_timeout;
  bool require_key_before_signing = true;  // the setting's default when the file has none
  std::string settings_path;

  template <class F>
  void for_each_field(F&& f) const {
    fields(*this, f);
  }
  // The same list with writable fields, for the argument decoder.
  template <class F>
  void for_each_field(F&& f) {
    fields(*this, f);
  }
  template <class Self, class F>
  static void fields(Self& v, F& f) {
    f("wallet_path", v.wallet_path);
    f("unbroadcast_transactions_path", v.unbroadcast_transactions_path);
    f("address_book_path", v.address_book_path);
    f("default_node", v.default_node);
    f("saved_nodes", v.saved_nodes);
    f("ipfs_gateway", v.ipfs_gateway);
    f("auto_load_trusted_nft_images", v.auto_load_trusted_nft_images);
    f("auto_lock_timeout", v.auto_lock_timeout);
    f("clipboard_clear_timeout", v.clipboard_clear_timeout);
    f("require_key_before_signing", v.require_key_before_signing);
    f("settings_path", v.settings_path);
  }
  friend bool operator==(const GuiSettingsView&, const GuiSettingsView&) = default;
};

// The printable wallet backup page. It carries the decrypted private key and the wallet key the
// user typed, held in wiping types: it is written only as the answer of the backup command,
// never logged.
struct WalletBackupView {
  std::string wallet_name;
  std::string short_address;
  std::optional<std::string> vanity_address;
  std::string public_key;
  SecretString private_key;
  SecretString encryption_key;

  template <class F>
  void for_each_field(F&& f) const {
    f("wallet_name", wallet_name);
    f("short_address", short_address);
    f("vanity_address", vanity_address);
    f("public_key", public_key);
    f("private_key", private_key);
    f("encryption_key", encryption_key);
  }
};

// One page of a campaign's marketing transactions with the campaign's totals (decimal text).
struct MarketingHistoryView {
  std::string total_records;
  std::string total_impressions;
  std::string total_clicks;
  std::string total_impression_value;
  std::string total_click_value;
  std::vector<MarketingCampaignRowView> rows;

  template <class F>
  void for_each_field(F&& f) const {
    f("total_records", total_records);
    f("total_impressions", total_impressions);
    f("total_clicks", total_clicks);
    f("total_impression_value", total_impression_value);
    f("total_click_value", total_click_value);
    f("rows", rows);
  }
};

// One entry of the local NFT cache.
struct NftCacheEntryView {
  nlohmann::ordered_json detail;
  nlohmann::ordered_json metadata;
  std::optional<std::string> image_data_url;  // "data:<mime>;base64,<data>", null when none

  template <class F>
  void for_each_field(F&& f) const {
    f("detail", detail);
    f("metadata", metadata);
    f("image_data_url", image_data_url);
  }
};

// Whether a vanity name is still free.
struct VanityAvailabilityView {
  std::string vanity_address;
  bool available = false;
  std::optional<std::string> owner;  // null when available

  template <class F>
  void for_each_field(F&& f) const {
    f("vanity_address", vanity_address);
    f("available", available);
    f("owner", owner);
  }
};

// The answer of `get_app_status`: the same three texts whatever network the page chose, and
// where the settings file is or will be written (empty when that cannot be resolved), so a
// first start that could not write it can say where it goes.
struct AppStatusView {
  std::string app_name = "Brevane Wallet";
  std::string network = "testnet";
  std::string bridge = "ready";
  std::string settings_path;

  template <class F>
  void for_each_field(F&& f) const {
    f("app_name", app_name);
    f("network", network);
    f("bridge", bridge);
    f("settings_path", settings_path);
  }
};

// The node's answer to a broadcast.
struct BroadcastResultView {
  std::string response;
  std::optional<std::string> txid;  // null when the signed JSON has no text `hash`

  template <class F>
  void for_each_field(F&& f) const {
    f("response", response);
    f("txid", txid);
  }
};

// One NFT series with its history.
struct NftDetailsView {
  std::string nft_name;
  std::uint32_t series = 0;
  std::string asset_name;
  std::string genesis_txid;
  std::string creator;
  std::string item_ipfs;
  std::string metadata_uri;
  std::string current_holder;
  std::uint32_t history_count = 0;
  std::vector<HistoryRowView> history;

  template <class F>
  void for_each_field(F&& f) const {
    f("nft_name", nft_name);
    f("series", series);
    f("asset_name", asset_name);
    f("genesis_txid", genesis_txid);
    f("creator", creator);
    f("item_ipfs", item_ipfs);
    f("metadata_uri", metadata_uri);
    f("current_holder", current_holder);
    f("history_count", history_count);
    f("history", history);
  }
};

std::string serialize_wallet_summary(const WalletSummaryView& view);
std::string serialize_wallet_summary(const std::optional<WalletSummaryView>& view);
std::string serialize_collateral_status(const CollateralStatusView& view);
std::string serialize_issue_token_details(const IssueTokenDetailsView& view);
std::string serialize_registration_status(const RegistrationStatusView& view);
std::string serialize_unbroadcast_transaction_result(const UnbroadcastTransactionView& view);
std::string serialize_unbroadcast_transaction_result(
    const std::optional<UnbroadcastTransactionView>& view);
std::string serialize_transaction_lookup(const TransactionLookupView& view);
std::string serialize_saved_offer(const SavedOfferView& view);
std::string serialize_network_info(const NetworkInfoView& view);
std::string serialize_gui_settings_view(const GuiSettingsView& view);
// Sized up front, so that no copy of the secrets is left behind in a freed buffer.
std::string serialize_wallet_backup(const WalletBackupView& view);
std::string serialize_marketing_history(const MarketingHistoryView& view);
std::string serialize_nft_cache_entry(const NftCacheEntryView& view);
std::string serialize_nft_cache_entry(const std::optional<NftCacheEntryView>& view);
std::string serialize_vanity_availability(const VanityAvailabilityView& view);
std::string serialize_app_status(const AppStatusView& view);
std::string serialize_broadcast_result(const BroadcastResultView& view);
std::string serialize_nft_details(const NftDetailsView& view);

}  // namespace brevane::core
