// The history store's reads, natively in one process, through the dispatcher as the page asks for
// them: the floor of the page's History view and export (tests/page/bench/history.bench.mjs runs
// this program on its own store and sets its figures beside the page's).
//
// With BREVANE_HISTORY_WALLET (a wallet file's path) and BREVANE_HISTORY_ADDRESS (its short
// address) the store beside that wallet is read; without them a store of 10,000 records of the
// page's shape is written to a temporary folder first.
//
//   BM_IndexStamp             the index stamp (what a tick over an unchanged store asks)
//   BM_IndexRead              the index text as its command answers it
//   BM_NewestPage             the index read and parsed, then the newest 100 records in one
//                             batch, each parsed: the work behind the first rows of the view
//   BM_NewestPageRecordByRecord  the same with one command per record
//   BM_ExportReads            the index, then every record in batches of 250, each parsed
//   BM_HistoryPageKept        the store's page command for the newest 100 with its index kept
//                             (as after the sync's append), each record parsed
//   BM_HistoryPageAfterWrite  the same after the index was written whole (read and parsed again)
//
// And a table over stores of 1,000 / 10,000 / 100,000 records (their index only):
//   BM_IndexParse/n           the index text read into the History view's compact index
//   BM_IndexParseDocument/n   the same text parsed whole into a document (the former reader)
//   BM_AppendPage/n           one page of 100 new records stored with the sync's append
//   BM_FirstRowsAfterAppend/n the first History page after an append (the kept index)
//   BM_FirstRowsAfterWrite/n  the first History page after a whole index write (read again)
// And BM_FirstSyncBytes/n: the bytes a first sync of 10,000 / 50,000 records writes (wchar of
// /proc/self/io) beside the bytes of the store it leaves.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "command_contract/dispatcher.h"
#include "command_contract/task_pool.h"
#include "shell/headless_platform.h"
#include "wallet_app/history_index.h"
#include "wallet_app/store_files.h"
#include "wallet_app/wallet_state.h"

namespace {

namespace app = brevane::app;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
// What the reader parses into, as a page's JSON.parse does: objects without a kept member order
// (an ordered object looks each new key up one by one, which no reader would pay for).
using Parsed = nlohmann::json;

constexpr const char* kOwnAddress = "0123456789abcdef0123456789abcdef01234567.bvtc";
constexpr const char* kOwnPrefix = "0123456789abcdef0123456789abcdef012345672e02";
constexpr int kRecords = 10000;
constexpr std::size_t kPage = 100;
constexpr std::size_t kBatch = 250;

// A transfer record as the page's synchronisation writes it (the decoded transaction of its
// bytes), pretty-printed as the store keeps it.
std::string record_text(int n) {
  const std::string txid = [&] {
    std::string hex = std::to_string(n);
    return std::string(64 - hex.size(), '0') + hex;
  }();
  Json transfer{{"txtype", 2},
                {"timestamp", 1765800000 + n},
                {"nonce", n},
                {"fee", "0.00010000"},
                {"tip", "0"},
                {"sender_address", std::string(44, 'a')},
                {"receiver_address", std::string(44, 'b')},
                {"asset", "BVTC"},
                {"amount", "1.00000000"},
                {"memo", ""}};
  Json record{{"type", "transfer"},
              {"txtype", 2},
              {"block", n},
              {"status", "Confirmed"},
              {"transaction", {{"unsigned_transfer", transfer}, {"txid", txid}}},
              {"miner_earnings", Json::array()}};
  return record.dump(2);
}

// Runs one command and waits for its answer; a failure throws, ending the benchmark with its text.
std::string call_command(app::Dispatcher& dispatcher, std::string name, Json args) {
  std::promise<app::Answer> answer;
  auto future = answer.get_future();
  dispatcher.dispatch(
      {std::move(name), std::move(args), [&](app::Answer a) { answer.set_value(std::move(a)); }});
  app::Answer a = future.get();
  if (!a) throw std::runtime_error(a.error());
  return std::move(*a);
}

struct Store {
  std::string wallet_path;
  std::string address;
};

Store make_store() {
  if (const char* wallet = ::getenv("BREVANE_HISTORY_WALLET")) {
    const char* address = ::getenv("BREVANE_HISTORY_ADDRESS");
    return {wallet, address ? address : ""};
  }
  const fs::path dir = fs::temp_directory_path() / "brevane-history-store-bench";
  const fs::path history = dir / (std::string(kOwnPrefix) + ".address_transactions");
  fs::create_directories(history);
  if (!fs::exists(history / "index.json")) {
    Parsed index{{"next_id", kRecords + 1},
                 {"ordered_txids", Parsed::array()},
                 {"txid_to_file", Parsed::object()},
                 {"txid_to_type", Parsed::object()},
                 {"type_to_txids", {{"2", Parsed::array()}}}};
    for (int n = 1; n <= kRecords; ++n) {
      std::string txid = std::to_string(n);
      txid = std::string(64 - txid.size(), '0') + txid;
      std::string name = std::to_string(n);
      name = std::string(8 - name.size(), '0') + name + ".json";
      std::ofstream(history / name) << record_text(n);
      index["ordered_txids"].push_back(txid);
      index["txid_to_file"][txid] = name;
      index["txid_to_type"][txid] = 2;
      index["type_to_txids"]["2"].push_back(txid);
    }
    std::ofstream(history / "index.json") << index.dump(2);
  }
  return {(dir / "bench.wallet").string(), kOwnAddress};
}

class Reader {
 public:
  Reader() {
    const Store store = make_store();
    app::ActiveWallet wallet;
    wallet.wallet_name = "bench";
    wallet.wallet_path = store.wallet_path;
    wallet.keys.short_address = store.address;
    (void)app::set_active_wallet(state_, std::move(wallet));
    app::register_all_commands(registry_);
  }

  std::string call(std::string name, Json args = Json::object()) {
    return call_command(dispatcher_, std::move(name), std::move(args));
  }

  // The store's index file.
  fs::path index_file() { return app::transaction_history_dir(state_).value() / "index.json"; }

  // The index as the page has it after its read: the answer's text, parsed.
  Parsed index() {
    return Parsed::parse(Parsed::parse(call("read_local_transaction_index")).get<std::string>());
  }

  static std::vector<std::string> files_of(const Parsed& index, std::size_t from, std::size_t to) {
    std::vector<std::string> names;
    const auto& ordered = index.at("ordered_txids");
    for (std::size_t i = from; i < to && i < ordered.size(); ++i) {
      names.push_back(index.at("txid_to_file").at(ordered[i].get<std::string>()));
    }
    return names;
  }

  // One batch read, each record text parsed; answers how many records came back.
  std::size_t read_batch(const std::vector<std::string>& names) {
    std::size_t parsed = 0;
    const Parsed items =
        Parsed::parse(call("read_local_transaction_records", {{"fileNames", names}}));
    for (const auto& item : items) {
      if (item.contains("text"))
        parsed += Parsed::parse(item["text"].get<std::string>()).is_object();
    }
    return parsed;
  }

  // The newest page through the store's page command, each record text parsed; answers how many
  // records came back.
  std::size_t read_page() {
    std::size_t parsed = 0;
    const Parsed answer = Parsed::parse(call("read_local_transaction_history_page",
                                             {{"page", 1U}, {"pageSize", kPage}, {"search", ""}}));
    for (const auto& row : answer.at("rows")) {
      if (row.contains("record") && row["record"].contains("text"))
        parsed += Parsed::parse(row["record"]["text"].get<std::string>()).is_object();
    }
    return parsed;
  }

 private:
  app::HeadlessPlatform platform_;
  app::WalletState state_;
  app::CommandRegistry registry_;
  app::TaskPool pool_;
  app::Dispatcher dispatcher_{state_, platform_, registry_, pool_};
};

Reader& reader() {
  static Reader instance;
  return instance;
}

void BM_IndexStamp(benchmark::State& state) {
  reader();  // the store is made outside the timing
  for (auto _ : state)
    benchmark::DoNotOptimize(reader().call("read_local_transaction_index_stamp"));
}
BENCHMARK(BM_IndexStamp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IndexRead(benchmark::State& state) {
  reader();  // the store is made outside the timing
  for (auto _ : state) benchmark::DoNotOptimize(reader().call("read_local_transaction_index"));
}
BENCHMARK(BM_IndexRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NewestPage(benchmark::State& state) {
  reader();  // the store is made outside the timing
  for (auto _ : state) {
    const Parsed index = reader().index();
    const std::size_t count = index.at("ordered_txids").size();
    const auto names = Reader::files_of(index, count > kPage ? count - kPage : 0, count);
    benchmark::DoNotOptimize(reader().read_batch(names));
  }
}
BENCHMARK(BM_NewestPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NewestPageRecordByRecord(benchmark::State& state) {
  reader();  // the store is made outside the timing
  for (auto _ : state) {
    const Parsed index = reader().index();
    const std::size_t count = index.at("ordered_txids").size();
    for (const auto& name : Reader::files_of(index, count > kPage ? count - kPage : 0, count)) {
      const std::string text = reader().call("read_local_transaction_record", {{"fileName", name}});
      benchmark::DoNotOptimize(Parsed::parse(Parsed::parse(text).get<std::string>()));
    }
  }
}
BENCHMARK(BM_NewestPageRecordByRecord)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportReads(benchmark::State& state) {
  reader();  // the store is made outside the timing
  for (auto _ : state) {
    const Parsed index = reader().index();
    const std::size_t count = index.at("ordered_txids").size();
    std::size_t parsed = 0;
    for (std::size_t from = 0; from < count; from += kBatch) {
      parsed += reader().read_batch(Reader::files_of(index, from, from + kBatch));
    }
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_ExportReads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HistoryPageKept(benchmark::State& state) {
  reader().read_page();  // the index read and kept outside the timing
  for (auto _ : state) benchmark::DoNotOptimize(reader().read_page());
}
BENCHMARK(BM_HistoryPageKept)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HistoryPageAfterWrite(benchmark::State& state) {
  const std::string text = Parsed::parse(reader().call("read_local_transaction_index"));
  for (auto _ : state) {
    state.PauseTiming();
    reader().call("write_local_transaction_index", {{"indexJson", text}});
    state.ResumeTiming();
    benchmark::DoNotOptimize(reader().read_page());
  }
}
// A fixed count: each write outside the timing parses the whole index, and the library would
// otherwise repeat it for each of the many short timed reads it wants.
BENCHMARK(BM_HistoryPageAfterWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The page after the index file changed from outside the program (its times moved), so that the
// store reads and parses it again: what History's first page costs after the program starts.
void BM_HistoryPageCold(benchmark::State& state) {
  const fs::path index = reader().index_file();
  for (auto _ : state) {
    state.PauseTiming();
    fs::last_write_time(index, fs::file_time_type::clock::now());
    state.ResumeTiming();
    benchmark::DoNotOptimize(reader().read_page());
  }
}
BENCHMARK(BM_HistoryPageCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The index of `count` records in the page's shape, pretty-printed as the store keeps it.
std::string index_text(std::size_t count) {
  // Written out directly: a document of ordered members looks each new key up one by one.
  std::vector<std::string> txids;
  for (std::size_t n = 1; n <= count; ++n) {
    std::string txid = std::to_string(n);
    txids.push_back(std::string(64 - txid.size(), 'e') + txid);
  }
  const auto list = [&](std::string& out, const char* indent, auto value) {
    for (std::size_t i = 0; i < count; ++i) {
      out += i ? ",\n" : "\n";
      out += indent;
      value(out, i);
    }
  };
  std::string out = "{\n  \"next_id\": " + std::to_string(count + 1) + ",\n  \"ordered_txids\": [";
  list(out, "    ", [&](std::string& o, std::size_t i) { o += '"' + txids[i] + '"'; });
  out += "\n  ],\n  \"txid_to_file\": {";
  list(out, "    ", [&](std::string& o, std::size_t i) {
    std::string name = std::to_string(i + 1);
    o += '"' + txids[i] + "\": \"" + std::string(8 - name.size(), '0') + name + ".json\"";
  });
  out += "\n  },\n  \"txid_to_type\": {";
  list(out, "    ", [&](std::string& o, std::size_t i) { o += '"' + txids[i] + "\": 2"; });
  out += "\n  },\n  \"type_to_txids\": {\n    \"2\": [";
  list(out, "      ", [&](std::string& o, std::size_t i) { o += '"' + txids[i] + '"'; });
  out += "\n    ]\n  }\n}";
  return out;
}

const std::string& sized_index(std::size_t count) {
  static std::map<std::size_t, std::string> texts;
  auto [at, fresh] = texts.try_emplace(count);
  if (fresh) at->second = index_text(count);
  return at->second;
}

// A store whose index holds `count` records, beside a wallet of its own.
class SizedStore {
 public:
  explicit SizedStore(std::size_t count)
      : dir_(fs::temp_directory_path() / ("brevane-history-bench-" + std::to_string(count))) {
    fs::remove_all(dir_);
    const fs::path history = dir_ / (std::string(kOwnPrefix) + ".address_transactions");
    fs::create_directories(history);
    // An empty store has no index yet, as before a first sync.
    if (count > 0) std::ofstream(history / "index.json") << sized_index(count);
    app::ActiveWallet wallet;
    wallet.wallet_name = "bench";
    wallet.wallet_path = (dir_ / "bench.wallet").string();
    wallet.keys.short_address = kOwnAddress;
    (void)app::set_active_wallet(state_, std::move(wallet));
    app::register_all_commands(registry_);
    next_ = count + 1;
  }
  ~SizedStore() { fs::remove_all(dir_); }

  std::string call(std::string name, Json args = Json::object()) {
    return call_command(dispatcher_, std::move(name), std::move(args));
  }

  // The bytes every file of the store holds.
  std::uintmax_t store_bytes() const {
    std::uintmax_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      if (entry.is_regular_file()) total += entry.file_size();
    }
    return total;
  }

  // One page of 100 new transfer records, appended as the sync stores them; `checked` as the
  // last page of a pass stores it, with the time of its check of the listing.
  void append_page(bool checked = false) {
    std::vector<std::string> txids, kinds, records;
    for (std::size_t i = 0; i < kPage; ++i, ++next_) {
      std::string txid = std::to_string(next_);
      txids.push_back(std::string(64 - txid.size(), 'e') + txid);
      kinds.emplace_back("2");
      records.push_back(record_text(static_cast<int>(next_)));
    }
    call("append_local_transaction_history",
         {{"txids", txids},
          {"kinds", kinds},
          {"recordJsons", records},
          {"syncedAt", "2026-01-01T00:00:00.000Z"},
          {"lastCheckedAt", checked ? Json("2026-01-01T00:00:00.000Z") : Json(nullptr)}});
  }

  std::string first_rows() {
    return call("read_local_transaction_history_page",
                {{"page", 1U}, {"pageSize", kPage}, {"search", ""}});
  }

 private:
  fs::path dir_;
  std::size_t next_ = 1;
  app::HeadlessPlatform platform_;
  app::WalletState state_;
  app::CommandRegistry registry_;
  app::TaskPool pool_;
  app::Dispatcher dispatcher_{state_, platform_, registry_, pool_};
};

// The bytes this process has passed to write() so far (/proc/self/io's wchar: what a file
// system is asked to write, whatever it keeps in memory).
std::uint64_t bytes_written_so_far() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "wchar:") return value;
  }
  return 0;
}

// A first sync of n records in pages of 100 (the last one ending the pass) into an empty store:
// the bytes it writes beside what the store holds at the end (the goal: at most 4 times).
void BM_FirstSyncBytes(benchmark::State& state) {
  const auto records = static_cast<std::size_t>(state.range(0));
  double written = 0;
  double stored = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SizedStore store(0);
    const std::uint64_t before = bytes_written_so_far();
    state.ResumeTiming();
    for (std::size_t done = 0; done < records; done += kPage) {
      store.append_page(done + kPage >= records);
    }
    state.PauseTiming();
    written = static_cast<double>(bytes_written_so_far() - before);
    stored = static_cast<double>(store.store_bytes());
    state.ResumeTiming();
  }
  state.counters["written_bytes"] = written;
  state.counters["store_bytes"] = stored;
  state.counters["written_per_stored"] = written / stored;
}
BENCHMARK(BM_FirstSyncBytes)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_IndexParse(benchmark::State& state) {
  const std::string& text = sized_index(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(app::parse_history_index(text));
  const auto index = app::parse_history_index(text);
  state.counters["file_bytes"] = static_cast<double>(text.size());
  state.counters["held_bytes"] = static_cast<double>(index->held_bytes());
}
BENCHMARK(BM_IndexParse)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_IndexParseDocument(benchmark::State& state) {
  const std::string& text = sized_index(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(Parsed::parse(text));
}
BENCHMARK(BM_IndexParseDocument)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_AppendPage(benchmark::State& state) {
  SizedStore store(static_cast<std::size_t>(state.range(0)));
  store.first_rows();  // the index kept, as after History's first look
  for (auto _ : state) store.append_page();
}
BENCHMARK(BM_AppendPage)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

void BM_FirstRowsAfterAppend(benchmark::State& state) {
  SizedStore store(static_cast<std::size_t>(state.range(0)));
  store.first_rows();
  for (auto _ : state) {
    state.PauseTiming();
    store.append_page();
    state.ResumeTiming();
    benchmark::DoNotOptimize(store.first_rows());
  }
}
BENCHMARK(BM_FirstRowsAfterAppend)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

void BM_FirstRowsAfterWrite(benchmark::State& state) {
  const std::string& text = sized_index(static_cast<std::size_t>(state.range(0)));
  SizedStore store(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    store.call("write_local_transaction_index", {{"indexJson", text}});
    state.ResumeTiming();
    benchmark::DoNotOptimize(store.first_rows());
  }
}
BENCHMARK(BM_FirstRowsAfterWrite)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

}  // namespace
