#pragma once
// The commands of the active wallet's local stores beside its wallet file: the history cache,
// address book, storage-label and history-export commands (where the stores live and the rules
// of their text: store_files.h). The documents themselves are the page's; here
// they are only JSON text that must parse.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "command_contract/dispatcher.h"
#include "wallet_app/commands_network_cache_args.h"
#include "wallet_app/store_files.h"

namespace brevane::app {

// The trimmed record file name: 13 bytes, eight ASCII digits then ".json".
std::expected<std::string, std::string> check_transaction_record_name(std::string_view name);

std::expected<std::string, std::string> read_local_transaction_cache(
    CommandContext& ctx, ReadLocalTransactionCacheArgs args);
std::expected<void, std::string> write_local_transaction_cache(CommandContext& ctx,
                                                               WriteLocalTransactionCacheArgs args);
std::expected<std::string, std::string> read_local_transaction_index(
    CommandContext& ctx, ReadLocalTransactionIndexArgs args);
std::expected<void, std::string> write_local_transaction_index(CommandContext& ctx,
                                                               WriteLocalTransactionIndexArgs args);
std::expected<std::string, std::string> read_local_transaction_record(
    CommandContext& ctx, ReadLocalTransactionRecordArgs args);
std::expected<void, std::string> write_local_transaction_record(
    CommandContext& ctx, WriteLocalTransactionRecordArgs args);
std::expected<std::string, std::string> read_address_book(CommandContext& ctx,
                                                          ReadAddressBookArgs args);
std::expected<void, std::string> write_address_book(CommandContext& ctx, WriteAddressBookArgs args);
std::expected<std::string, std::string> read_storage_labels(CommandContext& ctx,
                                                            ReadStorageLabelsArgs args);
std::expected<void, std::string> write_storage_labels(CommandContext& ctx,
                                                      WriteStorageLabelsArgs args);
// The saved path, or null when the user cancels the save dialog. Needs no wallet.
std::expected<std::optional<std::string>, std::string> save_history_export(
    Platform& platform, SaveHistoryExportArgs args);

}  // namespace brevane::app
