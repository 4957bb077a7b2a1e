/*
 * Turns a search term into store positions of the history index. The term is trimmed and
 * lower-cased once, then looked for as a substring in each entry's txid and in the labels of its
 * kind, which come from a fixed table of keys and aliases. Labels are also compared with
 * separators removed from both sides, so "loanpayment" finds "loan payment". Entries are visited
 * from first to last, so the result keeps store order.
 */
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.h"
#include "wallet_app/history_index.h"

namespace brevane::app {
namespace {

// The kind's key and the words it is also found by, as the page labels kinds in its search.
struct KindLabels {
  std::string_view key;
  std::vector<std::string_view> aliases;
};

// Built on the first call and kept for the rest of the program, so the reference stays valid; the
// views inside point at string literals.
const std::map<std::int64_t, KindLabels>& kind_labels() {
  static const std::map<std::int64_t, KindLabels> labels{
      {0, {"genesis", {"genesis"}}},
      {1, {"reward", {"reward", "mining reward"}}},
      {2, {"transfer", {"transfer", "transfer in", "transfer out"}}},
      {3, {"token_create", {"token create", "create token"}}},
      {4, {"nft_create", {"nft create", "create nft"}}},
      {5, {"marketing", {"marketing"}}},
      {6, {"swap", {"swap"}}},
      {7, {"loan_create", {"loan create", "loan contract"}}},
      {8, {"loan_payment", {"loan payment", "contract payment"}}},
      {9, {"collateral_claim", {"collateral claim"}}},
      {10, {"burn", {"burn"}}},
      {11, {"token_issue", {"token issue", "issue token"}}},
      {12, {"vanity", {"vanity", "vanity address"}}},
      {100, {"storage_key", {}}},
      {101, {"storage_bool", {}}},
      {102, {"storage_u8", {}}},
      {103, {"storage_u16", {}}},
      {104, {"storage_u32", {}}},
      {105, {"storage_u64", {}}},
      {106, {"storage_u128", {}}},
      {107, {"storage_string", {}}},
      {108, {"storage_i8", {}}},
      {109, {"storage_i16", {}}},
      {110, {"storage_i32", {}}},
      {111, {"storage_i64", {}}},
      {112, {"storage_i128", {}}},
      {113, {"storage_delete", {}}},
  };
  return labels;
}

// The text without its white space, '_' and '-' (bytes that are not UTF-8 are kept).
std::string compact(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t next = at;
    const auto cp = core::utf8_next(text, next);
    // A byte that cannot be decoded is copied alone and passed by one, so the loop always moves
    // on.
    if (!cp) {
      out += text[at++];
      continue;
    }
    if (!core::is_unicode_white_space(*cp) && *cp != U'_' && *cp != U'-') {
      out += text.substr(at, next - at);
    }
    at = next;
  }
  return out;
}

}  // namespace

std::vector<std::string> history_kind_search_labels(std::int64_t kind) {
  const auto found = kind_labels().find(kind);
  const std::string key(found == kind_labels().end() ? "transaction" : found->second.key);
  std::string spaced = key;
  for (char& c : spaced) {
    if (c == '_') c = ' ';
  }
  // Kind 8 gives "8", "loan_payment", "loan payment", then its aliases; a kind outside the table,
  // say 50, gives "50" and "transaction" twice. Repeats do no harm to a substring search.
  std::vector<std::string> labels{std::to_string(kind), key, spaced};
  if (found != kind_labels().end()) {
    for (const auto alias : found->second.aliases) labels.emplace_back(alias);
  }
  return labels;
}

std::vector<std::size_t> search_history_index(const HistoryIndex& index, std::string_view term) {
  const std::string search = core::ascii_lower(core::trim_unicode(term));
  std::vector<std::size_t> matched;
  matched.reserve(index.size());
  if (search.empty()) {
    for (std::size_t i = 0; i < index.size(); ++i) matched.push_back(i);
    return matched;
  }
  // A term such as "-" compacts to nothing, and an empty string is found in every label, so the
  // compact comparison below runs only when something is left.
  const std::string compact_search = compact(search);
  // Whether a kind matches depends on the kind only: each is decided once.
  std::map<std::int64_t, bool> kind_matches;
  const auto kind_matched = [&](std::int64_t kind) {
    const auto [at, fresh] = kind_matches.try_emplace(kind, false);
    if (fresh) {
      for (const std::string& label : history_kind_search_labels(kind)) {
        if (label.find(search) != std::string::npos ||
            (!compact_search.empty() && compact(label).find(compact_search) != std::string::npos)) {
          at->second = true;
          break;
        }
      }
    }
    return at->second;
  };
  for (std::size_t i = 0; i < index.size(); ++i) {
    // The kind is looked at only when the txid does not match. Its number is a label too, so "12"
    // finds kind 12 and also 112.
    if (core::ascii_lower(index.txid(i)).find(search) != std::string::npos ||
        kind_matched(index.kind(i))) {
      matched.push_back(i);
    }
  }
  return matched;
}

}  // namespace brevane::app
