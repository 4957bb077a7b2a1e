#include "wallet_app/local_stores.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/atomic_file.h"
#include "common/exact_json.h"
#include "common/hex.h"
#include "common/json_text.h"
#include "common/utf8.h"
#include "wallet_app/history_index.h"
#include "wallets/wallet_bytes.h"

namespace brevane::app {
namespace {

namespace fs = std::filesystem;

std::expected<void, std::string> create_history_dir(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected("Unable to create transaction history directory: " + ec.message());
  return {};
}

// The history folder made ready for writes: created when missing, and its stale temporaries
// removed once for the program's life, so that its writes need not each list a folder of one
// file per transaction.
std::expected<void, std::string> ready_history_dir(const fs::path& dir) {
  if (auto created = create_history_dir(dir); !created) return created;
  struct stat folder {};
  if (::stat(dir.c_str(), &folder) != 0) return {};
  std::string key = dir.string();
  // The folder itself as well as its name: a store removed and made again is swept again.
  key += ':' + std::to_string(folder.st_dev) + ':' + std::to_string(folder.st_ino);
  static std::mutex swept_lock;
  static std::set<std::string> swept;
  {
    std::lock_guard hold(swept_lock);
    if (!swept.insert(std::move(key)).second) return {};
  }
  core::remove_stale_temporaries_in(dir, "json");
  return {};
}

// A history store write of a folder made ready by ready_history_dir.
std::expected<void, std::string> write_history_text(const fs::path& path, StoredKind kind,
                                                    std::string_view document,
                                                    std::string_view invalid_json,
                                                    std::string_view write_failure) {
  return write_store_text(path, kind, document, invalid_json, write_failure,
                          TemporarySweep::kSweptByCaller);
}

// The stored text of an index document, as the history folder keeps it: refused, with nothing
// written, when its readers would refuse it (longer than kMaxTransactionIndexBytes), so that no
// write leaves an index the program cannot read again.
std::expected<std::string, std::string> capped_index_text(std::string text) {
  if (text.size() > kMaxTransactionIndexBytes) {
    return std::unexpected("Unable to write local transaction index: the index would be " +
                           std::to_string(text.size()) + " bytes, more than its cap of " +
                           std::to_string(kMaxTransactionIndexBytes) +
                           " bytes; nothing was written.");
  }
  return text;
}
std::expected<std::string, std::string> index_store_text(std::string_view document) {
  auto text = store_text_of(
      StoredKind::kTransactionIndex, document,
      "Transaction index must be valid JSON: ", "Unable to write local transaction index: ");
  if (!text) return text;
  return capped_index_text(std::move(*text));
}

// The stored texts of the records a call writes, formed before any of them is written. A record
// whose stored text its readers would refuse (longer than kMaxTransactionRecordBytes) refuses the
// whole call, named by `label_of(i)`, so that no write leaves a record the program cannot read
// again. Forming stops at the first document that is not JSON: its failure is kept for the
// caller to answer after writing the records before it, as a run of single writes would.
struct FormedRecords {
  std::vector<std::string> texts;
  std::optional<std::string> failure;
};

template <class LabelOf>
std::expected<FormedRecords, std::string> form_record_texts(std::span<const std::string> documents,
                                                            LabelOf label_of) {
  FormedRecords formed;
  formed.texts.reserve(documents.size());
  for (std::size_t i = 0; i < documents.size(); ++i) {
    auto text = store_text_of(
        StoredKind::kTransactionRecord, documents[i],
        "Transaction record must be valid JSON: ", "Unable to write local transaction record: ");
    if (!text) {
      // A record past a limit refuses the whole call, as one past the bytes does.
      if (!text.error().starts_with("Transaction record must be valid JSON: ")) {
        return std::unexpected(std::move(text.error()));
      }
      formed.failure = std::move(text.error());
      break;
    }
    if (text->size() > kMaxTransactionRecordBytes) {
      return std::unexpected("Unable to write local transaction record " +
                             std::string(label_of(i)) + ": the record would be " +
                             std::to_string(text->size()) + " bytes, more than its cap of " +
                             std::to_string(kMaxTransactionRecordBytes) +
                             " bytes; nothing was written.");
    }
    formed.texts.push_back(std::move(*text));
  }
  return formed;
}

// A formed record text in its file of a folder made ready by ready_history_dir.
std::expected<void, std::string> write_record_text(const fs::path& path, std::string_view text) {
  return write_formed_store_text(
      path, text, "Unable to write local transaction record: ", TemporarySweep::kSweptByCaller);
}

// The sync's appends since the index was last written, one line each: the index file keeps its
// form and is written at a growing interval (and at the end of each pass), while every append
// is kept durably here before it is answered, and taken into the index when it is next read.
constexpr const char* kIndexJournalFile = "index.journal";

// The journal line of one append: its txids and kinds in order, and the times it sets.
std::string journal_line(std::span<const std::string> txids, std::span<const std::int64_t> kinds,
                         const std::string& synced_at,
                         const std::optional<std::string>& last_checked_at) {
  std::string line = R"({"txids":[)";
  for (std::size_t i = 0; i < txids.size(); ++i) {
    if (i > 0) line += ',';
    core::append_json_string(line, txids[i]);
  }
  line += R"(],"kinds":[)";
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (i > 0) line += ',';
    line += std::to_string(kinds[i]);
  }
  line += R"(],"synced_at":)";
  core::append_json_string(line, synced_at);
  if (last_checked_at) {
    line += R"(,"last_checked_at":)";
    core::append_json_string(line, *last_checked_at);
  }
  line += "}\n";
  return line;
}

// Appends a line to the journal and waits for it to reach the disk (the folder too, when the
// journal is new), so that an answered append survives a crash.
std::expected<void, std::string> append_journal_line(const fs::path& dir, std::string_view line) {
  const fs::path path = dir / kIndexJournalFile;
  const bool existed = ::access(path.c_str(), F_OK) == 0;
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  const auto failed = [&](int error) {
    return std::unexpected("Unable to write local transaction index: " + core::errno_text(error));
  };
  if (fd < 0) return failed(errno);
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = errno;
      ::close(fd);
      return failed(error);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fdatasync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    return failed(error);
  }
  ::close(fd);
  if (!existed) {
    if (const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
      ::fsync(folder);
      ::close(folder);
    }
  }
  return {};
}

// Takes the journal's appends into an index read from its file. A line cut short (an append
// that was never answered) and what follows it are left out; an append of a txid the index
// already lists (the index was written and the journal not yet removed) changes nothing.
std::expected<void, std::string> take_in_journal(const fs::path& dir, HistoryIndex& index) {
  auto text = core::read_whole_file_if_present(dir / kIndexJournalFile, kMaxTransactionIndexBytes);
  if (!text) return std::unexpected("Unable to read local transaction index: " + text.error());
  if (!*text || !index.appendable()) return {};
  std::string_view rest = **text;
  const core::JsonLimits& limits = stored_document(StoredKind::kTransactionIndex).limits;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) break;
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    if (!core::check_json_within(line, limits)) break;
    const auto parsed = core::parse_json_refusing_duplicates(line);
    if (!parsed || !parsed->is_object()) break;
    const auto& txids = parsed->value("txids", nlohmann::ordered_json::array());
    const auto& kinds = parsed->value("kinds", nlohmann::ordered_json::array());
    if (!txids.is_array() || !kinds.is_array() || txids.size() != kinds.size()) break;
    for (std::size_t i = 0; i < txids.size(); ++i) {
      if (!txids[i].is_string() || !kinds[i].is_number_integer()) break;
      (void)index.append(txids[i].get<std::string>(), kinds[i].get<std::int64_t>());
    }
    if (const auto at = parsed->find("synced_at"); at != parsed->end() && at->is_string()) {
      index.set_synced_at(at->get<std::string>());
    }
    if (const auto at = parsed->find("last_checked_at"); at != parsed->end() && at->is_string()) {
      index.set_last_checked_at(at->get<std::string>());
    }
  }
  return {};
}

// A store text as the JSON string its read command answers. read_store_text has checked its
// UTF-8 already, so the escaper copies it without a second check.
std::expected<JsonText, std::string> store_answer(std::expected<std::string, std::string> text) {
  if (!text) return std::unexpected(std::move(text.error()));
  // Its escaped length is counted first, so that the answer is made at its size once: grown by
  // doubling, it would hold up to twice a large store's escaped text.
  std::size_t escaped = 2;
  for (const char c : *text) {
    const auto byte = static_cast<unsigned char>(c);
    escaped += byte == '"' || byte == '\\' ? 2 : byte < 0x20 ? 6 : 1;
  }
  JsonText answer;
  answer.text.reserve(escaped);
  core::append_json_string(answer.text, *text, core::InvalidUtf8::kPassThrough);
  return answer;
}

}  // namespace

std::expected<std::string, std::string> check_transaction_record_name(std::string_view name) {
  const std::string_view trimmed = core::trim_unicode(name);
  if (trimmed.size() != 13 || !trimmed.ends_with(".json")) {
    return std::unexpected("Transaction record filename must look like 00000001.json.");
  }
  for (const char c : trimmed.substr(0, 8)) {
    if (c < '0' || c > '9') {
      return std::unexpected("Transaction record filename must start with 8 digits.");
    }
  }
  return std::string(trimmed);
}

namespace {

std::expected<std::string, std::string> read_record_text(const fs::path& dir,
                                                         std::string_view file_name) {
  const auto name = check_transaction_record_name(file_name);
  if (!name) return std::unexpected(name.error());
  return read_store_text(
      dir / *name, StoredKind::kTransactionRecord, "{}",
      "Unable to read local transaction record: ", "Local transaction record is not valid UTF-8.");
}

}  // namespace

std::expected<JsonText, std::string> read_transaction_cache(WalletState& state) {
  std::shared_lock lock(state.history_cache_lock);
  const auto path = transaction_cache_path(state);
  if (!path) return std::unexpected(path.error());
  return store_answer(read_store_text(
      *path, StoredKind::kTransactionCache, "{}",
      "Unable to read local transaction cache: ", "Local transaction cache is not valid UTF-8."));
}

std::expected<void, std::string> write_transaction_cache(WalletState& state,
                                                         std::string_view cache_json) {
  std::lock_guard lock(state.history_cache_lock);
  const auto path = transaction_cache_path(state);
  if (!path) return std::unexpected(path.error());
  return write_store_text(
      *path, StoredKind::kTransactionCache, cache_json,
      "Transaction cache must be valid JSON: ", "Unable to write local transaction cache: ");
}

namespace {

// The index stamp of a history folder; the caller holds the history lock.
std::expected<std::string, std::string> index_stamp(const WalletState& state, const fs::path& dir) {
  std::string stamp = std::to_string(state.history_index_writes);
  // The journal's appends change the index as well.
  struct stat journal {};
  if (::stat((dir / kIndexJournalFile).c_str(), &journal) == 0) {
    stamp += ":j" + std::to_string(journal.st_ino) + ":" + std::to_string(journal.st_size);
  }
  const fs::path index = dir / "index.json";
  struct stat file {};
  if (::stat(index.c_str(), &file) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return stamp + ":absent";
    return std::unexpected("Unable to read local transaction index: " + core::errno_text(errno));
  }
  // A write replaces the file by rename, so it always comes with another inode; size and times
  // also catch a file changed in place by something else.
  for (const auto part :
       {static_cast<long long>(file.st_dev), static_cast<long long>(file.st_ino),
        static_cast<long long>(file.st_size), static_cast<long long>(file.st_mtim.tv_sec),
        static_cast<long long>(file.st_mtim.tv_nsec), static_cast<long long>(file.st_ctim.tv_sec),
        static_cast<long long>(file.st_ctim.tv_nsec)}) {
    stamp += ':';
    stamp += std::to_string(part);
  }
  return stamp;
}

// What the kept index is remembered by: its folder and its index stamp.
std::string history_memo_key(const fs::path& dir, std::string_view stamp) {
  std::string key = dir.string() + '\n';
  key += stamp;
  return key;
}

// The parsed index of the history folder at this stamp: the one kept from an earlier page while
// the stamp stays, else read and parsed again (and kept). The caller holds the history lock.
std::expected<std::shared_ptr<HistoryIndexMemo>, std::string> parsed_history_index(
    WalletState& state, const fs::path& dir, const std::string& stamp) {
  std::string key = history_memo_key(dir, stamp);
  {
    std::lock_guard memo_lock(state.history_index_memo_lock);
    if (state.history_index_memo && state.history_index_memo->key == key) {
      // Made as a changeable object (below); the sync's append changes it only while it holds the
      // history lock exclusively, when no reader has it.
      return std::const_pointer_cast<HistoryIndexMemo>(state.history_index_memo);
    }
  }
  // The index's reader checks its kind's limits as it reads.
  const auto text = read_store_file(
      dir / "index.json", StoredKind::kTransactionIndex, "{}",
      "Unable to read local transaction index: ", "Local transaction index is not valid UTF-8.");
  if (!text) return std::unexpected(text.error());
  auto index = parse_history_index(*text);
  if (!index) return std::unexpected(std::move(index.error()));
  const std::size_t in_file = index->size();
  if (auto taken = take_in_journal(dir, *index); !taken) return std::unexpected(taken.error());
  auto memo = std::make_shared<HistoryIndexMemo>(std::move(key), std::move(*index), in_file);
  std::lock_guard memo_lock(state.history_index_memo_lock);
  state.history_index_memo = memo;
  return memo;
}

void append_record_item(std::string& out, const std::expected<std::string, std::string>& text) {
  if (text) {
    out += R"({"text":)";
    core::append_json_string(out, *text, core::InvalidUtf8::kPassThrough);
  } else {
    out += R"({"error":)";
    core::append_json_string(out, text.error());
  }
  out += '}';
}

}  // namespace

std::expected<JsonText, std::string> read_transaction_index(WalletState& state) {
  std::shared_lock lock(state.history_cache_lock);
  const auto dir = transaction_history_dir(state);
  if (!dir) return std::unexpected(dir.error());
  // While the journal holds appends, the index is the file's with them taken in, written as the
  // file would hold it.
  if (::access((*dir / kIndexJournalFile).c_str(), F_OK) == 0) {
    const auto stamp = index_stamp(state, *dir);
    if (!stamp) return std::unexpected(stamp.error());
    const auto memo = parsed_history_index(state, *dir, *stamp);
    if (!memo) return std::unexpected(memo.error());
    if ((*memo)->index.appendable()) return store_answer((*memo)->index.stored_text());
  }
  return store_answer(read_store_text(
      *dir / "index.json", StoredKind::kTransactionIndex, "{}",
      "Unable to read local transaction index: ", "Local transaction index is not valid UTF-8."));
}

std::expected<std::string, std::string> read_transaction_index_stamp(WalletState& state) {
  std::shared_lock lock(state.history_cache_lock);
  const auto dir = transaction_history_dir(state);
  if (!dir) return std::unexpected(dir.error());
  return index_stamp(state, *dir);
}

std::expected<JsonText, std::string> read_history_page(
    WalletState& state, std::uint32_t page_number, std::uint32_t page_size, std::string_view search,
    const std::optional<std::string>& seen_stamp) {
  if (page_size == 0 || page_size > kTransactionRecordsPerCall) {
    return std::unexpected("History page size must be from 1 to " +
                           std::to_string(kTransactionRecordsPerCall) + ".");
  }
  std::shared_lock lock(state.history_cache_lock);
  const auto dir = transaction_history_dir(state);
  if (!dir) return std::unexpected(dir.error());
  const auto stamp = index_stamp(state, *dir);
  if (!stamp) return std::unexpected(stamp.error());
  JsonText answer{R"({"stamp":)"};
  core::append_json_string(answer.text, *stamp);
  if (seen_stamp && *seen_stamp == *stamp) {
    answer.text += R"(,"unchanged":true})";
    return answer;
  }
  const auto memo = parsed_history_index(state, *dir, *stamp);
  if (!memo) return std::unexpected(memo.error());
  const HistoryIndex& index = (*memo)->index;
  const std::vector<std::size_t> matched = search_history_index(index, search);

  // Page 1 holds the newest matches; a page past the last is the last.
  const std::size_t size = page_size;
  const std::size_t pages = std::max<std::size_t>(1, (matched.size() + size - 1) / size);
  const std::size_t page = std::clamp<std::size_t>(page_number, 1, pages);
  const std::size_t newest_offset = (page - 1) * size;
  const std::size_t end = matched.size() - std::min(matched.size(), newest_offset);
  const std::size_t start = end - std::min(end, size);

  const auto number = [&](std::string_view key, std::size_t value) {
    answer.text += ",\"";
    answer.text += key;
    answer.text += "\":";
    answer.text += std::to_string(value);
  };
  answer.text += R"(,"updated_at":)";
  core::append_json_string(answer.text, index.updated_at);
  number("total", index.size());
  number("matched", matched.size());
  number("page", page);
  number("pages", pages);
  answer.text += R"(,"rows":[)";
  for (std::size_t i = start; i < end; ++i) {
    const std::size_t at = matched[i];
    const std::string file = index.file(at);
    if (i > start) answer.text += ',';
    answer.text += R"({"txid":)";
    core::append_json_string(answer.text, index.txid(at));
    answer.text += R"(,"file":)";
    core::append_json_string(answer.text, file);
    answer.text += R"(,"kind":)";
    answer.text += std::to_string(index.kind(at));
    if (!file.empty()) {
      answer.text += R"(,"record":)";
      append_record_item(answer.text, read_record_text(*dir, file));
    }
    answer.text += '}';
  }
  answer.text += "]}";
  return answer;
}

std::expected<void, std::string> write_transaction_index(WalletState& state,
                                                         std::string_view index_json) {
  std::lock_guard lock(state.history_cache_lock);
  const auto dir = transaction_history_dir(state);
  if (!dir) return std::unexpected(dir.error());
  const auto text = index_store_text(index_json);
  if (!text) return std::unexpected(text.error());
  if (auto ready = ready_history_dir(*dir); !ready) return ready;
  // Counted before the write: a failed write may still have changed the file.
  ++state.history_index_writes;
  auto written = write_formed_store_text(
      *dir / "index.json", *text,
      "Unable to write local transaction index: ", TemporarySweep::kSweptByCaller);
  // The page's whole index holds what the journal kept; a crash before the journal goes leaves
  // appends of txids it lists, which change nothing when taken in.
  if (written) {
    if (auto removed = remove_cache_file(*dir / kIndexJournalFile); !removed) {
      written = std::unexpected(std::move(removed.error()));
    }
  }
  // The written text is kept parsed under the file's new stamp, so that History's next page does
  // not read and parse the whole index again; the parse happens here, in the background write,
  // instead of while the person waits for the page.
  std::shared_ptr<HistoryIndexMemo> memo;
  const auto stamp = written ? index_stamp(state, *dir) : std::unexpected(written.error());
  if (stamp) {
    if (auto index = parse_history_index(*text)) {
      const std::size_t in_file = index->size();
      memo = std::make_shared<HistoryIndexMemo>(history_memo_key(*dir, *stamp), std::move(*index),
                                                in_file);
    }
  }
  std::lock_guard memo_lock(state.history_index_memo_lock);
  state.history_index_memo = std::move(memo);
  return written;
}

std::expected<JsonText, std::string> read_transaction_record(WalletState& state,
                                                             std::string_view file_name) {
  std::shared_lock lock(state.history_cache_lock);
  const auto dir = transaction_history_dir(state);
  if (!dir) return std::unexpected(dir.error());
  return store_answer(read_record_text(*dir, file_name));
}

std::expected<JsonText, std::string> read_transaction_records(
    WalletState& state, const std::vector<std::string>& file_names) {
  // One shared hold for the whole batch: no record is read halfway through a write.
  std::shared_lock lock(state.history_cache_lock);
  const auto dir = transaction_history_dir(state);
  if (!dir) return std::unexpected(dir.error());
  if (file_names.size() > kTransactionRecordsPerCall) {
    return std::unexpected(
        "A batch read names at most " + std::to_string(kTransactionRecordsPerCall) +
        " transaction records; this one names " + std::to_string(file_names.size()) + ".");
  }
  JsonText answer{"["};
  for (std::size_t i = 0; i < file_names.size(); ++i) {
    if (i > 0) answer.text += ',';
    append_record_item(answer.text, read_record_text(*dir, file_names[i]));
  }
  answer.text += ']';
  return answer;
}

std::expected<void, std::string> write_transaction_record(WalletState& state,
                                                          std::string_view file_name,
                                                          const std::string& record_json) {
  std::lock_guard lock(state.history_cache_lock);
  const auto dir = transaction_history_dir(state);
  if (!dir) return std::unexpected(dir.error());
  if (auto ready = ready_history_dir(*dir); !ready) return ready;
  const auto name = check_transaction_record_name(file_name);
  if (!name) return std::unexpected(name.error());
  const auto formed = form_record_texts(std::span(&record_json, 1),
                                        [&](std::size_t) -> std::string_view { return *name; });
  if (!formed) return std::unexpected(formed.error());
  if (formed->failure) return std::unexpected(*formed->failure);
  return write_record_text(*dir / *name, formed->texts.front());
}

std::expected<void, std::string> write_transaction_records(
    WalletState& state, const std::vector<std::string>& file_names,
    const std::vector<std::string>& record_jsons) {
  if (file_names.size() != record_jsons.size()) {
    return std::unexpected("Every transaction record needs one file name.");
  }
  if (file_names.size() > kTransactionRecordsPerCall) {
    return std::unexpected("At most " + std::to_string(kTransactionRecordsPerCall) +
                           " transaction records can be written at once.");
  }
  std::lock_guard lock(state.history_cache_lock);
  const auto dir = transaction_history_dir(state);
  if (!dir) return std::unexpected(dir.error());
  if (auto ready = ready_history_dir(*dir); !ready) return ready;
  // Every name and every record's size is checked before anything is written; a record that is
  // not JSON or fails to be written stops the batch there, as a run of single writes would.
  std::vector<std::string> names;
  names.reserve(file_names.size());
  for (const auto& file_name : file_names) {
    auto name = check_transaction_record_name(file_name);
    if (!name) return std::unexpected(name.error());
    names.push_back(std::move(*name));
  }
  const auto formed =
      form_record_texts(record_jsons, [&](std::size_t i) -> std::string_view { return names[i]; });
  if (!formed) return std::unexpected(formed.error());
  for (std::size_t i = 0; i < formed->texts.size(); ++i) {
    if (auto written = write_record_text(*dir / names[i], formed->texts[i]); !written) {
      return written;
    }
  }
  if (formed->failure) return std::unexpected(*formed->failure);
  return {};
}

std::expected<JsonText, std::string> append_transaction_history(
    WalletState& state, const std::vector<std::string>& txids,
    const std::vector<std::string>& kind_texts, const std::vector<std::string>& record_jsons,
    const std::string& synced_at, const std::optional<std::string>& last_checked_at) {
  const std::size_t count = txids.size();
  if (kind_texts.size() != count || record_jsons.size() != count) {
    return std::unexpected("Every transaction record needs one txid and one kind.");
  }
  if (count > kTransactionRecordsPerCall) {
    return std::unexpected("At most " + std::to_string(kTransactionRecordsPerCall) +
                           " transaction records can be written at once.");
  }
  std::vector<std::int64_t> kinds;
  kinds.reserve(count);
  for (const auto& text : kind_texts) {
    std::int64_t kind = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), kind);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
      return std::unexpected("Transaction kind must be a whole number.");
    }
    kinds.push_back(kind);
  }
  std::lock_guard lock(state.history_cache_lock);
  const auto dir = transaction_history_dir(state);
  if (!dir) return std::unexpected(dir.error());
  const auto stamp = index_stamp(state, *dir);
  if (!stamp) return std::unexpected(stamp.error());
  const auto memo = parsed_history_index(state, *dir, *stamp);
  if (!memo) return std::unexpected(memo.error());
  HistoryIndex& index = (*memo)->index;

  // Nothing changes unless every txid can be appended as the sync registers it.
  const JsonText refused{R"({"appended":false})"};
  if (!index.appendable()) return refused;
  {
    std::map<std::string_view, std::int64_t> batch;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string& txid = txids[i];
      const auto [at, fresh] = batch.try_emplace(txid, kinds[i]);
      if (!fresh && at->second != kinds[i]) return refused;
      if (!index.can_append(txid, kinds[i])) return refused;
    }
  }
  // Every record's size is checked before the index changes: a record past its cap changes
  // nothing, the kept index included.
  const auto formed =
      form_record_texts(record_jsons, [&](std::size_t i) { return "of transaction " + txids[i]; });
  if (!formed) return std::unexpected(formed.error());
  if (auto ready = ready_history_dir(*dir); !ready) return std::unexpected(ready.error());
  std::vector<std::string> files;
  files.reserve(count);
  const auto forget = [&] {
    std::lock_guard memo_lock(state.history_index_memo_lock);
    state.history_index_memo.reset();
  };
  for (std::size_t i = 0; i < count; ++i) {
    auto file = index.append(txids[i], kinds[i]);
    if (!file) {
      forget();
      return std::unexpected("Unable to write local transaction index: the index cannot hold " +
                             txids[i] + ".");
    }
    files.push_back(std::move(*file));
  }
  if (index.size() > kMostIndexedTransactions) {
    forget();
    return std::unexpected("Unable to write local transaction index: the index would list " +
                           std::to_string(index.size()) + " transactions, more than its cap of " +
                           std::to_string(kMostIndexedTransactions) + "; nothing was written.");
  }
  index.set_synced_at(synced_at);
  if (last_checked_at) index.set_last_checked_at(*last_checked_at);
  // The index's text is formed before anything is written: an index its readers would refuse is
  // refused here, with no record written and the kept index forgotten. The kept index writes
  // its stored text itself: parsing a whole large index only to write it out again cost most of
  // an append.
  const auto text = capped_index_text(index.stored_text());
  if (!text) {
    forget();
    return std::unexpected(text.error());
  }
  // The records first, then the index that names them, as the sync's own writes go.
  for (std::size_t i = 0; i < formed->texts.size(); ++i) {
    auto written = write_record_text(*dir / files[i], formed->texts[i]);
    if (!written) {
      forget();
      return std::unexpected(std::move(written.error()));
    }
  }
  if (formed->failure) {
    forget();
    return std::unexpected(*formed->failure);
  }
  ++state.history_index_writes;
  // The index file is written when the index has grown to twice what the file holds, and at
  // the end of a pass (when the listing's check time comes); between, each append goes to the
  // journal. So a first sync writes the index's bytes about twice in all, not once per page.
  HistoryIndexMemo& kept = **memo;
  const bool whole = last_checked_at || kept.in_file == 0 || index.size() >= 2 * kept.in_file;
  std::expected<void, std::string> written;
  if (whole) {
    written = write_formed_store_text(
        *dir / "index.json", *text,
        "Unable to write local transaction index: ", TemporarySweep::kSweptByCaller);
    if (written) {
      kept.in_file = index.size();
      if (auto removed = remove_cache_file(*dir / kIndexJournalFile); !removed) {
        written = std::unexpected(std::move(removed.error()));
      }
    }
  } else {
    written = append_journal_line(*dir, journal_line(txids, kinds, synced_at, last_checked_at));
  }
  const auto moved = written ? index_stamp(state, *dir)
                             : std::expected<std::string, std::string>(std::unexpected(""));
  if (!moved) {
    forget();
    if (!written) return std::unexpected(std::move(written.error()));
    return std::unexpected(moved.error());
  }
  (*memo)->key = history_memo_key(*dir, *moved);
  JsonText answer{R"({"stamp":)"};
  core::append_json_string(answer.text, *moved);
  answer.text += R"(,"files":[)";
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) answer.text += ',';
    core::append_json_string(answer.text, files[i]);
  }
  answer.text += "]}";
  return answer;
}

std::expected<void, std::string> write_transaction_sync_times(WalletState& state,
                                                              std::string_view sync_times_json) {
  std::lock_guard lock(state.history_cache_lock);
  const auto dir = transaction_history_dir(state);
  if (!dir) return std::unexpected(dir.error());
  if (auto ready = ready_history_dir(*dir); !ready) return ready;
  return write_history_text(*dir / kSyncTimesFile, StoredKind::kTransactionSyncTimes,
                            sync_times_json, "Transaction sync times must be valid JSON: ",
                            "Unable to write local transaction sync times: ");
}

std::expected<JsonText, std::string> read_address_book_file(WalletState& state) {
  std::lock_guard lock(state.address_book_lock);
  const auto path = address_book_file_path(state);
  if (!path) return std::unexpected(path.error());
  return store_answer(
      read_store_text(*path, StoredKind::kAddressBook, R"({"entries":{}})",
                      "Unable to read address book: ", "Address book is not valid UTF-8."));
}

std::expected<void, std::string> write_address_book_file(WalletState& state,
                                                         std::string_view address_book_json) {
  std::lock_guard lock(state.address_book_lock);
  const auto path = address_book_file_path(state);
  if (!path) return std::unexpected(path.error());
  return write_store_text(*path, StoredKind::kAddressBook, address_book_json,
                          "Address book must be valid JSON: ", "Unable to write address book: ");
}

std::expected<JsonText, std::string> read_storage_labels_file(WalletState& state) {
  const auto path = storage_labels_path(state);
  if (!path) return std::unexpected(path.error());
  return store_answer(read_store_text(
      *path, StoredKind::kStorageLabels, R"({"labels":{}})",
      "Unable to read storage labels: ", "Storage labels file is not valid UTF-8."));
}

std::expected<void, std::string> write_storage_labels_file(WalletState& state,
                                                           std::string_view storage_labels_json) {
  const auto path = storage_labels_path(state);
  if (!path) return std::unexpected(path.error());
  return write_store_text(
      *path, StoredKind::kStorageLabels, storage_labels_json,
      "Storage labels must be valid JSON: ", "Unable to write storage labels: ");
}

std::expected<std::optional<std::string>, std::string> write_history_export(
    Platform& platform, std::string_view default_file_name, std::string_view format_name,
    std::string_view contents) {
  const std::string format = core::ascii_lower(core::trim_unicode(format_name));
  std::string label;
  if (format == "json") label = "JSON";
  if (format == "xml") label = "XML";
  if (format == "csv") label = "CSV";
  if (label.empty()) return std::unexpected("Export format must be json, xml, or csv.");
  const std::string extension = "." + format;

  std::string name = core::trim_unicode_copy(default_file_name);
  if (name.empty()) name = "brevane-history" + extension;
  if (!core::ascii_lower(name).ends_with(extension)) name += extension;

  DialogRequest request;
  request.kind = DialogKind::kSaveFile;
  request.filter = DialogFilter{label, {format}};
  request.default_name = name;
  auto chosen = platform.show_dialog(request);
  if (!chosen) return std::unexpected("Unable to open export save dialog: " + chosen.error());
  if (!*chosen) return std::nullopt;

  fs::path path = **chosen;
  const std::string file_name = path.filename().string();
  if (file_name.find('.', 1) == std::string::npos) path += extension;

  // An export is the user's own document for other programs: readable like any file they save.
  core::AtomicWriteOptions options;
  options.mode = 0644;
  options.existing = core::ExistingFile::kReplace;
  options.keep_existing_mode_and_link = true;
  if (auto written = core::write_file_atomically(path, contents, options); !written) {
    return std::unexpected("Unable to save history export: " + written.error().reason);
  }
  return path.string();
}

}  // namespace brevane::app
