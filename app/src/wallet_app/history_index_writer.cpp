// The history index written out: the page's compact form and the stored pretty form, in one
// walk of its fields.
#include <charconv>
#include <string>
#include <utility>
#include <vector>

#include "common/exact_json.h"
#include "common/json_text.h"
#include "wallet_app/history_index.h"
#include "wallet_app/history_index_parts.h"

namespace brevane::app {

using history_detail::hex_digit;

std::vector<std::pair<std::int64_t, std::vector<std::uint32_t>>> HistoryIndex::kind_groups() const {
  std::vector<std::pair<std::int64_t, std::vector<std::uint32_t>>> groups;
  std::unordered_map<std::int64_t, std::size_t> group_of;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const std::int64_t k = kind(i);
    const auto [at, fresh] = group_of.try_emplace(k, groups.size());
    if (fresh) groups.push_back({k, {}});
    groups[at->second].second.push_back(static_cast<std::uint32_t>(i));
  }
  const auto indexed = [](std::int64_t k) { return k >= 0 && k < 0xFFFFFFFFLL; };
  std::ranges::stable_sort(groups, [&](const auto& a, const auto& b) {
    if (indexed(a.first) != indexed(b.first)) return indexed(a.first);
    return indexed(a.first) && a.first < b.first;
  });
  return groups;
}

std::string HistoryIndex::written(bool pretty, std::size_t& white) const {
  // One walk of the fields for both forms; the pretty one is spaced as the store's writer spaces
  // a document, its white space counted.
  std::string out;
  out.reserve(bytes_.size() * 4 + entries_.size() * (pretty ? 128 : 100) + 512);
  white = 0;
  const auto line = [&](std::size_t level) {
    if (!pretty) return;
    out += '\n';
    out.append(level * 2, ' ');
    white += 1 + level * 2;
  };
  const auto colon = [&] {
    if (!pretty) {
      out += ':';
      return;
    }
    out += ": ";
    ++white;
  };
  const auto put_txid = [&](std::size_t at) {
    const Entry& entry = entries_[at];
    const std::string_view bytes = key(entry);
    if ((entry.txid_size & kHexTxid) == 0) {
      core::append_json_string(out, bytes);
      return;
    }
    // Formed aside and added at once: a character at a time costs most of the text at 100,000.
    std::array<char, 66> quoted{};
    quoted.front() = '"';
    for (std::size_t i = 0; i < 32; ++i) {
      const auto b = static_cast<std::uint8_t>(bytes[i]);
      quoted[1 + 2 * i] = hex_digit(b >> 4);
      quoted[2 + 2 * i] = hex_digit(b & 0xF);
    }
    quoted.back() = '"';
    out.append(quoted.data(), quoted.size());
  };
  const auto put_file = [&](std::size_t at) {
    const std::uint32_t file = entries_[at].file;
    if (file == kNoFile || file == kFileText) {
      core::append_json_string(out, file == kNoFile
                                        ? std::string_view()
                                        : file_texts_.at(static_cast<std::uint32_t>(at)));
      return;
    }
    std::array<char, 16> digits{};
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), file);
    const auto length = static_cast<std::size_t>(end - digits.data());
    out += '"';
    if (length < 8) out.append(8 - length, '0');
    out.append(digits.data(), length);
    out += ".json\"";
  };
  // A list of members at level 2 (or 3 under a kind), or its empty brackets.
  const auto members = [&](char open, char close, std::size_t level, std::size_t count,
                           const auto& member) {
    if (count == 0) {
      out += open;
      out += close;
      return;
    }
    out += open;
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) out += ',';
      line(level);
      member(i);
    }
    line(level - 1);
    out += close;
  };
  const auto name = [&](std::string_view key) {
    out += '"';
    out += key;
    out += '"';
    colon();
  };
  out += '{';
  line(1);
  name("next_id");
  out += std::to_string(next_id_);
  out += ',';
  line(1);
  name("ordered_txids");
  members('[', ']', 2, size(), [&](std::size_t i) { put_txid(i); });
  out += ',';
  line(1);
  name("txid_to_file");
  members('{', '}', 2, size(), [&](std::size_t i) {
    put_txid(i);
    colon();
    put_file(i);
  });
  out += ',';
  line(1);
  name("txid_to_type");
  members('{', '}', 2, size(), [&](std::size_t i) {
    put_txid(i);
    colon();
    std::array<char, 24> digits{};
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), kind(i));
    out.append(digits.data(), end);
  });
  out += ',';
  line(1);
  name("type_to_txids");
  const auto groups = kind_groups();
  members('{', '}', 2, groups.size(), [&](std::size_t g) {
    const auto& [k, positions] = groups[g];
    core::append_json_string(out, std::to_string(k));
    colon();
    members('[', ']', 3, positions.size(), [&](std::size_t j) { put_txid(positions[j]); });
  });
  const auto time = [&](std::string_view key, const std::optional<std::string>& value) {
    if (!value) return;
    out += ',';
    line(1);
    name(key);
    core::append_json_string(out, *value);
  };
  time("address_history_last_checked_at", last_checked_at_);
  time("address_history_synced_at", synced_at_);
  time("updated_at", has_updated_at_ ? std::optional(updated_at) : std::nullopt);
  line(0);
  out += '}';
  return out;
}

std::string HistoryIndex::stored_text() const {
  // Written straight in the pretty form: the writer from compact text spent most of an append at
  // 100,000 records going over it. A shape whose share of white space would run out (none the
  // sync can make) is written the long way instead.
  std::size_t white = 0;
  std::string out = written(true, white);
  if (white > 3 * (out.size() - white)) return core::pretty_from_compact(page_json());
  return out;
}

std::string HistoryIndex::page_json() const {
  std::size_t white = 0;
  return written(false, white);
}

}  // namespace brevane::app
