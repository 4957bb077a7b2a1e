#pragma once
// The 85 commands of the command bridge, declared once: for each, its exact name, whether it
// takes the shared state, where it runs, and its arguments in reading order with their types (the
// members of its argument struct, listed by `for_each_field`). Command bodies take these structs;
// register them with CommandRegistry (dispatcher.h).
//
// Argument types: text std::string (the wallet key and private keys core::SecretString),
// optional text std::optional<...> (a missing key or null is absent), boolean bool, unsigned
// 8/16/32-bit std::uint8_t/16/32, list of text std::vector<std::string>, GuiSettingsView.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/secret.h"
#include "views/command_views.h"

namespace brevane::app {

enum class Runs {
  kWindowThread,  // inline, on the thread that delivered the call
  kTask,          // as a task on the command pool
};

inline constexpr bool kTakesState = true;
inline constexpr bool kNoState = false;

struct CommandInfo {
  std::string_view name;
  bool takes_state = false;
  Runs runs = Runs::kTask;
};

template <class... Args>
struct CommandList {};

struct ActiveLoanContractsArgs {
  static constexpr CommandInfo kCommand{"active_loan_contracts", kTakesState, Runs::kTask};
  std::string broadcast_node;
  void for_each_field(auto&& f) { f("broadcastNode", broadcast_node); }
};
struct ActiveWalletArgs {
  static constexpr CommandInfo kCommand{"active_wallet", kTakesState, Runs::kTask};
  void for_each_field(auto&&) {}
};
struct BackupActiveWalletImageArgs {
  static constexpr CommandInfo kCommand{"backup_active_wallet_image", kTakesState, Runs::kTask};
  void for_each_field(auto&&) {}
};
struct BackupActiveWalletPrivateKeyArgs {
  static constexpr CommandInfo kCommand{"backup_active_wallet_private_key", kTakesState,
                                        Runs::kTask};
  core::SecretString wallet_key;
  void for_each_field(auto&& f) { f("walletKey", wallet_key); }
};
struct BroadcastBurnTransactionArgs {
  static constexpr CommandInfo kCommand{"broadcast_burn_transaction", kTakesState, Runs::kTask};
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string coin;
  std::uint32_t nft_series = 0;
  std::string value;
  std::string txfee;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("coin", coin);
    f("nftSeries", nft_series);
    f("value", value);
    f("txfee", txfee);
  }
};
struct BroadcastCollateralClaimTransactionArgs {
  static constexpr CommandInfo kCommand{"broadcast_collateral_claim_transaction", kTakesState,
                                        Runs::kTask};
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string contract_hash;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("contractHash", contract_hash);
  }
};
struct BroadcastCreateNftTransactionArgs {
  static constexpr CommandInfo kCommand{"broadcast_create_nft_transaction", kTakesState,
                                        Runs::kTask};
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::uint8_t series = 0;
  std::uint8_t ownership_type = 0;
  std::string nft_name;
  std::string item_ipfs;
  std::uint32_t count = 0;
  std::string description;
  std::string txfee;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("series", series);
    f("ownershipType", ownership_type);
    f("nftName", nft_name);
    f("itemIpfs", item_ipfs);
    f("count", count);
    f("description", description);
    f("txfee", txfee);
  }
};
struct BroadcastCreateTokenTransactionArgs {
  static constexpr CommandInfo kCommand{"broadcast_create_token_transaction", kTakesState,
                                        Runs::kTask};
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string ticker;
  std::string number;
  bool allow_more = false;
  std::string txfee;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("ticker", ticker);
    f("number", number);
    f("allowMore", allow_more);
    f("txfee", txfee);
  }
};
struct BroadcastDataStorageTransactionArgs {
  static constexpr CommandInfo kCommand{"broadcast_data_storage_transaction", kTakesState,
                                        Runs::kTask};
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string mode;
  std::string value_type;
  std::string storage_key;
  std::string field_key;
  std::string value;
  std::string previous_hash;
  std::string txfee;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("mode", mode);
    f("valueType", value_type);
    f("storageKey", storage_key);
    f("fieldKey", field_key);
    f("value", value);
    f("previousHash", previous_hash);
    f("txfee", txfee);
  }
};
struct BroadcastDeleteStorageTransactionArgs {
  static constexpr CommandInfo kCommand{"broadcast_delete_storage_transaction", kTakesState,
                                        Runs::kTask};
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string storage_key;
  std::string field_key;
  std::string txfee;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("storageKey", storage_key);
    f("fieldKey", field_key);
    f("txfee", txfee);
  }
};
struct BroadcastIssueTokenTransactionArgs {
  static constexpr CommandInfo kCommand{"broadcast_issue_token_transaction", kTakesState,
                                        Runs::kTask};
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string ticker;
  std::string number;
  std::string txfee;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("ticker", ticker);
    f("number", number);
    f("txfee", txfee);
  }
};
struct BroadcastLoanPaymentTransactionArgs {
  static constexpr CommandInfo kCommand{"broadcast_loan_payment_transaction", kTakesState,
                                        Runs::kTask};
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string contract_hash;
  std::string payback_amount;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("contractHash", contract_hash);
    f("paybackAmount", payback_amount);
  }
};
struct BroadcastMarketingTransactionArgs {
  static constexpr CommandInfo kCommand{"broadcast_marketing_transaction", kTakesState,
                                        Runs::kTask};
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string campaign;
  std::string ad_type;
  std::string keyword;
  std::string displayed;
  std::uint8_t impression = 0;
  std::uint8_t click = 0;
  std::uint16_t impression_value = 0;
  std::uint16_t click_value = 0;
  std::string txfee;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("campaign", campaign);
    f("adType", ad_type);
    f("keyword", keyword);
    f("displayed", displayed);
    f("impression", impression);
    f("click", click);
    f("impressionValue", impression_value);
    f("clickValue", click_value);
    f("txfee", txfee);
  }
};
struct BroadcastTransferTransactionArgs {
  static constexpr CommandInfo kCommand{"broadcast_transfer_transaction", kTakesState, Runs::kTask};
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string receiver;
  std::string coin;
  std::uint32_t nft_series = 0;
  std::string value;
  std::string txfee;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("receiver", receiver);
    f("coin", coin);
    f("nftSeries", nft_series);
    f("value", value);
    f("txfee", txfee);
  }
};
struct BroadcastUnbroadcastTransactionArgs {
  static constexpr CommandInfo kCommand{"broadcast_unbroadcast_transaction", kTakesState,
                                        Runs::kTask};
  std::string broadcast_node;
  std::string file_name;
  void for_each_field(auto&& f) {
    f("broadcastNode", broadcast_node);
    f("fileName", file_name);
  }
};
struct BroadcastVanityAddressTransactionArgs {
  static constexpr CommandInfo kCommand{"broadcast_vanity_address_transaction", kTakesState,
                                        Runs::kTask};
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string vanity_name;
  std::string txfee;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("vanityName", vanity_name);
    f("txfee", txfee);
  }
};
struct CheckVanityAddressAvailabilityArgs {
  static constexpr CommandInfo kCommand{"check_vanity_address_availability", kTakesState,
                                        Runs::kTask};
  std::string broadcast_node;
  std::string vanity_name;
  void for_each_field(auto&& f) {
    f("broadcastNode", broadcast_node);
    f("vanityName", vanity_name);
  }
};
struct CheckWalletRegistrationArgs {
  static constexpr CommandInfo kCommand{"check_wallet_registration", kTakesState, Runs::kTask};
  std::string broadcast_node;
  void for_each_field(auto&& f) { f("broadcastNode", broadcast_node); }
};
struct ClaimableCollateralContractsArgs {
  static constexpr CommandInfo kCommand{"claimable_collateral_contracts", kTakesState, Runs::kTask};
  std::string broadcast_node;
  void for_each_field(auto&& f) { f("broadcastNode", broadcast_node); }
};
struct ClearSystemClipboardArgs {
  static constexpr CommandInfo kCommand{"clear_system_clipboard", kNoState, Runs::kWindowThread};
  void for_each_field(auto&&) {}
};
struct ClearWalletCacheArgs {
  static constexpr CommandInfo kCommand{"clear_wallet_cache", kTakesState, Runs::kTask};
  std::string cache_kind;
  void for_each_field(auto&& f) { f("cacheKind", cache_kind); }
};
struct CollateralStatusArgs {
  static constexpr CommandInfo kCommand{"collateral_status", kTakesState, Runs::kTask};
  std::string broadcast_node;
  std::string contract_hash;
  void for_each_field(auto&& f) {
    f("broadcastNode", broadcast_node);
    f("contractHash", contract_hash);
  }
};
struct CreateWalletArgs {
  static constexpr CommandInfo kCommand{"create_wallet", kTakesState, Runs::kTask};
  std::string network;
  std::string wallet_name;
  core::SecretString wallet_key;
  void for_each_field(auto&& f) {
    f("network", network);
    f("walletName", wallet_name);
    f("walletKey", wallet_key);
  }
};
struct CurrentBlockHeightArgs {
  static constexpr CommandInfo kCommand{"current_block_height", kTakesState, Runs::kTask};
  std::string broadcast_node;
  void for_each_field(auto&& f) { f("broadcastNode", broadcast_node); }
};
struct DeleteUnbroadcastTransactionArgs {
  static constexpr CommandInfo kCommand{"delete_unbroadcast_transaction", kNoState, Runs::kTask};
  std::string file_name;
  void for_each_field(auto&& f) { f("fileName", file_name); }
};
struct FetchIpfsMetadataArgs {
  static constexpr CommandInfo kCommand{"fetch_ipfs_metadata", kNoState, Runs::kTask};
  std::string ipfs_path;
  std::string gateway;
  void for_each_field(auto&& f) {
    f("ipfsPath", ipfs_path);
    f("gateway", gateway);
  }
};
struct GetActiveWalletBalancesArgs {
  static constexpr CommandInfo kCommand{"get_active_wallet_balances", kTakesState, Runs::kTask};
  std::string broadcast_node;
  void for_each_field(auto&& f) { f("broadcastNode", broadcast_node); }
};
struct GetAppStatusArgs {
  static constexpr CommandInfo kCommand{"get_app_status", kNoState, Runs::kWindowThread};
  void for_each_field(auto&&) {}
};
struct ImportPrivateKeyImageWalletArgs {
  static constexpr CommandInfo kCommand{"import_private_key_image_wallet", kTakesState,
                                        Runs::kTask};
  std::string network;
  std::string wallet_name;
  core::SecretString wallet_key;
  std::string image_path;
  void for_each_field(auto&& f) {
    f("network", network);
    f("walletName", wallet_name);
    f("walletKey", wallet_key);
    f("imagePath", image_path);
  }
};
struct ImportPrivateKeyWalletArgs {
  static constexpr CommandInfo kCommand{"import_private_key_wallet", kTakesState, Runs::kTask};
  std::string network;
  std::string wallet_name;
  core::SecretString wallet_key;
  core::SecretString private_key;
  void for_each_field(auto&& f) {
    f("network", network);
    f("walletName", wallet_name);
    f("walletKey", wallet_key);
    f("privateKey", private_key);
  }
};
struct ImportUnbroadcastTransactionArgs {
  static constexpr CommandInfo kCommand{"import_unbroadcast_transaction", kTakesState, Runs::kTask};
  std::string broadcast_node;
  void for_each_field(auto&& f) { f("broadcastNode", broadcast_node); }
};
struct IssueTokenDetailsArgs {
  static constexpr CommandInfo kCommand{"issue_token_details", kTakesState, Runs::kTask};
  std::string broadcast_node;
  std::string ticker;
  void for_each_field(auto&& f) {
    f("broadcastNode", broadcast_node);
    f("ticker", ticker);
  }
};
struct LatestAddressTransactionsArgs {
  static constexpr CommandInfo kCommand{"latest_address_transactions", kTakesState, Runs::kTask};
  std::string broadcast_node;
  std::uint32_t limit = 0;
  void for_each_field(auto&& f) {
    f("broadcastNode", broadcast_node);
    f("limit", limit);
  }
};
struct ListBroadcastNodesArgs {
  static constexpr CommandInfo kCommand{"list_broadcast_nodes", kNoState, Runs::kTask};
  void for_each_field(auto&&) {}
};
struct ListUnbroadcastTransactionsArgs {
  static constexpr CommandInfo kCommand{"list_unbroadcast_transactions", kTakesState, Runs::kTask};
  void for_each_field(auto&&) {}
};
struct ListWalletsArgs {
  static constexpr CommandInfo kCommand{"list_wallets", kNoState, Runs::kTask};
  std::string network;
  void for_each_field(auto&& f) { f("network", network); }
};
struct LoadUnbroadcastTransactionArgs {
  static constexpr CommandInfo kCommand{"load_unbroadcast_transaction", kTakesState, Runs::kTask};
  std::string file_name;
  void for_each_field(auto&& f) { f("fileName", file_name); }
};
struct LoadWalletArgs {
  static constexpr CommandInfo kCommand{"load_wallet", kTakesState, Runs::kTask};
  std::string wallet_path;
  core::SecretString wallet_key;
  void for_each_field(auto&& f) {
    f("walletPath", wallet_path);
    f("walletKey", wallet_key);
  }
};
struct LoanContractsArgs {
  static constexpr CommandInfo kCommand{"loan_contracts", kTakesState, Runs::kTask};
  std::string broadcast_node;
  void for_each_field(auto&& f) { f("broadcastNode", broadcast_node); }
};
struct LockWalletArgs {
  static constexpr CommandInfo kCommand{"lock_wallet", kTakesState, Runs::kWindowThread};
  void for_each_field(auto&&) {}
};
struct LookupAddressVanityArgs {
  static constexpr CommandInfo kCommand{"lookup_address_vanity", kTakesState, Runs::kTask};
  std::string broadcast_node;
  std::string address;
  void for_each_field(auto&& f) {
    f("broadcastNode", broadcast_node);
    f("address", address);
  }
};
struct MarketingCampaignHistoryArgs {
  static constexpr CommandInfo kCommand{"marketing_campaign_history", kTakesState, Runs::kTask};
  std::string broadcast_node;
  std::string advertiser;
  std::string campaign;
  std::uint32_t skip = 0;
  std::uint32_t limit = 0;
  void for_each_field(auto&& f) {
    f("broadcastNode", broadcast_node);
    f("advertiser", advertiser);
    f("campaign", campaign);
    f("skip", skip);
    f("limit", limit);
  }
};
struct NetworkInfoArgs {
  static constexpr CommandInfo kCommand{"network_info", kTakesState, Runs::kTask};
  std::string broadcast_node;
  void for_each_field(auto&& f) { f("broadcastNode", broadcast_node); }
};
struct NftDetailsArgs {
  static constexpr CommandInfo kCommand{"nft_details", kTakesState, Runs::kTask};
  std::string broadcast_node;
  std::string nft_name;
  std::uint32_t series = 0;
  void for_each_field(auto&& f) {
    f("broadcastNode", broadcast_node);
    f("nftName", nft_name);
    f("series", series);
  }
};
struct NftListArgs {
  static constexpr CommandInfo kCommand{"nft_list", kTakesState, Runs::kTask};
  std::string broadcast_node;
  void for_each_field(auto&& f) { f("broadcastNode", broadcast_node); }
};
struct OpenExternalUrlArgs {
  static constexpr CommandInfo kCommand{"open_external_url", kNoState, Runs::kWindowThread};
  std::string url;
  void for_each_field(auto&& f) { f("url", url); }
};
struct PagedAddressHistoryArgs {
  static constexpr CommandInfo kCommand{"paged_address_history", kTakesState, Runs::kTask};
  std::string broadcast_node;
  std::uint32_t skip = 0;
  std::uint32_t limit = 0;
  void for_each_field(auto&& f) {
    f("broadcastNode", broadcast_node);
    f("skip", skip);
    f("limit", limit);
  }
};
struct PrintableWalletBackupArgs {
  static constexpr CommandInfo kCommand{"printable_wallet_backup", kTakesState, Runs::kTask};
  core::SecretString wallet_key;
  void for_each_field(auto&& f) { f("walletKey", wallet_key); }
};
struct PruneNftCacheArgs {
  static constexpr CommandInfo kCommand{"prune_nft_cache", kTakesState, Runs::kTask};
  std::vector<std::string> keep_keys;
  void for_each_field(auto&& f) { f("keepKeys", keep_keys); }
};
struct ReadAddressBookArgs {
  static constexpr CommandInfo kCommand{"read_address_book", kTakesState, Runs::kTask};
  void for_each_field(auto&&) {}
};
struct ReadGuiSettingsArgs {
  static constexpr CommandInfo kCommand{"read_gui_settings", kNoState, Runs::kTask};
  void for_each_field(auto&&) {}
};
struct ReadLocalTransactionCacheArgs {
  static constexpr CommandInfo kCommand{"read_local_transaction_cache", kTakesState, Runs::kTask};
  void for_each_field(auto&&) {}
};
struct ReadLocalTransactionIndexArgs {
  static constexpr CommandInfo kCommand{"read_local_transaction_index", kTakesState, Runs::kTask};
  void for_each_field(auto&&) {}
};
struct ReadLocalTransactionRecordArgs {
  static constexpr CommandInfo kCommand{"read_local_transaction_record", kTakesState, Runs::kTask};
  std::string file_name;
  void for_each_field(auto&& f) { f("fileName", file_name); }
};
struct ReadNftCacheArgs {
  static constexpr CommandInfo kCommand{"read_nft_cache", kTakesState, Runs::kTask};
  std::string nft_name;
  std::uint32_t series = 0;
  void for_each_field(auto&& f) {
    f("nftName", nft_name);
    f("series", series);
  }
};
struct ReadStorageLabelsArgs {
  static constexpr CommandInfo kCommand{"read_storage_labels", kTakesState, Runs::kTask};
  void for_each_field(auto&&) {}
};
struct RegisterActiveWalletArgs {
  static constexpr CommandInfo kCommand{"register_active_wallet", kTakesState, Runs::kTask};
  std::string broadcast_node;
  void for_each_field(auto&& f) { f("broadcastNode", broadcast_node); }
};
struct SaveBurnTransactionArgs {
  static constexpr CommandInfo kCommand{"save_burn_transaction", kTakesState, Runs::kTask};
  std::optional<core::SecretString> wallet_key;
  std::string coin;
  std::uint32_t nft_series = 0;
  std::string value;
  std::string txfee;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("coin", coin);
    f("nftSeries", nft_series);
    f("value", value);
    f("txfee", txfee);
  }
};
struct SaveCollateralClaimTransactionArgs {
  static constexpr CommandInfo kCommand{"save_collateral_claim_transaction", kTakesState,
                                        Runs::kTask};
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string contract_hash;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("contractHash", contract_hash);
  }
};
struct SaveCreateNftTransactionArgs {
  static constexpr CommandInfo kCommand{"save_create_nft_transaction", kTakesState, Runs::kTask};
  std::optional<core::SecretString> wallet_key;
  std::uint8_t series = 0;
  std::uint8_t ownership_type = 0;
  std::string nft_name;
  std::string item_ipfs;
  std::uint32_t count = 0;
  std::string description;
  std::string txfee;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("series", series);
    f("ownershipType", ownership_type);
    f("nftName", nft_name);
    f("itemIpfs", item_ipfs);
    f("count", count);
    f("description", description);
    f("txfee", txfee);
  }
};
struct SaveCreateTokenTransactionArgs {
  static constexpr CommandInfo kCommand{"save_create_token_transaction", kTakesState, Runs::kTask};
  std::optional<core::SecretString> wallet_key;
  std::string ticker;
  std::string number;
  bool allow_more = false;
  std::string txfee;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("ticker", ticker);
    f("number", number);
    f("allowMore", allow_more);
    f("txfee", txfee);
  }
};
struct SaveDataStorageTransactionArgs {
  static constexpr CommandInfo kCommand{"save_data_storage_transaction", kTakesState, Runs::kTask};
  std::optional<core::SecretString> wallet_key;
  std::string mode;
  std::string value_type;
  std::string storage_key;
  std::string field_key;
  std::string value;
  std::string previous_hash;
  std::string txfee;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("mode", mode);
    f("valueType", value_type);
    f("storageKey", storage_key);
    f("fieldKey", field_key);
    f("value", value);
    f("previousHash", previous_hash);
    f("txfee", txfee);
  }
};
struct SaveGuiSettingsArgs {
  static constexpr CommandInfo kCommand{"save_gui_settings", kNoState, Runs::kTask};
  core::GuiSettingsView settings;
  void for_each_field(auto&& f) { f("settings", settings); }
};
struct SaveHistoryExportArgs {
  static constexpr CommandInfo kCommand{"save_history_export", kNoState, Runs::kTask};
  std::string default_file_name;
  std::string format;
  std::string contents;
  void for_each_field(auto&& f) {
    f("defaultFileName", default_file_name);
    f("format", format);
    f("contents", contents);
  }
};
struct SaveIssueTokenTransactionArgs {
  static constexpr CommandInfo kCommand{"save_issue_token_transaction", kTakesState, Runs::kTask};
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string ticker;
  std::string number;
  std::string txfee;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("ticker", ticker);
    f("number", number);
    f("txfee", txfee);
  }
};
struct SaveLoanOfferArgs {
  static constexpr CommandInfo kCommand{"save_loan_offer", kTakesState, Runs::kTask};
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string loan_coin;
  std::string loan_amount;
  std::string borrower;
  std::string collateral;
  std::string collateral_amount;
  std::string payment_period;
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
struct SaveLoanPaymentTransactionArgs {
  static constexpr CommandInfo kCommand{"save_loan_payment_transaction", kTakesState, Runs::kTask};
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string contract_hash;
  std::string payback_amount;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("contractHash", contract_hash);
    f("paybackAmount", payback_amount);
  }
};
struct SaveMarketingTransactionArgs {
  static constexpr CommandInfo kCommand{"save_marketing_transaction", kTakesState, Runs::kTask};
  std::optional<core::SecretString> wallet_key;
  std::string campaign;
  std::string ad_type;
  std::string keyword;
  std::string displayed;
  std::uint8_t impression = 0;
  std::uint8_t click = 0;
  std::uint16_t impression_value = 0;
  std::uint16_t click_value = 0;
  std::string txfee;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("campaign", campaign);
    f("adType", ad_type);
    f("keyword", keyword);
    f("displayed", displayed);
    f("impression", impression);
    f("click", click);
    f("impressionValue", impression_value);
    f("clickValue", click_value);
    f("txfee", txfee);
  }
};
struct SaveSwapOfferArgs {
  static constexpr CommandInfo kCommand{"save_swap_offer", kTakesState, Runs::kTask};
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string ticker1;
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
struct SaveTransferTransactionArgs {
  static constexpr CommandInfo kCommand{"save_transfer_transaction", kTakesState, Runs::kTask};
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string receiver;
  std::string coin;
  std::uint32_t nft_series = 0;
  std::string value;
  std::string txfee;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("receiver", receiver);
    f("coin", coin);
    f("nftSeries", nft_series);
    f("value", value);
    f("txfee", txfee);
  }
};
struct SaveVanityAddressTransactionArgs {
  static constexpr CommandInfo kCommand{"save_vanity_address_transaction", kTakesState,
                                        Runs::kTask};
  std::optional<core::SecretString> wallet_key;
  std::string vanity_name;
  std::string txfee;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("vanityName", vanity_name);
    f("txfee", txfee);
  }
};
struct SelectPrivateKeyImageArgs {
  static constexpr CommandInfo kCommand{"select_private_key_image", kNoState, Runs::kTask};
  std::string network;
  void for_each_field(auto&& f) { f("network", network); }
};
struct SelectSettingsPathArgs {
  static constexpr CommandInfo kCommand{"select_settings_path", kNoState, Runs::kWindowThread};
  std::string kind;
  std::string current_path;
  void for_each_field(auto&& f) {
    f("kind", kind);
    f("currentPath", current_path);
  }
};
struct SelectWalletFileArgs {
  static constexpr CommandInfo kCommand{"select_wallet_file", kNoState, Runs::kTask};
  std::string network;
  void for_each_field(auto&& f) { f("network", network); }
};
struct SignUnbroadcastTransactionArgs {
  static constexpr CommandInfo kCommand{"sign_unbroadcast_transaction", kTakesState, Runs::kTask};
  std::optional<core::SecretString> wallet_key;
  std::string broadcast_node;
  std::string file_name;
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("broadcastNode", broadcast_node);
    f("fileName", file_name);
  }
};
struct TestBroadcastNodeTimeArgs {
  static constexpr CommandInfo kCommand{"test_broadcast_node_time", kTakesState, Runs::kTask};
  std::string broadcast_node;
  void for_each_field(auto&& f) { f("broadcastNode", broadcast_node); }
};
struct TokenCatalogArgs {
  static constexpr CommandInfo kCommand{"token_catalog", kTakesState, Runs::kTask};
  std::string broadcast_node;
  void for_each_field(auto&& f) { f("broadcastNode", broadcast_node); }
};
struct TokenListArgs {
  static constexpr CommandInfo kCommand{"token_list", kTakesState, Runs::kTask};
  std::string broadcast_node;
  void for_each_field(auto&& f) { f("broadcastNode", broadcast_node); }
};
struct TransactionByTxidArgs {
  static constexpr CommandInfo kCommand{"transaction_by_txid", kTakesState, Runs::kTask};
  std::string broadcast_node;
  std::string txid;
  void for_each_field(auto&& f) {
    f("broadcastNode", broadcast_node);
    f("txid", txid);
  }
};
struct WriteAddressBookArgs {
  static constexpr CommandInfo kCommand{"write_address_book", kTakesState, Runs::kTask};
  std::string address_book_json;
  void for_each_field(auto&& f) { f("addressBookJson", address_book_json); }
};
struct WriteLocalTransactionCacheArgs {
  static constexpr CommandInfo kCommand{"write_local_transaction_cache", kTakesState, Runs::kTask};
  std::string cache_json;
  void for_each_field(auto&& f) { f("cacheJson", cache_json); }
};
struct WriteLocalTransactionIndexArgs {
  static constexpr CommandInfo kCommand{"write_local_transaction_index", kTakesState, Runs::kTask};
  std::string index_json;
  void for_each_field(auto&& f) { f("indexJson", index_json); }
};
struct WriteLocalTransactionRecordArgs {
  static constexpr CommandInfo kCommand{"write_local_transaction_record", kTakesState, Runs::kTask};
  std::string file_name;
  std::string record_json;
  void for_each_field(auto&& f) {
    f("fileName", file_name);
    f("recordJson", record_json);
  }
};
struct WriteNftCacheArgs {
  static constexpr CommandInfo kCommand{"write_nft_cache", kTakesState, Runs::kTask};
  std::string nft_name;
  std::uint32_t series = 0;
  std::string detail_json;
  std::string metadata_json;
  std::string image_url;
  void for_each_field(auto&& f) {
    f("nftName", nft_name);
    f("series", series);
    f("detailJson", detail_json);
    f("metadataJson", metadata_json);
    f("imageUrl", image_url);
  }
};
struct WriteStorageLabelsArgs {
  static constexpr CommandInfo kCommand{"write_storage_labels", kTakesState, Runs::kTask};
  std::string storage_labels_json;
  void for_each_field(auto&& f) { f("storageLabelsJson", storage_labels_json); }
};
using AllCommandArgs = CommandList<
    ActiveLoanContractsArgs, ActiveWalletArgs, BackupActiveWalletImageArgs,
    BackupActiveWalletPrivateKeyArgs, BroadcastBurnTransactionArgs,
    BroadcastCollateralClaimTransactionArgs, BroadcastCreateNftTransactionArgs,
    BroadcastCreateTokenTransactionArgs, BroadcastDataStorageTransactionArgs,
    BroadcastDeleteStorageTransactionArgs, BroadcastIssueTokenTransactionArgs,
    BroadcastLoanPaymentTransactionArgs, BroadcastMarketingTransactionArgs,
    BroadcastTransferTransactionArgs, BroadcastUnbroadcastTransactionArgs,
    BroadcastVanityAddressTransactionArgs, CheckVanityAddressAvailabilityArgs,
    CheckWalletRegistrationArgs, ClaimableCollateralContractsArgs, ClearSystemClipboardArgs,
    ClearWalletCacheArgs, CollateralStatusArgs, CreateWalletArgs, CurrentBlockHeightArgs,
    DeleteUnbroadcastTransactionArgs, FetchIpfsMetadataArgs, GetActiveWalletBalancesArgs,
    GetAppStatusArgs, ImportPrivateKeyImageWalletArgs, ImportPrivateKeyWalletArgs,
    ImportUnbroadcastTransactionArgs, IssueTokenDetailsArgs, LatestAddressTransactionsArgs,
    ListBroadcastNodesArgs, ListUnbroadcastTransactionsArgs, ListWalletsArgs,
    LoadUnbroadcastTransactionArgs, LoadWalletArgs, LoanContractsArgs, LockWalletArgs,
    LookupAddressVanityArgs, MarketingCampaignHistoryArgs, NetworkInfoArgs, NftDetailsArgs,
    NftListArgs, OpenExternalUrlArgs, PagedAddressHistoryArgs, PrintableWalletBackupArgs,
    PruneNftCacheArgs, ReadAddressBookArgs, ReadGuiSettingsArgs, ReadLocalTransactionCacheArgs,
    ReadLocalTransactionIndexArgs, ReadLocalTransactionRecordArgs, ReadNftCacheArgs,
    ReadStorageLabelsArgs, RegisterActiveWalletArgs, SaveBurnTransactionArgs,
    SaveCollateralClaimTransactionArgs, SaveCreateNftTransactionArgs,
    SaveCreateTokenTransactionArgs, SaveDataStorageTransactionArgs, SaveGuiSettingsArgs,
    SaveHistoryExportArgs, SaveIssueTokenTransactionArgs, SaveLoanOfferArgs,
    SaveLoanPaymentTransactionArgs, SaveMarketingTransactionArgs, SaveSwapOfferArgs,
    SaveTransferTransactionArgs, SaveVanityAddressTransactionArgs, SelectPrivateKeyImageArgs,
    SelectSettingsPathArgs, SelectWalletFileArgs, SignUnbroadcastTransactionArgs,
    TestBroadcastNodeTimeArgs, TokenCatalogArgs, TokenListArgs, TransactionByTxidArgs,
    WriteAddressBookArgs, WriteLocalTransactionCacheArgs, WriteLocalTransactionIndexArgs,
    WriteLocalTransactionRecordArgs, WriteNftCacheArgs, WriteStorageLabelsArgs>;

inline constexpr std::size_t kCommandCount = 85;
// Command names outside these lengths are refused without a comparison.
inline constexpr std::size_t kShortestCommandName = 8;
inline constexpr std::size_t kLongestCommandName = 38;

namespace table_detail {
template <class... Args>
constexpr auto infos(CommandList<Args...>) {
  return std::array<CommandInfo, sizeof...(Args)>{Args::kCommand...};
}
}  // namespace table_detail

// Sorted by name.
inline constexpr auto kCommandTable = table_detail::infos(AllCommandArgs{});

static_assert(kCommandTable.size() == kCommandCount);
static_assert(std::ranges::adjacent_find(kCommandTable, std::ranges::greater_equal{},
                                         &CommandInfo::name) == kCommandTable.end(),
              "the command table must be sorted by name without repeats");

// The row of an exact command name (byte for byte, whole length), or nothing. Allocates nothing.
constexpr std::optional<std::size_t> find_command(std::string_view name) {
  if (name.size() < kShortestCommandName || name.size() > kLongestCommandName) return std::nullopt;
  auto it = std::ranges::lower_bound(kCommandTable, name, {}, &CommandInfo::name);
  if (it == kCommandTable.end() || it->name != name) return std::nullopt;
  return static_cast<std::size_t>(it - kCommandTable.begin());
}

// The row of an argument struct.
template <class Args>
constexpr std::size_t command_index() {
  constexpr auto index = find_command(Args::kCommand.name);
  static_assert(index.has_value(), "argument struct is not in the command table");
  return *index;
}

// An argument as the table declares it; used to describe the table.
enum class ArgType { kText, kOptionalText, kBoolean, kU8, kU16, kU32, kTextList, kGuiSettings };
struct ArgSpec {
  std::string_view key;
  ArgType type;
};

// The arguments of each row, in reading order.
std::vector<ArgSpec> command_arguments(std::size_t index);

}  // namespace brevane::app
