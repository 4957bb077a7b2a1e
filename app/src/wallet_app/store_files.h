#pragma once
// Where the active wallet's local stores live beside its wallet file, and the rules by which a
// store's text is read and written. The documents themselves are the page's; here they are only
// JSON text that must parse.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "wallet_app/stored_documents.h"
#include "wallet_app/wallet_state.h"

namespace brevane::app {

// Each answers the store's path beside the active wallet file. Failures: kSessionPoisoned,
// kNoWalletLoaded, then (all but the address book) "Active wallet short address is invalid.".
// The session lock is held only to copy the wallet's path and address.
std::expected<std::filesystem::path, std::string> transaction_cache_path(WalletState& state);
std::expected<std::filesystem::path, std::string> transaction_history_dir(WalletState& state);
std::expected<std::filesystem::path, std::string> nft_cache_dir(WalletState& state);
std::expected<std::filesystem::path, std::string> address_book_file_path(WalletState& state);
std::expected<std::filesystem::path, std::string> storage_labels_path(WalletState& state);

// The most each store file is read (the other limits of each kind are in stored_documents.h):
// the address book of some 40,000 contacts, labels of tens of thousands of data keys, and a
// cached listing of as many transactions as the index holds.
inline constexpr std::size_t kMaxAddressBookBytes = std::size_t{16} << 20;
inline constexpr std::size_t kMaxStorageLabelsBytes = std::size_t{8} << 20;
inline constexpr std::size_t kMaxTransactionCacheBytes = std::size_t{32} << 20;
// The most a record of the history folder is read: a document about one transaction.
inline constexpr std::size_t kMaxTransactionRecordBytes = std::size_t{4} << 20;
// The most the history folder's index is read: the pretty index of some 230,000 transactions
// (100,000 take about 29 MB).
inline constexpr std::size_t kMaxTransactionIndexBytes = std::size_t{64} << 20;
// An NFT cache record: the item's detail and its metadata (at most kIpfsMetadataCap compact,
// four times that pretty).
inline constexpr std::size_t kMaxNftRecordBytes = std::size_t{8} << 20;
// The most transactions the index lists: about what its bytes hold in the form the sync writes.
inline constexpr std::size_t kMostIndexedTransactions = 240'000;

// The store read rule: the file's text, `absent_text` when it is not there (nothing is created)
// or holds only white space, "<read_failure><reason>" for any other read failure (a file that
// is not a regular one, or longer than its kind's bytes, among them), `not_utf8` for bytes that
// are not UTF-8, and "<read_failure><reason>" for a text that is not one whole JSON document
// within its kind's limits (check_stored_text): only the JSON its kind holds is passed on.
std::expected<std::string, std::string> read_store_text(const std::filesystem::path& path,
                                                        StoredKind kind,
                                                        std::string_view absent_text,
                                                        std::string_view read_failure,
                                                        std::string_view not_utf8);
// The same rule but for the JSON check, for a reader that checks the text itself while it reads
// it (read_json_within with the kind's limits).
std::expected<std::string, std::string> read_store_file(const std::filesystem::path& path,
                                                        StoredKind kind,
                                                        std::string_view absent_text,
                                                        std::string_view read_failure,
                                                        std::string_view not_utf8);

// Whether a store write first removes its file's stale temporaries (listing the folder), or the
// caller has swept the folder once already (remove_stale_temporaries_in).
enum class TemporarySweep { kEachWrite, kSweptByCaller };

// The store write rule: "<invalid_json><parser's description>" unless `document` is one whole
// JSON value (a NUL byte and what follows it included); "<write_failure><reason>; nothing was
// written." when it passes a limit of its kind that its reader would refuse (the kind's bytes
// counted on the pretty form); else its pretty form replaces the file whole and atomically (a
// failed write leaves the old content), or "<write_failure><reason>".
std::expected<void, std::string> write_store_text(
    const std::filesystem::path& path, StoredKind kind, std::string_view document,
    std::string_view invalid_json, std::string_view write_failure,
    TemporarySweep sweep = TemporarySweep::kEachWrite);

// The two steps of write_store_text, for a caller that looks at the stored text before it is
// written: the pretty form of `document` (or the invalid_json failure, or the write_failure one
// of a limit passed other than the bytes, which the caller checks on the text), then that text
// in place of the file (or the write_failure failure).
std::expected<std::string, std::string> store_text_of(StoredKind kind, std::string_view document,
                                                      std::string_view invalid_json,
                                                      std::string_view write_failure);
std::expected<void, std::string> write_formed_store_text(
    const std::filesystem::path& path, std::string_view text, std::string_view write_failure,
    TemporarySweep sweep = TemporarySweep::kEachWrite);

// Removes one file; a missing file (or folder) counts as removed. Fails with
// "Unable to remove <path>: <reason>".
std::expected<void, std::string> remove_cache_file(const std::filesystem::path& path);

}  // namespace brevane::app
