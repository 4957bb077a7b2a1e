#pragma once
// The history index as the History view pages it: the index text read once into the stored
// order with each txid's record file and kind, and the search of txids and kinds over it, which
// finds what the page's own search of txids and kinds finds.
//
// The index is held compactly, so that it costs a fraction of its file: a txid of 64 lower-case
// hex digits is kept as its 32 bytes, a record file named as the page names them ("00000001.json")
// as its number, and the text is read by a streaming reader that never builds a document.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace brevane::app {

class HistoryIndex {
 public:
  // The number of distinct non-empty txids of `ordered_txids`.
  std::size_t size() const { return entries_.size(); }
  // The txid, record file (empty when the index names none) and kind at a store position.
  std::string txid(std::size_t at) const;
  std::string file(std::size_t at) const;
  std::int64_t kind(std::size_t at) const;
  // The store position of a txid, or npos.
  std::size_t find(std::string_view txid) const;
  // The bytes this index holds, for measuring it against its file.
  std::size_t held_bytes() const;

  std::string updated_at;

  // Whether the index text is in the shape the sync writes (see append), so that appending to
  // it in place and writing it out gives what the page's own write of it would.
  bool appendable() const { return appendable_; }
  // Registers a txid as the sync does: a new one gets the record file `next_id` names (and
  // `next_id` moves on) and is listed under its kind; a listed one keeps its file. Answers its
  // file name, or nothing, changing nothing, when the index is not appendable or the txid is
  // listed with another kind (which the sync's shape cannot hold).
  std::optional<std::string> append(std::string_view txid, std::int64_t kind);
  // Whether append would take this txid and kind.
  bool can_append(std::string_view txid, std::int64_t kind) const;
  // Sets when the sync last stored a page; `updated_at` becomes the same time.
  void set_synced_at(std::string at);
  // Sets when the sync last checked the node's listing (`address_history_last_checked_at`).
  void set_last_checked_at(std::string at) { last_checked_at_ = std::move(at); }
  // The index as the page sends it: compact JSON, keys in the page's order. Appendable only.
  std::string page_json() const;
  // The text the store keeps of it: byte for byte the pretty form of page_json(). Appendable only.
  std::string stored_text() const;

 private:
  friend struct HistoryIndexReader;
  static constexpr std::uint32_t kHexTxid = 0x80000000U;
  static constexpr std::uint32_t kNoFile = 0xFFFFFFFFU;
  static constexpr std::uint32_t kFileText = 0xFFFFFFFEU;
  static constexpr std::int32_t kWideKind = INT32_MIN;
  struct Entry {
    std::uint32_t txid_at = 0;     // where its bytes start in `bytes_`
    std::uint32_t txid_size = 0;   // their count, with kHexTxid for the 32 bytes of a hex txid
    std::uint32_t file = kNoFile;  // the record number, kNoFile, or kFileText (in file_texts_)
    std::int32_t kind = 0;         // or kWideKind (in wide_kinds_)
  };
  std::string_view key(const Entry& entry) const;
  bool less(std::uint32_t a, std::uint32_t b) const;
  // Appends a txid's bytes to `bytes` and answers its entry (no file, kind 0).
  static Entry add_txid(std::string& bytes, std::string_view txid);
  void set_file(std::size_t at, const std::string* file);
  void set_kind(std::size_t at, std::int64_t kind);
  // The store positions under each kind, the kinds in the order the page writes the keys of
  // `type_to_txids` (whole numbers from 0 below 2^32 - 1 ascending, then the others as first
  // listed).
  std::vector<std::pair<std::int64_t, std::vector<std::uint32_t>>> kind_groups() const;
  // The index as page_json() (`pretty` false) or stored_text() write it; `white` counts the white
  // space of the pretty form.
  std::string written(bool pretty, std::size_t& white) const;
  // The entry with these key bytes, hex or not, or npos.
  std::size_t find_key(std::string_view key, bool hex) const;

  std::vector<Entry> entries_;  // in store order
  std::string bytes_;           // the txids' bytes
  // Store positions ordered by txid (hex txids before the others), for finding one.
  std::vector<std::uint32_t> sorted_;
  std::unordered_map<std::uint32_t, std::string> file_texts_;
  std::unordered_map<std::uint32_t, std::int64_t> wide_kinds_;
  bool appendable_ = false;
  std::uint64_t next_id_ = 1;
  std::optional<std::string> last_checked_at_;
  std::optional<std::string> synced_at_;
  bool has_updated_at_ = false;
};

// The parsed index of one store, remembered by the store's folder and index stamp.
struct HistoryIndexMemo {
  std::string key;
  HistoryIndex index;
  // How many transactions the index file held when it was last written or read: the sync's
  // appends beyond it are kept in the index's journal until the index is written again.
  std::size_t in_file = 0;
};

// An empty text counts as "{}" and a value that is not an object as an empty index. Text that
// is not JSON fails with "Local transaction index is not valid JSON: " and the parser's
// description; a text past the index's limits (stored_documents.h) with "Unable to read local
// transaction index: " and the limit, before the index is built. What the index holds is what a
// whole-document reader finds: of a key given twice the last value, of a txid listed twice its
// first place.
std::expected<HistoryIndex, std::string> parse_history_index(std::string_view text);

// The texts a kind is found by: its number, its key ("loan_payment", or "transaction" for a kind
// without one), the key with spaces for '_', and the words the page also shows it by.
std::vector<std::string> history_kind_search_labels(std::int64_t kind);

// The positions in the index whose txid holds the trimmed, lower-cased term, or whose kind has
// a search label that holds it (also with white space, '_' and '-' left out of both); every
// position for an empty term.
std::vector<std::size_t> search_history_index(const HistoryIndex& index, std::string_view term);

}  // namespace brevane::app
