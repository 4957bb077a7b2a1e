#pragma once
// The command module of the local stores, the NFT cache, the history export and the NFT
// metadata fetch, and the command that clears a store or a cache.
#include <optional>
#include <string>

#include "command_contract/dispatcher.h"
#include "commands/commands_network_cache_args.h"

namespace brevane::app {

// Kinds "history", "nft" (also "nft_media", "nft_images"), "nft_details", "address_book",
// trimmed and ASCII lower-cased; any other: "Unknown cache type." before any lock or wallet.
std::expected<void, std::string> clear_wallet_cache(CommandContext& ctx, ClearWalletCacheArgs args);

// Each store command reads or writes its store as local_stores.h, nft_cache.h and
// ipfs_metadata.h describe, with the command's arguments.
std::expected<JsonText, std::string> read_local_transaction_cache(CommandContext& ctx,
                                                                  ReadLocalTransactionCacheArgs);
std::expected<void, std::string> write_local_transaction_cache(CommandContext& ctx,
                                                               WriteLocalTransactionCacheArgs args);
std::expected<JsonText, std::string> read_local_transaction_index(CommandContext& ctx,
                                                                  ReadLocalTransactionIndexArgs);
std::expected<std::string, std::string> read_local_transaction_index_stamp(
    CommandContext& ctx, ReadLocalTransactionIndexStampArgs);
std::expected<JsonText, std::string> read_local_transaction_history_page(
    CommandContext& ctx, ReadLocalTransactionHistoryPageArgs args);
std::expected<void, std::string> write_local_transaction_index(CommandContext& ctx,
                                                               WriteLocalTransactionIndexArgs args);
std::expected<JsonText, std::string> read_local_transaction_record(
    CommandContext& ctx, ReadLocalTransactionRecordArgs args);
std::expected<JsonText, std::string> read_local_transaction_records(
    CommandContext& ctx, ReadLocalTransactionRecordsArgs args);
std::expected<void, std::string> write_local_transaction_record(
    CommandContext& ctx, WriteLocalTransactionRecordArgs args);
std::expected<void, std::string> write_local_transaction_records(
    CommandContext& ctx, WriteLocalTransactionRecordsArgs args);
std::expected<JsonText, std::string> append_local_transaction_history(
    CommandContext& ctx, AppendLocalTransactionHistoryArgs args);
std::expected<void, std::string> write_local_transaction_sync_times(
    CommandContext& ctx, WriteLocalTransactionSyncTimesArgs args);
std::expected<JsonText, std::string> read_address_book(CommandContext& ctx, ReadAddressBookArgs);
std::expected<void, std::string> write_address_book(CommandContext& ctx, WriteAddressBookArgs args);
std::expected<JsonText, std::string> read_storage_labels(CommandContext& ctx,
                                                         ReadStorageLabelsArgs);
std::expected<void, std::string> write_storage_labels(CommandContext& ctx,
                                                      WriteStorageLabelsArgs args);
std::expected<std::optional<std::string>, std::string> save_history_export(
    Platform& platform, SaveHistoryExportArgs args);
std::expected<JsonText, std::string> write_nft_cache(CommandContext& ctx, WriteNftCacheArgs args);
std::expected<JsonText, std::string> read_nft_cache(CommandContext& ctx, ReadNftCacheArgs args);
std::expected<void, std::string> prune_nft_cache(CommandContext& ctx, PruneNftCacheArgs args);
std::expected<JsonText, std::string> fetch_ipfs_metadata(Platform& platform,
                                                         FetchIpfsMetadataArgs args);

// The local store commands, the NFT cache, the history export and the NFT metadata fetch.
void register_store_commands(CommandRegistry& registry);

}  // namespace brevane::app
