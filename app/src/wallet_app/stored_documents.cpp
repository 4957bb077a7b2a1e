#include "wallet_app/stored_documents.h"

#include "commands/unbroadcast_files.h"
#include "common/json_text.h"
#include "wallet_app/store_files.h"
#include "wallets/load_wallets.h"

namespace brevane::app {

namespace {
constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * 1024;
}  // namespace

const std::array<StoredDocument, 9> kStoredDocuments = {{
    // Tens of thousands of contacts: an entry (its address, label, vanity, latest txid and two
    // times) is about 400 bytes pretty, so 40,000 fill the bytes. A text costs its bytes once
    // (the store is answered as text), so one may be as long as the file.
    {StoredKind::kAddressBook,
     "address book",
     {.bytes = kMaxAddressBookBytes,
      .values = 500'000,
      .string_bytes = kMaxAddressBookBytes,
      .depth = core::kJsonDepthLimit,
      .entries = 50'000}},
    // A label for each data key an address holds, tens of thousands of them at about 100 bytes.
    {StoredKind::kStorageLabels,
     "storage labels",
     {.bytes = kMaxStorageLabelsBytes,
      .values = 200'000,
      .string_bytes = 1 * kMiB,
      .depth = core::kJsonDepthLimit,
      .entries = 50'000}},
    // An address's listing as the page once cached it: as many transactions as the index holds.
    {StoredKind::kTransactionCache,
     "transaction cache",
     {.bytes = kMaxTransactionCacheBytes,
      .values = 1'200'000,
      .string_bytes = 64 * kKiB,
      .depth = core::kJsonDepthLimit,
      .entries = kMostIndexedTransactions}},
    // The document about one transaction: its fields, a stored data value among them, and what
    // the node said of it.
    {StoredKind::kTransactionRecord,
     "transaction record",
     {.bytes = kMaxTransactionRecordBytes,
      .values = 100'000,
      .string_bytes = kMaxTransactionRecordBytes,
      .depth = core::kJsonDepthLimit,
      .entries = 50'000}},
    // The index names each transaction in four lists (about 290 bytes pretty in all), so its
    // bytes hold some 230,000 transactions: each list holds at most kMostIndexedTransactions. Its
    // texts are txids, file names, kinds and times; the parser holds a text twice over while it
    // reads it, so a text is kept well below the file.
    {StoredKind::kTransactionIndex,
     "transaction index",
     {.bytes = kMaxTransactionIndexBytes,
      .values = 4 * kMostIndexedTransactions + 100'000,
      .string_bytes = 16 * kMiB,
      .depth = core::kJsonDepthLimit,
      .entries = kMostIndexedTransactions}},
    // The times of the sync's last pass: a handful of members.
    {StoredKind::kTransactionSyncTimes,
     "transaction sync times",
     {.bytes = 64 * kKiB,
      .values = 1'000,
      .string_bytes = 4 * kKiB,
      .depth = core::kJsonDepthLimit,
      .entries = 256}},
    // An item's detail (one node reply of tens of kB) and its metadata (at most a 1 MB document,
    // four times that pretty, nested as deep as a reader of outside JSON takes).
    {StoredKind::kNftRecord,
     "NFT cache record",
     {.bytes = kMaxNftRecordBytes,
      .values = 600'000,
      .string_bytes = 1 * kMiB,
      .depth = core::kJsonDepthLimit,
      .entries = 500'000}},
    // One transaction of the largest kind: a few dozen fields of fixed widths, its public key and
    // signatures in hex, tens of kB in all; a file from another person's wallet may carry
    // members of its own, as deep as a reader of outside JSON takes.
    {StoredKind::kSavedTransaction,
     "saved transaction",
     {.bytes = kMaxTransactionFileBytes,
      .values = 65'536,
      .string_bytes = 64 * kKiB,
      .depth = core::kJsonDepthLimit,
      .entries = 32'768}},
    {StoredKind::kWalletFile, "wallet file", core::kWalletFileLimits},
}};

const StoredDocument& stored_document(StoredKind kind) {
  return kStoredDocuments[static_cast<std::size_t>(kind)];
}

std::expected<void, core::JsonRefusal> check_stored_text(StoredKind kind, std::string_view text) {
  return core::check_json_within(text, stored_document(kind).limits);
}

}  // namespace brevane::app
