/*
 * Clears one kind of local data at a time and registers the handlers of the store commands. The
 * clear command normalizes the kind, then works in the branch that matches it, holding that
 * store's own lock from finding the path to the last removal. Clearing one store therefore does
 * not wait on the locks of the others.
 */
#include "wallet_app/commands_network_cache.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "common/utf8.h"
#include "wallet_app/ipfs_metadata.h"
#include "wallet_app/local_stores.h"
#include "wallet_app/nft_cache.h"

namespace brevane::app {

namespace fs = std::filesystem;

std::expected<void, std::string> clear_wallet_cache(CommandContext& ctx,
                                                    ClearWalletCacheArgs args) {
  const std::string kind = core::ascii_lower(core::trim_unicode(args.cache_kind));
  if (kind == "history") {
    std::lock_guard lock(ctx.state.history_cache_lock);
    // Bumped under the lock before anything is removed, so the count moves even when a later step
    // fails.
    ++ctx.state.history_index_writes;
    const auto file = transaction_cache_path(ctx.state);
    if (!file) return std::unexpected(file.error());
    // The cache file goes before the history folder. A failure here leaves the folder untouched,
    // while a failure on the folder comes after the file is already gone.
    if (auto removed = remove_cache_file(*file); !removed) return removed;
    const auto dir = transaction_history_dir(ctx.state);
    if (!dir) return std::unexpected(dir.error());
    std::error_code ec;
    fs::remove_all(*dir, ec);  // a missing folder is no error
    if (ec) return std::unexpected("Unable to remove " + dir->string() + ": " + ec.message());
    return {};
  }
  if (kind == "address_book") {
    std::lock_guard lock(ctx.state.address_book_lock);
    const auto file = address_book_file_path(ctx.state);
    if (!file) return std::unexpected(file.error());
    return remove_cache_file(*file);
  }
  // The three image kinds are synonyms. Images and details share one folder and one lock, and the
  // pattern passed below decides which files go, so clearing one kind is kept apart from the
  // other.
  const bool images = kind == "nft" || kind == "nft_media" || kind == "nft_images";
  if (images || kind == "nft_details") {
    std::lock_guard lock(ctx.state.nft_cache_lock);
    const auto dir = nft_cache_dir(ctx.state);
    if (!dir) return std::unexpected(dir.error());
    return remove_nft_cache_files(*dir, images ? kNftImageFile : kNftRecordFile);
  }
  return std::unexpected("Unknown cache type.");
}

// Handlers are given as template arguments, so each is bound at compile time and a removed or
// renamed function breaks the build here. A new store command needs its own line.
void register_store_commands(CommandRegistry& registry) {
  registry.add<&read_local_transaction_cache>();
  registry.add<&write_local_transaction_cache>();
  registry.add<&read_local_transaction_index>();
  registry.add<&read_local_transaction_history_page>();
  registry.add<&write_local_transaction_index>();
  registry.add<&read_local_transaction_index_stamp>();
  registry.add<&read_local_transaction_record>();
  registry.add<&read_local_transaction_records>();
  registry.add<&write_local_transaction_record>();
  registry.add<&write_local_transaction_records>();
  registry.add<&write_local_transaction_sync_times>();
  registry.add<&append_local_transaction_history>();
  registry.add<&read_address_book>();
  registry.add<&write_address_book>();
  registry.add<&read_storage_labels>();
  registry.add<&write_storage_labels>();
  registry.add<&clear_wallet_cache>();
  registry.add<&save_history_export>();
  registry.add<&write_nft_cache>();
  registry.add<&read_nft_cache>();
  registry.add<&prune_nft_cache>();
  registry.add<&fetch_ipfs_metadata>();
}

}  // namespace brevane::app
