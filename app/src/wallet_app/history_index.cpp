/*
 * Reads the JSON text of the transaction index into a compact list of txids, each with its record
 * file and kind, and adds new txids to that list. parse_history_index drives a SAX reader that
 * puts txids into the index as they arrive and holds files and kinds aside; its finish() then
 * drops repeats, builds the sorted positions and joins the held values. Entries keep list order
 * and point into one shared byte buffer, while lookups search the sorted positions. File names and
 * kinds too irregular for an entry go into side maps keyed by position. An append is accepted only
 * when the text read had the exact shape the sync writes.
 */
#include "wallet_app/history_index.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "common/exact_json.h"
#include "common/json_limits.h"
#include "common/json_text.h"
#include "common/utf8.h"
#include "wallet_app/history_index_parts.h"
#include "wallet_app/stored_documents.h"

namespace brevane::app {
namespace {

using Json = nlohmann::json;

// A kind as the page reads it from `txid_to_type`: a whole number, or the decimal text of one;
// anything else (null, a fraction, an array, an object) counts as 0.
std::int64_t kind_of_float(double d) {
  const auto whole = static_cast<std::int64_t>(d);
  // Casting back shows whether a fraction was cut off: 3.0 gives 3 and matches, 3.5 gives 3,
  // differs, and counts as 0.
  return static_cast<double>(whole) == d ? whole : 0;
}

std::int64_t kind_of_text(std::string_view value) {
  const std::string_view text = core::trim_unicode(value);
  std::int64_t kind = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), kind);
  // The whole trimmed text must be used up: " 12 " gives 12, while "12x", "+5", an empty text and
  // a number past 64 bits give 0.
  return error == std::errc{} && end == text.data() + text.size() ? kind : 0;
}

// The largest `next_id` the page holds exactly (a JavaScript number's whole-number range).
constexpr std::int64_t kMaxNextId = (std::int64_t{1} << 53) - 1;

// Whether a key is one that a JavaScript object writes out before its other keys, in numeric
// order: the decimal text of a whole number below 2^32 - 1, without leading zeros.
bool is_array_index(std::string_view key) {
  // The largest index, 4294967294, has ten digits, so longer keys are out and the sum below cannot
  // overflow 64 bits. "0" passes, "07" does not.
  if (key.empty() || key.size() > 10 || (key.size() > 1 && key.front() == '0')) return false;
  std::uint64_t value = 0;
  for (const char c : key) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value < 0xFFFFFFFFULL;
}

// Only lowercase counts. A packed txid is written back in lowercase, so one with capitals has to
// be kept as text or its spelling would be lost.
bool is_hex_txid(std::string_view txid) {
  return txid.size() == 64 && std::ranges::all_of(txid, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// The number of a record file named as the page names them: eight digits and ".json".
std::optional<std::uint32_t> record_number(std::string_view file) {
  if (file.size() != 13 || !file.ends_with(".json")) return std::nullopt;
  std::uint32_t number = 0;
  const auto [end, error] = std::from_chars(file.data(), file.data() + 8, number);
  // The end check makes all eight characters digits: "00000012.json" gives 12, while
  // "0000012x.json" stops one short and is kept as text by set_file.
  if (error != std::errc{} || end != file.data() + 8 || file.front() == '+') return std::nullopt;
  return number;
}

// Expects a character that is_hex_txid has accepted; nothing is checked here. '7' gives 7 and 'c'
// gives 12.
std::uint8_t hex_value(char c) {
  return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10);
}

}  // namespace

// The inverse of hex_value for 0 to 15, in lowercase.
char history_detail::hex_digit(std::uint8_t value) {
  return static_cast<char>(value < 10 ? '0' + value : 'a' + (value - 10));
}

std::string_view HistoryIndex::key(const Entry& entry) const {
  // The top-level flag kHexTxid shares the size field and is masked off to get the length. The
  // view points into bytes_, so it must not be kept across an append, which can move the buffer.
  return std::string_view(bytes_).substr(entry.txid_at, entry.txid_size & ~kHexTxid);
}

// The order of sorted_: packed txids first, then by bytes, then by position. find_key compares in
// the same order, so a change here must be made there too, or its binary search goes astray.
bool HistoryIndex::less(std::uint32_t a, std::uint32_t b) const {
  const Entry& x = entries_[a];
  const Entry& y = entries_[b];
  const bool x_hex = (x.txid_size & kHexTxid) != 0;
  const bool y_hex = (y.txid_size & kHexTxid) != 0;
  if (x_hex != y_hex) return x_hex;
  const int order = key(x).compare(key(y));
  // Equal txids fall back on their place in the list, which lets finish() keep the first of them.
  return order != 0 ? order < 0 : a < b;
}

// The buffer is a parameter because the reader also packs txids into buffers of its own.
// Sixty-four hex characters become 32 bytes, "a1" becoming the single byte 0xA1; any other txid is
// copied as it is.
HistoryIndex::Entry HistoryIndex::add_txid(std::string& bytes_, std::string_view txid) {
  Entry entry;
  entry.txid_at = static_cast<std::uint32_t>(bytes_.size());
  if (is_hex_txid(txid)) {
    for (std::size_t i = 0; i < 64; i += 2) {
      bytes_ += static_cast<char>((hex_value(txid[i]) << 4) | hex_value(txid[i + 1]));
    }
    // The flag tells a packed txid from a text txid that happens to be 32 bytes long.
    entry.txid_size = 32 | kHexTxid;
  } else {
    bytes_ += txid;
    entry.txid_size = static_cast<std::uint32_t>(txid.size());
  }
  return entry;
}

std::string HistoryIndex::txid(std::size_t at) const {
  const Entry& entry = entries_[at];
  const std::string_view bytes = key(entry);
  // Text txids were stored unchanged; only packed ones are spelled out again, high half of each
  // byte first.
  if ((entry.txid_size & kHexTxid) == 0) return std::string(bytes);
  std::string text;
  text.reserve(64);
  for (const char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    text += history_detail::hex_digit(b >> 4);
    text += history_detail::hex_digit(b & 0xF);
  }
  return text;
}

std::string HistoryIndex::file(std::size_t at) const {
  const std::uint32_t file = entries_[at].file;
  if (file == kNoFile) return {};
  // set_file sets this marker and the map entry together, so the lookup finds its text.
  if (file == kFileText) return file_texts_.at(static_cast<std::uint32_t>(at));
  std::string name = std::to_string(file);
  // Numbers get here through record_number, which reads eight digits, so the subtraction cannot go
  // below zero: 12 becomes "00000012.json".
  name.insert(0, 8 - name.size(), '0');
  return name + ".json";
}

std::int64_t HistoryIndex::kind(std::size_t at) const {
  const std::int32_t kind = entries_[at].kind;
  // A kind outside the entry's 32 bits is marked in the entry and read from the side map.
  return kind == kWideKind ? wide_kinds_.at(static_cast<std::uint32_t>(at)) : kind;
}

void HistoryIndex::set_file(std::size_t at, const std::string* file) {
  const auto position = static_cast<std::uint32_t>(at);
  // The old text goes first, so that a position changed from a text name to a number or to no file
  // leaves nothing behind in the map.
  file_texts_.erase(position);
  if (file == nullptr) {
    entries_[at].file = kNoFile;
  } else if (const auto number = record_number(*file)) {
    entries_[at].file = *number;
  } else {
    // A name of another form, such as a nine-digit "100000000.json", is kept letter for letter.
    entries_[at].file = kFileText;
    file_texts_[position] = *file;
  }
}

void HistoryIndex::set_kind(std::size_t at, std::int64_t kind) {
  const auto position = static_cast<std::uint32_t>(at);
  wide_kinds_.erase(position);
  // INT32_MIN itself is left out of the entry's range and goes to the map; 2147483647 still fits
  // in the entry.
  if (kind > INT32_MIN && kind <= INT32_MAX) {
    entries_[at].kind = static_cast<std::int32_t>(kind);
  } else {
    entries_[at].kind = kWideKind;
    wide_kinds_[position] = kind;
  }
}

// With `hex` set, `wanted` must be the 32 packed bytes, not the 64 characters. The result is a
// position in entries_, not in sorted_, or npos.
std::size_t HistoryIndex::find_key(std::string_view wanted, bool hex) const {
  const auto found = std::ranges::lower_bound(
      sorted_, std::pair(hex, wanted),
      [&](auto a, auto b) {
        // Hex txids sort before the others.
        if (a.first != b.first) return a.first;
        return a.second < b.second;
      },
      [&](std::uint32_t at) {
        const Entry& entry = entries_[at];
        return std::pair((entry.txid_size & kHexTxid) != 0, key(entry));
      });
  if (found == sorted_.end()) return std::string::npos;
  const Entry& entry = entries_[*found];
  // The search gives the first txid not below the wanted one, which may be a different txid, so it
  // is compared once more.
  if (((entry.txid_size & kHexTxid) != 0) != hex || key(entry) != wanted) return std::string::npos;
  return *found;
}

std::size_t HistoryIndex::find(std::string_view txid) const {
  // The same test that add_txid uses decides the form, so a txid is looked up in the form it was
  // stored in.
  if (!is_hex_txid(txid)) return find_key(txid, false);
  std::array<char, 32> bytes{};
  for (std::size_t i = 0; i < 32; ++i) {
    bytes[i] = static_cast<char>((hex_value(txid[2 * i]) << 4) | hex_value(txid[2 * i + 1]));
  }
  return find_key(std::string_view(bytes.data(), bytes.size()), true);
}

std::size_t HistoryIndex::held_bytes() const {
  // Capacities are counted rather than sizes, because reserved memory is held too. The maps are
  // counted by their contents, without their own bookkeeping.
  std::size_t held = entries_.capacity() * sizeof(Entry) + bytes_.capacity() +
                     sorted_.capacity() * sizeof(std::uint32_t) + updated_at.capacity();
  for (const auto& [at, text] : file_texts_) held += sizeof(at) + sizeof(text) + text.capacity();
  held += wide_kinds_.size() * (sizeof(std::uint32_t) + sizeof(std::int64_t));
  return held;
}

// Reads the index text event by event: the txids of `ordered_txids` go straight into the index,
// the members of `txid_to_file` and `txid_to_type` into lists that are joined to them at the end.
// A member given twice counts with its last value, as a whole-document reader takes it. Beside
// that it follows whether the text keeps to the shape the sync writes (`shape`).
struct HistoryIndexReader : nlohmann::json_sax<Json> {
  // The members of the root object, in the order the page writes them.
  enum class Member {
    // key() turns a position in its list of names into a Member, so both must keep the same order,
    // with kOther just past the last name.
    kNextId,
    kOrdered,
    kFiles,
    kKinds,
    kGroups,
    kLastChecked,
    kSynced,
    kUpdated,
    kOther
  };
  // A member of `txid_to_file` or `txid_to_type` as read, before it is joined to its txid.
  struct Named {
    // Its offset is into `names`, not into the index's own bytes.
    HistoryIndex::Entry txid;
    // Empty when the value was not a string; it still counts as the txid's last value and clears
    // an earlier file.
    std::optional<std::string> file;
    std::int64_t kind = 0;
  };
  // One list of `type_to_txids`: its key and its txids' place in `group_txids`.
  struct Group {
    std::string key;
    std::size_t start = 0;
    std::size_t count = 0;
  };

  HistoryIndex& index;
  std::string names;  // the bytes of the txids that `files` and `kinds` name
  std::vector<Named> files;
  std::vector<Named> kinds;
  // Kept apart from `names`, whose offsets member_value rewrites without touching group_txids.
  std::string group_names;
  std::vector<HistoryIndex::Entry> group_txids;
  std::vector<Group> groups;
  bool root_object = false;
  bool ordered_array = false;
  bool files_object = false;
  bool kinds_object = false;
  // Starts true and is only ever cleared; once false, the index cannot be appended to.
  bool shape = true;
  // Starts at -1 so that the first member, with rank 0, still counts as being in order.
  int last_member = -1;
  // Arrays and objects now open, a captured item's aside: 1 is among the root's members, 2 inside
  // a member's value, 3 inside a list of `type_to_txids`.
  std::size_t depth = 0;
  Member member = Member::kOther;
  std::string name;  // the key of the member being read one level down
  // An item of `ordered_txids` that is an array or an object, built whole to be written out as
  // its txid (as a whole-document reader would).
  std::optional<Json> captured;
  std::optional<nlohmann::detail::json_sax_dom_parser<Json>> capture;
  std::size_t capture_depth = 0;
  std::string error;

  explicit HistoryIndexReader(HistoryIndex& target) : index(target) {}

  HistoryIndex::Entry named(std::string_view txid) { return HistoryIndex::add_txid(names, txid); }

  void ordered_item(std::string_view txid) {
    // A txid such as "42" is still listed, but a JavaScript object would move it ahead of the
    // other keys, so the derived members could not follow the list's order.
    if (txid.empty() || is_array_index(txid)) shape = false;
    if (!txid.empty()) index.entries_.push_back(HistoryIndex::add_txid(index.bytes_, txid));
  }

  static std::optional<std::int64_t> whole(const Json& value) {
    // Unsigned numbers are tested first because the library's is_number_integer is true for them
    // too, and 9223372036854775808 would not fit.
    if (value.is_number_unsigned()) {
      const auto u = value.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
      return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
  }

  // A value that is not an array or an object.
  bool scalar(const Json& value) {
    // While an item is being captured, its inner values belong to that item, whatever `depth`
    // says.
    if (capture) return forward_scalar(*capture, value);
    if (!root_object) return true;
    if (depth == 1) {
      // A plain value also replaces an earlier one: `ordered_txids` given as a list and then as
      // null ends up empty.
      member_value(false, false);
      switch (member) {
        case Member::kUpdated:
          index.updated_at = value.is_string() ? value.get<std::string>() : std::string();
          index.has_updated_at_ = true;
          shape = shape && value.is_string();
          break;
        case Member::kLastChecked:
        case Member::kSynced:
          if (value.is_string()) {
            (member == Member::kSynced ? index.synced_at_ : index.last_checked_at_) =
                value.get<std::string>();
          } else {
            shape = false;
          }
          break;
        case Member::kNextId: {
          const auto next = whole(value);
          // A number outside the range is not taken. Clearing `shape` makes can_append refuse, so
          // no file name is built from the counter.
          if (next && *next >= 1 && *next <= kMaxNextId) {
            index.next_id_ = static_cast<std::uint64_t>(*next);
          } else {
            shape = false;
          }
          break;
        }
        default:
          shape = false;
      }
    } else if (depth == 2) {
      if (member == Member::kOrdered && ordered_array) {
        if (!value.is_string()) shape = false;
        // A null item is skipped; another plain value becomes its JSON text, so the number 5 is
        // listed as "5".
        if (!value.is_null()) {
          ordered_item(value.is_string() ? value.get_ref<const std::string&>() : value.dump());
        }
      } else if (member == Member::kFiles && files_object) {
        if (!value.is_string()) shape = false;
        files.push_back({named(name), value.is_string() ? std::optional(value.get<std::string>())
                                                        : std::nullopt});
      } else if (member == Member::kKinds && kinds_object) {
        std::int64_t kind = 0;
        if (const auto number = whole(value)) {
          kind = *number;
        } else if (value.is_number_unsigned()) {
          kind = static_cast<std::int64_t>(value.get<std::uint64_t>());
        } else if (value.is_number_float()) {
          kind = kind_of_float(value.get<double>());
        } else if (value.is_string()) {
          kind = kind_of_text(value.get_ref<const std::string&>());
        } else if (value.is_boolean()) {
          kind = value.get<bool>() ? 1 : 0;
        }
        // A kind given as text, such as "3", is used, but the sync's own shape has whole numbers
        // here.
        if (!whole(value)) shape = false;
        kinds.push_back({named(name), std::nullopt, kind});
      } else if (member == Member::kGroups) {
        shape = false;
      }
    } else if (depth == 3 && member == Member::kGroups && shape) {
      if (!value.is_string()) {
        shape = false;
      } else {
        // `shape` still being true means that start() has opened a group, so groups.back() exists.
        // Once it is false the groups are no longer collected, as only derived_members reads them.
        group_txids.push_back(
            HistoryIndex::add_txid(group_names, value.get_ref<const std::string&>()));
        ++groups.back().count;
      }
    }
    return true;
  }

  static bool forward_scalar(nlohmann::detail::json_sax_dom_parser<Json>& parser,
                             const Json& value) {
    switch (value.type()) {
      case Json::value_t::null:
        return parser.null();
      case Json::value_t::boolean:
        return parser.boolean(value.get<bool>());
      case Json::value_t::number_integer:
        return parser.number_integer(value.get<std::int64_t>());
      case Json::value_t::number_unsigned:
        return parser.number_unsigned(value.get<std::uint64_t>());
      case Json::value_t::number_float:
        return parser.number_float(value.get<double>(), {});
      default: {
        // The builder takes its string by non-const reference, so it needs a copy of its own.
        std::string text = value.get<std::string>();
        return parser.string(text);
      }
    }
  }

  // The value of a member of the root object starts: whether it is an array or an object
  // decides whether its items count; an earlier value of the same member is forgotten.
  void member_value(bool array, bool object) {
    switch (member) {
      case Member::kOrdered:
        ordered_array = array;
        // Entries hold offsets into these bytes, so both are emptied together.
        index.entries_.clear();
        index.bytes_.clear();
        if (!array) shape = false;
        break;
      case Member::kFiles:
        files_object = object;
        files.clear();
        if (!object) shape = false;
        break;
      case Member::kKinds:
        kinds_object = object;
        kinds.clear();
        if (!object) shape = false;
        break;
      case Member::kGroups:
        if (!object) shape = false;
        break;
      case Member::kUpdated:
        index.updated_at.clear();
        break;
      default:
        if (array || object) shape = false;
        break;
    }
    if (member == Member::kFiles || member == Member::kKinds) {
      // `names` holds both lists' bytes; it is rebuilt from what is left.
      std::string kept;
      // With "aa" at 0 for a file and "bb" at 2 for a kind, a second `txid_to_file` drops "aa" and
      // moves "bb" to 0. Each offset is changed only after its bytes were copied from the old
      // buffer.
      for (auto* list : {&files, &kinds}) {
        for (Named& item : *list) {
          const auto at = static_cast<std::uint32_t>(kept.size());
          kept += std::string_view(names).substr(item.txid.txid_at,
                                                 item.txid.txid_size & ~HistoryIndex::kHexTxid);
          item.txid.txid_at = at;
        }
      }
      names = std::move(kept);
    }
  }

  bool start(bool object) {
    if (capture) {
      ++capture_depth;
      // The size -1 is the library's mark for a length not known beforehand.
      return object ? capture->start_object(std::size_t(-1))
                    : capture->start_array(std::size_t(-1));
    }
    if (depth == 0) {
      root_object = object;
    } else if (root_object && depth == 1) {
      member_value(!object, object);
    } else if (root_object && depth == 2) {
      if (member == Member::kOrdered && ordered_array) {
        shape = false;
        // The builder writes into `captured` by reference, so the value must exist first. `depth`
        // stays at 2 for the whole item, and capture_depth finds its end.
        captured.emplace();
        capture.emplace(*captured, false);
        capture_depth = 1;
        return object ? capture->start_object(std::size_t(-1))
                      : capture->start_array(std::size_t(-1));
      }
      // An array or object in place of a file name counts as no file, and in place of a kind as 0.
      // What it holds is skipped.
      if (member == Member::kFiles && files_object) files.push_back({named(name), std::nullopt});
      if (member == Member::kKinds && kinds_object) kinds.push_back({named(name), std::nullopt, 0});
      if (member == Member::kGroups && !object && shape) {
        // The list's txids are appended after this point, so its start is the present length.
        groups.push_back({name, group_txids.size(), 0});
      } else {
        shape = false;
      }
    } else if (root_object && depth == 3 && member == Member::kGroups) {
      shape = false;
    }
    // Ignored arrays and objects are counted too, because end() takes one off for each.
    ++depth;
    return true;
  }

  bool end(bool object) {
    if (capture) {
      const bool ok = object ? capture->end_object() : capture->end_array();
      // The outermost bracket has closed. The builder is dropped before the value it refers to,
      // and the item is listed as its JSON text, [1,2] becoming "[1,2]".
      if (--capture_depth == 0) {
        capture.reset();
        ordered_item(captured->dump());
        captured.reset();
      }
      return ok;
    }
    --depth;
    return true;
  }

  bool null() override { return scalar(Json(nullptr)); }
  bool boolean(bool value) override { return scalar(Json(value)); }
  bool number_integer(number_integer_t value) override { return scalar(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return scalar(Json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return scalar(Json(value)); }
  bool string(string_t& value) override {
    if (capture) return capture->string(value);
    // The texts that fill the index are taken as they come, without a value made of each.
    if (root_object && depth == 2 && member == Member::kOrdered && ordered_array) {
      ordered_item(value);
      return true;
    }
    if (root_object && depth == 2 && member == Member::kFiles && files_object) {
      // The text is moved rather than copied; the parser does not need it after this call.
      files.push_back({named(name), std::move(value)});
      return true;
    }
    if (root_object && depth == 3 && member == Member::kGroups && shape) {
      group_txids.push_back(HistoryIndex::add_txid(group_names, value));
      ++groups.back().count;
      return true;
    }
    return scalar(Json(std::move(value)));
  }
  // JSON text has no binary values; the interface requires the method.
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return start(true); }
  bool end_object() override { return end(true); }
  bool start_array(std::size_t) override { return start(false); }
  bool end_array() override { return end(false); }
  bool key(string_t& value) override {
    if (capture) return capture->key(value);
    if (!root_object) return true;
    if (depth == 1) {
      static constexpr std::array<std::string_view, 8> kMembers{"next_id",
                                                                "ordered_txids",
                                                                "txid_to_file",
                                                                "txid_to_type",
                                                                "type_to_txids",
                                                                "address_history_last_checked_at",
                                                                "address_history_synced_at",
                                                                "updated_at"};
      const auto found = std::ranges::find(kMembers, value);
      // An unknown name is found at the end, position 8, which is kOther.
      member = static_cast<Member>(found - kMembers.begin());
      // The page writes each member once, in this order.
      const int rank = static_cast<int>(member);
      // A repeated member has an equal rank and a misplaced one a lower rank: `txid_to_file` (2)
      // after `txid_to_type` (3) clears the shape.
      if (member == Member::kOther || rank <= last_member) shape = false;
      last_member = rank;
    } else if (depth == 2) {
      // Held until the value arrives, which is when the pair is recorded.
      name = std::move(value);
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    error = ex.what();
    // False stops the read; parse_history_index puts the kept message into its own error.
    return false;
  }

  bool same_txid(const HistoryIndex::Entry& entry, std::string_view bytes,
                 const HistoryIndex::Entry& other) const {
    // The sizes are compared with their flag, so a packed txid never equals a text one with the
    // same bytes.
    return entry.txid_size == other.txid_size &&
           index.key(entry) ==
               bytes.substr(other.txid_at, other.txid_size & ~HistoryIndex::kHexTxid);
  }

  // Whether `txid_to_file`, `txid_to_type` and `type_to_txids` are what the sync derives from
  // the list: the list's txids in its order in the first two, and under each kind its txids in
  // list order, the kinds in the order the page writes an object's keys.
  bool derived_members() const {
    // finish() calls this last, once repeats are gone and kinds are joined, so the comparison is
    // with the final list.
    const std::size_t n = index.entries_.size();
    // Equal lengths make the shared index below valid for all three lists.
    if (files.size() != n || kinds.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
      if (!same_txid(index.entries_[i], names, files[i].txid) ||
          !same_txid(index.entries_[i], names, kinds[i].txid)) {
        return false;
      }
    }
    const auto expected = index.kind_groups();
    if (expected.size() != groups.size()) return false;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      const auto& [kind, members] = expected[g];
      if (groups[g].key != std::to_string(kind) || groups[g].count != members.size()) return false;
      for (std::size_t j = 0; j < members.size(); ++j) {
        // `members` holds positions in entries_, while the group's txids lie one after another
        // from its start.
        if (!same_txid(index.entries_[members[j]], group_names, group_txids[groups[g].start + j])) {
          return false;
        }
      }
    }
    return true;
  }

  // The txids in their first places, ordered for finding, each with its file and kind.
  void finish() {
    if (!root_object || !ordered_array) {
      index.entries_.clear();
      index.bytes_.clear();
    }
    if (!root_object) shape = false;
    std::vector<std::uint32_t> order(index.entries_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    std::ranges::sort(order, [&](std::uint32_t a, std::uint32_t b) { return index.less(a, b); });
    // Of equal txids the first place sorts first; the later ones are dropped.
    std::vector<bool> dropped(order.size(), false);
    // Sorting has put equal txids side by side, so comparing neighbours is enough; of three equal
    // ones the second and third are dropped.
    for (std::size_t i = 1; i < order.size(); ++i) {
      const auto& a = index.entries_[order[i - 1]];
      const auto& b = index.entries_[order[i]];
      if (a.txid_size == b.txid_size && index.key(a) == index.key(b)) {
        dropped[order[i]] = true;
        shape = false;
      }
    }
    std::vector<std::uint32_t> moved_to(order.size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < index.entries_.size(); ++i) {
      // Old positions mapped to new: for A, B, A, C the second A goes, and C moves from 3 to 2.
      // `kept` never passes `i`, so no entry is overwritten before it is read.
      moved_to[i] = static_cast<std::uint32_t>(kept);
      if (!dropped[i]) index.entries_[kept++] = index.entries_[i];
    }
    index.entries_.resize(kept);
    index.entries_.shrink_to_fit();
    index.sorted_.clear();
    index.sorted_.reserve(kept);
    // Dropping entries leaves the rest in the same relative order, so the sorted positions only
    // need translating, not sorting again.
    for (const std::uint32_t at : order) {
      if (!dropped[at]) index.sorted_.push_back(moved_to[at]);
    }
    // A member that names the txid in the same place of the list (as the sync writes them) is
    // joined without a search.
    const auto join = [&](const std::vector<Named>& list, auto apply) {
      for (std::size_t j = 0; j < list.size(); ++j) {
        const Named& item = list[j];
        // The txid itself is compared, not just the place, so a list in another order falls
        // through to the search.
        if (j < index.entries_.size() && same_txid(index.entries_[j], names, item.txid)) {
          apply(j, item);
          continue;
        }
        const std::string_view key = std::string_view(names).substr(
            item.txid.txid_at, item.txid.txid_size & ~HistoryIndex::kHexTxid);
        const std::size_t at =
            index.find_key(key, (item.txid.txid_size & HistoryIndex::kHexTxid) != 0);
        // A txid that is not in the list is ignored. Items are applied in reading order, so the
        // last of a repeated key wins.
        if (at != std::string::npos) apply(at, item);
      }
    };
    join(files, [&](std::size_t at, const Named& item) {
      index.set_file(at, item.file ? &*item.file : nullptr);
    });
    join(kinds, [&](std::size_t at, const Named& item) { index.set_kind(at, item.kind); });
    // derived_members runs only with `shape` true, since the groups may be incomplete otherwise.
    index.appendable_ = shape && derived_members();
  }
};

bool HistoryIndex::can_append(std::string_view txid, std::int64_t kind) const {
  if (!appendable_ || txid.empty() || is_array_index(txid)) return false;
  // A txid already listed is accepted only with the kind it has; append() then changes nothing.
  if (const std::size_t at = find(txid); at != std::string::npos) return this->kind(at) == kind;
  // These bounds keep the counter exact after its increment and positions and offsets within 32
  // bits. A hex txid is counted as 64 bytes though it takes 32, which errs on the strict side.
  return next_id_ < static_cast<std::uint64_t>(kMaxNextId) && entries_.size() < 0x7FFFFFFFU &&
         bytes_.size() + txid.size() < 0xFFFFFFFFU;
}

std::optional<std::string> HistoryIndex::append(std::string_view txid, std::int64_t kind) {
  if (!can_append(txid, kind)) return std::nullopt;
  // The file it already has is returned, an empty text if it has none; nullopt means the append
  // was refused.
  if (const std::size_t at = find(txid); at != std::string::npos) return file(at);
  Entry entry = add_txid(bytes_, txid);
  const auto at = static_cast<std::uint32_t>(entries_.size());
  // The entry must be in place before set_file, set_kind and less() run, as they all reach it by
  // position.
  entries_.push_back(entry);
  std::string name = std::to_string(next_id_++);
  // 12 becomes "00000012.json"; from 100000000 on the name is longer than eight digits and
  // set_file keeps it as text.
  if (name.size() < 8) name.insert(0, 8 - name.size(), '0');
  name += ".json";
  set_file(at, &name);
  set_kind(at, kind);
  const auto place = std::ranges::lower_bound(
      sorted_, at, [&](std::uint32_t a, std::uint32_t b) { return less(a, b); });
  // Inserting at the found place keeps sorted_ fit for binary search, at the cost of shifting what
  // follows.
  sorted_.insert(place, at);
  return name;
}

void HistoryIndex::set_synced_at(std::string at) {
  // Copied here first, because the last line moves the text away.
  updated_at = at;
  has_updated_at_ = true;
  synced_at_ = std::move(at);
}

std::expected<HistoryIndex, std::string> parse_history_index(std::string_view text) {
  HistoryIndex index;
  HistoryIndexReader reader(index);
  // A blank text is read as an empty object rather than refused as invalid JSON.
  const std::string_view source = core::trim_unicode(text).empty() ? std::string_view("{}") : text;
  // Counted as it is read: an index past its kind's limits is refused before it is built.
  const auto read =
      core::read_json_within(source, stored_document(StoredKind::kTransactionIndex).limits, reader);
  if (!read) {
    // A text past the limits gets its own message, so that it is not reported as broken JSON.
    if (read.error().fault == core::JsonFault::kPastLimit) {
      return std::unexpected("Unable to read local transaction index: " + read.error().reason);
    }
    return std::unexpected("Local transaction index is not valid JSON: " +
                           (reader.error.empty() ? read.error().reason : reader.error));
  }
  // Until this has run, sorted_ is empty and files and kinds are not joined, so the index is of no
  // use to a caller.
  reader.finish();
  return index;
}

}  // namespace brevane::app
