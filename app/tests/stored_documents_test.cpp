// Every stored kind of JSON document, from the reader's own table of kinds: a file at each of its
// limits in the shapes that cost a reader most, and one just past each, read by the kind's own
// road. Each is answered or refused by name, with the program's peak resident memory under
// 200 MB.
#include "wallet_app/stored_documents.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "commands/unbroadcast_files.h"
#include "common/atomic_file.h"
#include "common/json_text.h"
#include "sanitizer_build.h"
#include "store_fixture.h"
#include "wallet_app/local_stores.h"
#include "wallet_app/nft_cache.h"
#include "wallets/wallet_file.h"

namespace brevane::app {
namespace {

namespace fs = std::filesystem;
using testing::kPrefixA;

// The program's peak resident set (VmHWM) in bytes, and a way to start counting it again.
std::size_t peak_resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}
void reset_peak_resident() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// A shape made only when it is read, so that no other shape's text is held meanwhile.
struct Shape {
  std::string name;
  std::function<std::string()> text;
  std::string refusal;  // empty: within every limit; "*": any refusal; else the reason given
};

std::string repeated(std::string_view head, std::string_view item, std::size_t count,
                     std::string_view tail) {
  std::string out(head);
  out.reserve(head.size() + count * (item.size() + 1) + tail.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    out += item;
  }
  out += tail;
  return out;
}

// The worst shapes at a kind's limits and just past each. A limit that the bytes cannot reach
// (a text as long as the file) is left to the bytes.
std::vector<Shape> shapes_of(const core::JsonLimits& l) {
  std::vector<Shape> out;
  // `size` is the text's length, known before it is made.
  const auto add = [&](std::string name, std::size_t size, std::function<std::string()> text,
                       std::string refusal) {
    if (size <= l.bytes) out.push_back({std::move(name), std::move(text), std::move(refusal)});
  };
  const std::string entries_past =
      "it holds more than " + std::to_string(l.entries) + " entries in one list";
  const std::size_t list = std::min(l.entries, l.values - 1);
  add(
      "[0,0,…] at the entries", 2 * list + 1, [=] { return repeated("[", "0", list, "]"); }, "");
  add(
      "[0,0,…] past the entries", 2 * l.entries + 3,
      [=] { return repeated("[", "0", l.entries + 1, "]"); }, entries_past);
  add(
      "\"a\" repeated", 4 * list + 1, [=] { return repeated("[", "\"a\"", list, "]"); }, "");
  const std::size_t members = std::min(l.entries, (l.values - 1));
  add(
      "one key repeated", 6 * members + 1, [=] { return repeated("{", "\"a\":0", members, "}"); },
      "");
  add(
      "one key repeated past the entries", 6 * l.entries + 7,
      [=] { return repeated("{", "\"a\":0", l.entries + 1, "}"); }, entries_past);
  // Values spread over lists that each stay within the entries.
  const std::size_t row = std::min<std::size_t>(l.entries, 1000);
  const std::size_t rows = (l.values + row) / (row + 1) + 1;
  if (rows <= l.entries) {
    add(
        "values past the cap", rows * (2 * row + 2) + 2,
        [=] { return repeated("[", repeated("[", "0", row, "]"), rows, "]"); },
        "it holds more than " + std::to_string(l.values) + " values");
  }
  const std::size_t long_text = std::min(l.string_bytes, l.bytes - 4);
  add(
      "a long string", long_text + 4, [=] { return "[\"" + std::string(long_text, 'a') + "\"]"; },
      "");
  add(
      "a string past the cap", l.string_bytes + 5,
      [=] { return "[\"" + std::string(l.string_bytes + 1, 'a') + "\"]"; },
      "it holds a text longer than " + std::to_string(l.string_bytes) + " bytes");
  const std::size_t controls = std::min(l.string_bytes, (l.bytes - 4) / 6);
  add(
      "escaped control bytes", 6 * controls + 4,
      [=] {
        std::string text = "[\"";
        for (std::size_t i = 0; i < controls; ++i) text += "\\u0001";
        return text + "\"]";
      },
      "");
  add(
      "a raw control byte", 5, [] { return std::string("[\"\x01\"]"); }, "*");
  add(
      "a document followed by a NUL", 5, [] { return std::string("{}\0{}", 5); }, "*");
  add(
      "nested to the depth", 2 * l.depth,
      [=] { return std::string(l.depth, '[') + std::string(l.depth, ']'); }, "");
  add(
      "nested past the depth", 2 * l.depth + 2,
      [=] { return std::string(l.depth + 1, '[') + std::string(l.depth + 1, ']'); },
      core::json_too_deep(l.depth));
  add(
      "white space to the bytes", l.bytes, [=] { return "[0]" + std::string(l.bytes - 3, ' '); },
      "");
  out.push_back({"one byte past the bytes", [=] { return "[0]" + std::string(l.bytes - 2, ' '); },
                 "File too large (more than " + std::to_string(l.bytes) + " bytes)"});
  return out;
}

// One case for each shape of each kind of the reader's table: each is a test of its own, so that
// no test holds all of them (under AddressSanitizer on a busy machine, all in one test outlasted
// a test's time limit).
struct Case {
  std::size_t kind;   // the kind's place in kStoredDocuments
  std::size_t shape;  // the shape's place in shapes_of(its limits)
};
std::vector<Case> every_case() {
  std::vector<Case> out;
  for (std::size_t kind = 0; kind < kStoredDocuments.size(); ++kind) {
    const std::size_t shapes = shapes_of(kStoredDocuments[kind].limits).size();
    for (std::size_t shape = 0; shape < shapes; ++shape) out.push_back({kind, shape});
  }
  return out;
}
// "address book" and "[0,0,…] at the entries" as address_book_0_0_at_the_entries.
std::string case_name(const Case& c) {
  std::string text = std::string(kStoredDocuments[c.kind].name) + " " +
                     shapes_of(kStoredDocuments[c.kind].limits)[c.shape].name;
  std::string name;
  for (const char ch : text) {
    if (std::isalnum(static_cast<unsigned char>(ch))) {
      name += ch;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

class StoredDocuments : public testing::StoreTest, public ::testing::WithParamInterface<Case> {
 protected:
  StoredDocuments() { activate_a(); }

  fs::path prefixed(std::string_view suffix) const {
    return wallets() / (std::string(kPrefixA) + std::string(suffix));
  }
  fs::path history() const { return prefixed(".address_transactions"); }

  // Each kind's file and the road that reads it, answering the error text or "".
  struct Road {
    fs::path file;
    std::function<std::string()> read;
  };
  template <class T>
  static std::string outcome(const std::expected<T, std::string>& r) {
    return r ? std::string() : r.error();
  }
  std::map<StoredKind, Road> roads() {
    std::map<StoredKind, Road> out;
    out[StoredKind::kAddressBook] = {wallets() / "address_book.json",
                                     [&] { return outcome(read_address_book_file(state_)); }};
    out[StoredKind::kStorageLabels] = {prefixed(".storage_labels.json"),
                                       [&] { return outcome(read_storage_labels_file(state_)); }};
    out[StoredKind::kTransactionCache] = {prefixed(".address_transactions.json"),
                                          [&] { return outcome(read_transaction_cache(state_)); }};
    out[StoredKind::kTransactionRecord] = {
        history() / "00000001.json",
        [&] { return outcome(read_transaction_record(state_, "00000001.json")); }};
    out[StoredKind::kTransactionIndex] = {
        history() / "index.json", [&] {
          // Both roads: the text answered whole, and the parsed index a page is answered from.
          const std::string whole = outcome(read_transaction_index(state_));
          const std::string paged = outcome(read_history_page(state_, 1, 10, "", std::nullopt));
          EXPECT_EQ(whole.empty(), paged.empty()) << whole << " / " << paged;
          return whole.empty() ? paged : whole;
        }};
    out[StoredKind::kTransactionSyncTimes] = {
        history() / kSyncTimesFile, [&] {
          // Written only: the check its writes go through reads the file the same way.
          return outcome(
              read_store_text(history() / kSyncTimesFile, StoredKind::kTransactionSyncTimes, "{}",
                              "Unable to read local transaction sync times: ", "not UTF-8"));
        }};
    out[StoredKind::kNftRecord] = {prefixed("_nfts") / "art_1" / kNftRecordFile,
                                   [&] { return outcome(read_cached_nft(state_, "art", 1)); }};
    out[StoredKind::kSavedTransaction] = {
        dir() / "saved" / "t.json",
        [&] { return outcome(read_unbroadcast_file(dir() / "saved" / "t.json", "t.json")); }};
    out[StoredKind::kWalletFile] = {
        wallets() / "a.wallet", [&] {
          const auto text = core::read_whole_file(
              wallets() / "a.wallet", stored_document(StoredKind::kWalletFile).limits.bytes);
          if (!text) return text.error();
          return outcome(core::deserialize_saved_wallet(core::as_bytes(*text)));
        }};
    return out;
  }
};

TEST_P(StoredDocuments, IsReadWithinItsLimitsAndRefusedByNamePastThem) {
  auto all = roads();
  const std::size_t i = GetParam().kind;
  const StoredDocument& kind = kStoredDocuments[i];
  ASSERT_EQ(static_cast<std::size_t>(kind.kind), i) << kind.name << " is out of its place";
  ASSERT_TRUE(all.contains(kind.kind)) << kind.name << " has no road in this test";
  const Road& road = all[kind.kind];
  const Shape shape = shapes_of(kind.limits)[GetParam().shape];
  SCOPED_TRACE(std::string(kind.name) + ": " + shape.name);
  put(road.file, shape.text());
  ::malloc_trim(0);
  reset_peak_resident();
  const std::string error = road.read();
  fs::remove(road.file);
  if (shape.refusal.empty()) {
    // Answered, or refused for what the kind holds: never for a limit.
    for (const char* limit : {"holds more than", "longer than", "nested deeper", "not JSON"}) {
      EXPECT_EQ(error.find(limit), std::string::npos) << error;
    }
  } else if (shape.refusal == "*") {
    EXPECT_FALSE(error.empty());
  } else {
    EXPECT_NE(error.find(shape.refusal), std::string::npos) << error;
  }
  if (!brevane::testing::kUnderAddressSanitizer) {
    EXPECT_LT(peak_resident_bytes(), std::size_t{200} << 20);
  }
}

// Every shape of every kind of the table.
INSTANTIATE_TEST_SUITE_P(EveryKind, StoredDocuments, ::testing::ValuesIn(every_case()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return case_name(info.param);
                         });

}  // namespace
}  // namespace brevane::app
