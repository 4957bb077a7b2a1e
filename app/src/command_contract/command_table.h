#pragma once
// The 92 commands of the command bridge, one row each: its exact name, whether it takes the
// shared state (the body of a row without it is handed only the platform) and where it runs. Each
// command module declares the argument structs of its rows beside it
// (commands/commands_wallet_args.h, ...): a struct names its row (`kName`) and lists its
// arguments in reading order with their types (`for_each_field`). Command bodies take these
// structs; register them with CommandRegistry (dispatcher.h). main/all_command_args.h lists every
// struct and checks it against these rows.
//
// Argument types: text std::string (the wallet key and private keys core::SecretString),
// optional text std::optional<...> (a missing key or null is absent), boolean bool, optional
// boolean std::optional<bool>, unsigned
// 8/16/32-bit std::uint8_t/16/32, list of text std::vector<std::string>, GuiSettingsView.
#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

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

// A list of argument structs.
template <class... Args>
struct CommandList {};

inline constexpr std::size_t kCommandCount = 92;
// Command names outside these lengths are refused without a comparison.
inline constexpr std::size_t kShortestCommandName = 8;
inline constexpr std::size_t kLongestCommandName = 38;

// Sorted by name.
inline constexpr std::array<CommandInfo, kCommandCount> kCommandTable{
    CommandInfo{"active_loan_contracts", kTakesState, Runs::kTask},
    CommandInfo{"active_wallet", kTakesState, Runs::kTask},
    CommandInfo{"append_local_transaction_history", kTakesState, Runs::kTask},
    CommandInfo{"backup_active_wallet_image", kTakesState, Runs::kTask},
    CommandInfo{"backup_active_wallet_private_key", kTakesState, Runs::kTask},
    CommandInfo{"broadcast_burn_transaction", kTakesState, Runs::kTask},
    CommandInfo{"broadcast_collateral_claim_transaction", kTakesState, Runs::kTask},
    CommandInfo{"broadcast_create_nft_transaction", kTakesState, Runs::kTask},
    CommandInfo{"broadcast_create_token_transaction", kTakesState, Runs::kTask},
    CommandInfo{"broadcast_data_storage_transaction", kTakesState, Runs::kTask},
    CommandInfo{"broadcast_delete_storage_transaction", kTakesState, Runs::kTask},
    CommandInfo{"broadcast_issue_token_transaction", kTakesState, Runs::kTask},
    CommandInfo{"broadcast_loan_payment_transaction", kTakesState, Runs::kTask},
    CommandInfo{"broadcast_marketing_transaction", kTakesState, Runs::kTask},
    CommandInfo{"broadcast_transfer_transaction", kTakesState, Runs::kTask},
    CommandInfo{"broadcast_unbroadcast_transaction", kTakesState, Runs::kTask},
    CommandInfo{"broadcast_vanity_address_transaction", kTakesState, Runs::kTask},
    CommandInfo{"check_vanity_address_availability", kTakesState, Runs::kTask},
    CommandInfo{"check_wallet_registration", kTakesState, Runs::kTask},
    CommandInfo{"claimable_collateral_contracts", kTakesState, Runs::kTask},
    CommandInfo{"clear_system_clipboard", kNoState, Runs::kWindowThread},
    CommandInfo{"clear_wallet_cache", kTakesState, Runs::kTask},
    CommandInfo{"collateral_status", kTakesState, Runs::kTask},
    CommandInfo{"create_wallet", kTakesState, Runs::kTask},
    CommandInfo{"current_block_height", kTakesState, Runs::kTask},
    CommandInfo{"delete_unbroadcast_transaction", kNoState, Runs::kTask},
    CommandInfo{"fetch_ipfs_metadata", kNoState, Runs::kTask},
    CommandInfo{"get_active_wallet_balances", kTakesState, Runs::kTask},
    CommandInfo{"get_app_status", kNoState, Runs::kWindowThread},
    CommandInfo{"import_private_key_image_wallet", kTakesState, Runs::kTask},
    CommandInfo{"import_private_key_wallet", kTakesState, Runs::kTask},
    CommandInfo{"import_unbroadcast_transaction", kTakesState, Runs::kTask},
    CommandInfo{"issue_token_details", kTakesState, Runs::kTask},
    CommandInfo{"latest_address_transactions", kTakesState, Runs::kTask},
    CommandInfo{"list_broadcast_nodes", kNoState, Runs::kTask},
    CommandInfo{"list_unbroadcast_transactions", kTakesState, Runs::kTask},
    CommandInfo{"list_wallets", kNoState, Runs::kTask},
    CommandInfo{"load_unbroadcast_transaction", kTakesState, Runs::kTask},
    CommandInfo{"load_wallet", kTakesState, Runs::kTask},
    CommandInfo{"loan_contracts", kTakesState, Runs::kTask},
    CommandInfo{"lock_wallet", kTakesState, Runs::kWindowThread},
    CommandInfo{"lookup_address_vanity", kTakesState, Runs::kTask},
    CommandInfo{"marketing_campaign_history", kTakesState, Runs::kTask},
    CommandInfo{"network_info", kTakesState, Runs::kTask},
    CommandInfo{"nft_details", kTakesState, Runs::kTask},
    CommandInfo{"nft_list", kTakesState, Runs::kTask},
    CommandInfo{"open_external_url", kNoState, Runs::kWindowThread},
    CommandInfo{"paged_address_history", kTakesState, Runs::kTask},
    CommandInfo{"printable_wallet_backup", kTakesState, Runs::kTask},
    CommandInfo{"prune_nft_cache", kTakesState, Runs::kTask},
    CommandInfo{"read_address_book", kTakesState, Runs::kTask},
    CommandInfo{"read_gui_settings", kNoState, Runs::kTask},
    CommandInfo{"read_local_transaction_cache", kTakesState, Runs::kTask},
    CommandInfo{"read_local_transaction_history_page", kTakesState, Runs::kTask},
    CommandInfo{"read_local_transaction_index", kTakesState, Runs::kTask},
    CommandInfo{"read_local_transaction_index_stamp", kTakesState, Runs::kTask},
    CommandInfo{"read_local_transaction_record", kTakesState, Runs::kTask},
    CommandInfo{"read_local_transaction_records", kTakesState, Runs::kTask},
    CommandInfo{"read_nft_cache", kTakesState, Runs::kTask},
    CommandInfo{"read_storage_labels", kTakesState, Runs::kTask},
    CommandInfo{"register_active_wallet", kTakesState, Runs::kTask},
    CommandInfo{"save_burn_transaction", kTakesState, Runs::kTask},
    CommandInfo{"save_collateral_claim_transaction", kTakesState, Runs::kTask},
    CommandInfo{"save_create_nft_transaction", kTakesState, Runs::kTask},
    CommandInfo{"save_create_token_transaction", kTakesState, Runs::kTask},
    CommandInfo{"save_data_storage_transaction", kTakesState, Runs::kTask},
    CommandInfo{"save_gui_settings", kNoState, Runs::kTask},
    CommandInfo{"save_history_export", kNoState, Runs::kTask},
    CommandInfo{"save_issue_token_transaction", kTakesState, Runs::kTask},
    CommandInfo{"save_loan_offer", kTakesState, Runs::kTask},
    CommandInfo{"save_loan_payment_transaction", kTakesState, Runs::kTask},
    CommandInfo{"save_marketing_transaction", kTakesState, Runs::kTask},
    CommandInfo{"save_swap_offer", kTakesState, Runs::kTask},
    CommandInfo{"save_transfer_transaction", kTakesState, Runs::kTask},
    CommandInfo{"save_vanity_address_transaction", kTakesState, Runs::kTask},
    CommandInfo{"select_broadcast_node", kTakesState, Runs::kTask},
    CommandInfo{"select_private_key_image", kNoState, Runs::kTask},
    CommandInfo{"select_settings_path", kNoState, Runs::kWindowThread},
    CommandInfo{"select_wallet_file", kNoState, Runs::kTask},
    CommandInfo{"sign_unbroadcast_transaction", kTakesState, Runs::kTask},
    CommandInfo{"test_broadcast_node_time", kTakesState, Runs::kTask},
    CommandInfo{"token_catalog", kTakesState, Runs::kTask},
    CommandInfo{"token_list", kTakesState, Runs::kTask},
    CommandInfo{"transaction_by_txid", kTakesState, Runs::kTask},
    CommandInfo{"write_address_book", kTakesState, Runs::kTask},
    CommandInfo{"write_local_transaction_cache", kTakesState, Runs::kTask},
    CommandInfo{"write_local_transaction_index", kTakesState, Runs::kTask},
    CommandInfo{"write_local_transaction_record", kTakesState, Runs::kTask},
    CommandInfo{"write_local_transaction_records", kTakesState, Runs::kTask},
    CommandInfo{"write_local_transaction_sync_times", kTakesState, Runs::kTask},
    CommandInfo{"write_nft_cache", kTakesState, Runs::kTask},
    CommandInfo{"write_storage_labels", kTakesState, Runs::kTask},
};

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

// The row an argument struct names.
template <class Args>
constexpr std::size_t command_index() {
  constexpr auto index = find_command(Args::kName);
  static_assert(index.has_value(), "argument struct is not in the command table");
  return *index;
}

// An argument as the table declares it; used to describe the table.
enum class ArgType {
  kText,
  kOptionalText,
  kBoolean,
  kOptionalBoolean,
  kU8,
  kU16,
  kU32,
  kTextList,
  kGuiSettings,
  kOptionalGuiSettings
};
struct ArgSpec {
  std::string_view key;
  ArgType type;
};

// The arguments of each row, in reading order (defined with the list of every argument struct,
// main/all_command_args.cpp).
std::vector<ArgSpec> command_arguments(std::size_t index);

}  // namespace brevane::app
