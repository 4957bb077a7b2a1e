#pragma once
// The history index as the History view pages it: the index text parsed once into the stored
// order with each txid's record file and kind, and the search of txids and kinds over it, which
// finds what the page's own search of txids and kinds finds.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace brevane::app {

struct HistoryIndex {
  struct Entry {
    std::string txid;
    std::string file;  // empty when the index names none
    std::int64_t kind = 0;
  };
  // The distinct non-empty txids of `ordered_txids`, first occurrence kept, in store order.
  std::vector<Entry> entries;
  std::string updated_at;
};

// The parsed index of one store, remembered by the store's folder and index stamp.
struct HistoryIndexMemo {
  std::string key;
  HistoryIndex index;
};

// An empty text counts as "{}" and a value that is not an object as an empty index. Text that
// is not JSON fails with "Local transaction index is not valid JSON: " and the parser's
// description.
std::expected<HistoryIndex, std::string> parse_history_index(std::string_view text);

// The positions in `index.entries` whose txid holds the trimmed, lower-cased term, or whose
// kind has a search label that holds it (also with white space, '_' and '-' left out of both);
// every position for an empty term.
std::vector<std::size_t> search_history_index(const HistoryIndex& index, std::string_view term);

}  // namespace brevane::app
