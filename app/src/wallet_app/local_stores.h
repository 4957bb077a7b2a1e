#pragma once
// The active wallet's local stores beside its wallet file: the history cache, address book,
// storage labels and the history export (where the stores live and the rules of their text:
// store_files.h). The documents themselves are the page's; here
// they are only JSON text that must parse.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "command_contract/dispatcher.h"
#include "wallet_app/store_files.h"
#include "wallet_app/wallet_state.h"

namespace brevane::app {

// The most record names one batch of record reads or writes, or one page of History, may hold.
inline constexpr std::size_t kTransactionRecordsPerCall = 500;
// The file of the history folder that holds when the sync last checked the node's listing
// without finding anything new (the index records it only when it writes anyway).
inline constexpr const char* kSyncTimesFile = "sync_times.json";

// The trimmed record file name: 13 bytes, eight ASCII digits then ".json".
std::expected<std::string, std::string> check_transaction_record_name(std::string_view name);

std::expected<JsonText, std::string> read_transaction_cache(WalletState& state);
std::expected<void, std::string> write_transaction_cache(WalletState& state,
                                                         std::string_view cache_json);
std::expected<JsonText, std::string> read_transaction_index(WalletState& state);
// A short text that changes whenever the index file may have changed (it is the same while the
// index is neither written through this program nor touched on disk), so that a reader can tell
// an unchanged index without reading it; "<n>:absent" while there is none. Fails as the index
// read does; a file that cannot be examined gives "Unable to read local transaction index: ...".
std::expected<std::string, std::string> read_transaction_index_stamp(WalletState& state);
// Stores the index as every store is kept (pretty-printed), or refuses, writing nothing, an index
// whose stored text would be longer than its readers take (kMaxTransactionIndexBytes):
// "Unable to write local transaction index: the index would be <n> bytes, more than its cap of
// <cap> bytes; nothing was written.".
std::expected<void, std::string> write_transaction_index(WalletState& state,
                                                         std::string_view index_json);
std::expected<JsonText, std::string> read_transaction_record(WalletState& state,
                                                             std::string_view file_name);
// The stored texts of several records in one answer, in the order named: an array whose item is
// {"text": <what read_transaction_record answers>} or {"error": <its failure text>}. A
// failure of the whole (no wallet, a bad address) fails as that read does.
std::expected<JsonText, std::string> read_transaction_records(
    WalletState& state, const std::vector<std::string>& file_names);
// Stores a record as every store is kept (pretty-printed), or refuses, writing nothing, a record
// whose stored text would be longer than its readers take (kMaxTransactionRecordBytes):
// "Unable to write local transaction record <file>: the record would be <n> bytes, more than its
// cap of <cap> bytes; nothing was written.".
std::expected<void, std::string> write_transaction_record(WalletState& state,
                                                          std::string_view file_name,
                                                          const std::string& record_json);
// Writes each record as write_transaction_record does, in order, under one hold of the
// history lock. Every name and every record's size is checked first (nothing is written for a
// bad name or a record past its cap); the first record that is not JSON or fails to be written
// fails with its text, the records before it stay written.
// At most kTransactionRecordsPerCall records, one file name each.
std::expected<void, std::string> write_transaction_records(
    WalletState& state, const std::vector<std::string>& file_names,
    const std::vector<std::string>& record_jsons);
// One page of History: the index's distinct txids in store order that match `search` (their
// txid or their kind's labels, see history_index.h), `pageSize` to a page, page 1 the newest.
// Answers {"stamp", "updated_at", "total", "matched", "page" (clamped), "pages", "rows":
// [{"txid", "file", "kind", "record": {"text"} or {"error"} as the batch read answers it, absent
// without a file}] in store order}.
// When `stamp` is the index's stamp now, only {"stamp", "unchanged": true}: no index is read.
// The parsed index is kept by its stamp, so only a moved stamp reads and parses it again.
std::expected<JsonText, std::string> read_history_page(
    WalletState& state, std::uint32_t page_number, std::uint32_t page_size, std::string_view search,
    const std::optional<std::string>& seen_stamp);
// Stores one page of the sync in one call: each txid is registered in the index as the sync
// registers it (a new one takes the record file that `next_id` names, and is listed under its
// kind, the decimal text in `kinds`), its record written to that file, then the index, its
// `address_history_synced_at` and `updated_at` set to `syncedAt` (and, when given,
// `address_history_last_checked_at` to `lastCheckedAt`), written as the page would write it. The
// kept index is changed in place, so the next History page reads no index. The index file is
// written when the index has grown to twice what the file holds and at the end of a pass (with
// `lastCheckedAt`); between, the append is kept durably in the folder's index journal, which
// every reader of the index takes in (the file keeps its form). No records at all is a
// sync pass that found nothing new recording its times.
// Answers {"stamp": the new index stamp, "files": [the record file of each txid]}; or, changing
// nothing, {"appended": false} when the stored index is not in the shape the sync writes, or a
// txid is listed with another kind (the page then writes the records and the index itself).
// Failures as the record and index writes give them; a record that fails leaves the ones before
// it written and the index as it was. A record that would pass its cap is refused as
// write_transaction_record refuses it (named "of transaction <txid>") before anything
// changes, the kept index included; an index that would pass its cap is refused as
// write_transaction_index refuses it, before any record is written.
std::expected<JsonText, std::string> append_transaction_history(
    WalletState& state, const std::vector<std::string>& txids,
    const std::vector<std::string>& kind_texts, const std::vector<std::string>& record_jsons,
    const std::string& synced_at, const std::optional<std::string>& last_checked_at);
// Stores the sync's times document (JSON text, kept pretty-printed as every store is) in
// kSyncTimesFile of the history folder, which it creates when missing; the index is untouched.
std::expected<void, std::string> write_transaction_sync_times(WalletState& state,
                                                              std::string_view sync_times_json);
std::expected<JsonText, std::string> read_address_book_file(WalletState& state);
std::expected<void, std::string> write_address_book_file(WalletState& state,
                                                         std::string_view address_book_json);
std::expected<JsonText, std::string> read_storage_labels_file(WalletState& state);
std::expected<void, std::string> write_storage_labels_file(WalletState& state,
                                                           std::string_view storage_labels_json);
// The saved path, or null when the user cancels the save dialog. Needs no wallet.
std::expected<std::optional<std::string>, std::string> write_history_export(
    Platform& platform, std::string_view default_file_name, std::string_view format_name,
    std::string_view contents);

}  // namespace brevane::app
