#pragma once
// Every kind of JSON document the wallet stores and reads again, with the limits each is read
// under (core::JsonLimits). One table: a reader of a stored document takes its kind's row, and
// a writer refuses a document its reader would refuse, so nothing is written that cannot be read
// again.
#include <array>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "common/json_limits.h"

namespace brevane::app {

enum class StoredKind {
  kAddressBook,
  kStorageLabels,
  kTransactionCache,
  kTransactionRecord,
  kTransactionIndex,
  kTransactionSyncTimes,
  kNftRecord,
  kSavedTransaction,
  kWalletFile,
};

struct StoredDocument {
  StoredKind kind;
  std::string_view name;  // as a person names it: "address book"
  core::JsonLimits limits;
};

// The row of every kind, in the order of StoredKind.
extern const std::array<StoredDocument, 9> kStoredDocuments;

const StoredDocument& stored_document(StoredKind kind);

// Nothing when `text` is one whole JSON document within the kind's limits; else the reason in
// words ("it holds more than N entries in one list", "its text is not JSON (at line L, column
// C)"; see core::read_json_within).
std::expected<void, core::JsonRefusal> check_stored_text(StoredKind kind, std::string_view text);

}  // namespace brevane::app
