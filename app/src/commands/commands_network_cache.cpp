/*
 * Connects page commands for the local stores, the NFT cache, the history export and the metadata
 * fetch to the functions that do the work. Apart from `clear_wallet_cache`, the bodies unpack
 * their argument struct, make one call and pass its result or failure text back unchanged.
 * Clearing has its logic here: it picks a target by kind and deletes files under that target's
 * lock in the shared wallet state. `register_store_commands` has to run at start-up before the
 * dispatcher can reach these bodies.
 */
#include "commands/commands_network_cache.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "common/utf8.h"
#include "wallet_app/ipfs_metadata.h"
#include "wallet_app/local_stores.h"
#include "wallet_app/nft_cache.h"

namespace brevane::app {

namespace fs = std::filesystem;

// Each branch holds its lock from before the path is looked up until the function returns, so path
// and deletion belong to one locked step. A failed path lookup ends the command with that lookup's
// text and deletes nothing further.
std::expected<void, std::string> clear_wallet_cache(CommandContext& ctx,
                                                    ClearWalletCacheArgs args) {
  // Normalised once, so the comparisons below can be exact: " NFT_Media " becomes "nft_media" and
  // takes the image branch.
  const std::string kind = core::ascii_lower(core::trim_unicode(args.cache_kind));
  if (kind == "history") {
    std::lock_guard lock(ctx.state.history_cache_lock);
    // Counted before anything can fail, so the number moves even when the clearing stops halfway
    // or finds no path. It is changed under `history_cache_lock`, like the deletions that follow.
    ++ctx.state.history_index_writes;
    const auto file = transaction_cache_path(ctx.state);
    if (!file) return std::unexpected(file.error());
    // The single cache file goes first; if it cannot be removed, the history folder is left
    // untouched.
    if (auto removed = remove_cache_file(*file); !removed) return removed;
    const auto dir = transaction_history_dir(ctx.state);
    if (!dir) return std::unexpected(dir.error());
    // The error-code overload reports through `ec` instead of throwing, so a failure becomes the
    // command's text. Files deleted before the failure stay deleted.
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
  // Three spellings mean the images, and "nft" is one of them: it leaves the detail records in
  // place, which go with "nft_details". Clearing both therefore takes two calls.
  const bool images = kind == "nft" || kind == "nft_media" || kind == "nft_images";
  if (images || kind == "nft_details") {
    std::lock_guard lock(ctx.state.nft_cache_lock);
    const auto dir = nft_cache_dir(ctx.state);
    if (!dir) return std::unexpected(dir.error());
    // One folder holds both sorts of file, so the second argument decides which of them this call
    // removes.
    return remove_nft_cache_files(*dir, images ? kNftImageFile : kNftRecordFile);
  }
  return std::unexpected("Unknown cache type.");
}

// The argument struct is unnamed because its value is not used, but its type must stay:
// registration finds the command's table row through it. `JsonText` sends the stored text to the
// page as it is, without encoding it a second time.
std::expected<JsonText, std::string> read_local_transaction_cache(CommandContext& ctx,
                                                                  ReadLocalTransactionCacheArgs) {
  return read_transaction_cache(ctx.state);
}
std::expected<void, std::string> write_local_transaction_cache(
    CommandContext& ctx, WriteLocalTransactionCacheArgs args) {
  return write_transaction_cache(ctx.state, args.cache_json);
}
std::expected<JsonText, std::string> read_local_transaction_index(CommandContext& ctx,
                                                                  ReadLocalTransactionIndexArgs) {
  return read_transaction_index(ctx.state);
}
// Answers a plain string, not `JsonText`, so `answer_json` writes it as a JSON value.
std::expected<std::string, std::string> read_local_transaction_index_stamp(
    CommandContext& ctx, ReadLocalTransactionIndexStampArgs) {
  return read_transaction_index_stamp(ctx.state);
}
// Passes the caller's stamp along with page, size and search text; the page range is not checked
// in this body.
std::expected<JsonText, std::string> read_local_transaction_history_page(
    CommandContext& ctx, ReadLocalTransactionHistoryPageArgs args) {
  return read_history_page(ctx.state, args.page, args.page_size, args.search, args.stamp);
}
std::expected<void, std::string> write_local_transaction_index(
    CommandContext& ctx, WriteLocalTransactionIndexArgs args) {
  return write_transaction_index(ctx.state, args.index_json);
}
std::expected<JsonText, std::string> read_local_transaction_record(
    CommandContext& ctx, ReadLocalTransactionRecordArgs args) {
  return read_transaction_record(ctx.state, args.file_name);
}
std::expected<JsonText, std::string> read_local_transaction_records(
    CommandContext& ctx, ReadLocalTransactionRecordsArgs args) {
  return read_transaction_records(ctx.state, args.file_names);
}
std::expected<void, std::string> write_local_transaction_record(
    CommandContext& ctx, WriteLocalTransactionRecordArgs args) {
  return write_transaction_record(ctx.state, args.file_name, args.record_json);
}
std::expected<void, std::string> write_local_transaction_records(
    CommandContext& ctx, WriteLocalTransactionRecordsArgs args) {
  return write_transaction_records(ctx.state, args.file_names, args.record_jsons);
}
// Unlike the write bodies around it, which answer null on success, this one hands the store's JSON
// result back to the page.
std::expected<JsonText, std::string> append_local_transaction_history(
    CommandContext& ctx, AppendLocalTransactionHistoryArgs args) {
  return append_transaction_history(ctx.state, args.txids, args.kinds, args.record_jsons,
                                    args.synced_at, args.last_checked_at);
}
std::expected<void, std::string> write_local_transaction_sync_times(
    CommandContext& ctx, WriteLocalTransactionSyncTimesArgs args) {
  return write_transaction_sync_times(ctx.state, args.sync_times_json);
}
std::expected<JsonText, std::string> read_address_book(CommandContext& ctx, ReadAddressBookArgs) {
  return read_address_book_file(ctx.state);
}
std::expected<void, std::string> write_address_book(CommandContext& ctx,
                                                    WriteAddressBookArgs args) {
  return write_address_book_file(ctx.state, args.address_book_json);
}
std::expected<JsonText, std::string> read_storage_labels(CommandContext& ctx,
                                                         ReadStorageLabelsArgs) {
  return read_storage_labels_file(ctx.state);
}
std::expected<void, std::string> write_storage_labels(CommandContext& ctx,
                                                      WriteStorageLabelsArgs args) {
  return write_storage_labels_file(ctx.state, args.storage_labels_json);
}
// Takes the platform instead of the context, so it cannot reach the wallet state. Success may
// carry no string, which is distinct from a failure text.
std::expected<std::optional<std::string>, std::string> save_history_export(
    Platform& platform, SaveHistoryExportArgs args) {
  return write_history_export(platform, args.default_file_name, args.format, args.contents);
}
std::expected<JsonText, std::string> write_nft_cache(CommandContext& ctx, WriteNftCacheArgs args) {
  return write_cached_nft(ctx.state, args.nft_name, args.series, args.detail_json,
                          args.metadata_json, args.image_url);
}
std::expected<JsonText, std::string> read_nft_cache(CommandContext& ctx, ReadNftCacheArgs args) {
  return read_cached_nft(ctx.state, args.nft_name, args.series);
}
std::expected<void, std::string> prune_nft_cache(CommandContext& ctx, PruneNftCacheArgs args) {
  return prune_cached_nfts(ctx.state, args.keep_keys);
}
// The platform is unused but must stay in the signature: `add` checks at compile time that a row
// without state has a `Platform&` body.
std::expected<JsonText, std::string> fetch_ipfs_metadata(Platform&, FetchIpfsMetadataArgs args) {
  return fetch_metadata_document(args.gateway, args.ipfs_path);
}

// The order of these lines does not matter, since each body's argument type selects its slot. A
// body left out still compiles, but its command then answers that it is not available; a second
// body for the same row would replace the first.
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
