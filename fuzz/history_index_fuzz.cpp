// The history index's reader: any text reads as an index or fails with one of its texts. An
// index read within its limits holds no more than its count cap; one in the shape the sync
// writes reads its own stored text back as the same index, and that text again byte for byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "wallet_app/history_index.h"
#include "wallet_app/store_files.h"

namespace {

using namespace brevane;

void check_same(const app::HistoryIndex& a, const app::HistoryIndex& b) {
  FUZZ_CHECK(a.size() == b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    FUZZ_CHECK(a.txid(i) == b.txid(i));
    FUZZ_CHECK(a.file(i) == b.file(i));
    FUZZ_CHECK(a.kind(i) == b.kind(i));
    FUZZ_CHECK(b.find(a.txid(i)) == i);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto index = app::parse_history_index(text);
  if (!index) {
    FUZZ_CHECK(index.error().starts_with("Local transaction index is not valid JSON: ") ||
               index.error().starts_with("Unable to read local transaction index: "));
    return 0;
  }
  FUZZ_CHECK(index->size() <= app::kMostIndexedTransactions);
  // Every entry is found again by its txid; a search for nothing finds them all.
  for (std::size_t i = 0; i < index->size(); ++i) FUZZ_CHECK(index->find(index->txid(i)) == i);
  FUZZ_CHECK(app::search_history_index(*index, "").size() == index->size());
  if (!index->appendable()) return 0;
  const std::string stored = index->stored_text();
  const auto again = app::parse_history_index(stored);
  FUZZ_CHECK(again.has_value() && again->appendable());
  check_same(*index, *again);
  FUZZ_CHECK(again->stored_text() == stored);
  return 0;
}
