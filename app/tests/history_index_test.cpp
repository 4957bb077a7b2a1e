// The history index as History pages it: read event by event into compact form, it finds what a
// whole-document reader finds, and an index past its cap is refused by name.
#include "wallet_app/history_index.h"

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/exact_json.h"
#include "common/utf8.h"
#include "store_fixture.h"
#include "wallet_app/local_stores.h"
#include "wallet_app/store_files.h"

namespace brevane::app {
namespace {

namespace fs = std::filesystem;
using testing::kPrefixA;

struct Row {
  std::string txid;
  std::string file;
  std::int64_t kind = 0;
  bool operator==(const Row&) const = default;
};

// What a whole-document reader finds in an index text: the distinct non-empty txids of
// `ordered_txids` (other values written out as JSON), with the file and kind their members name.
std::vector<Row> whole_document_rows(const std::string& text) {
  using Json = nlohmann::json;
  const Json parsed = Json::parse(text);
  std::vector<Row> rows;
  if (!parsed.is_object() || !parsed.contains("ordered_txids") ||
      !parsed["ordered_txids"].is_array()) {
    return rows;
  }
  const Json files = parsed.value("txid_to_file", Json());
  const Json kinds = parsed.value("txid_to_type", Json());
  std::unordered_set<std::string> seen;
  for (const Json& item : parsed["ordered_txids"]) {
    if (item.is_null()) continue;
    const std::string txid = item.is_string() ? item.get<std::string>() : item.dump();
    if (txid.empty() || !seen.insert(txid).second) continue;
    Row row{txid, "", 0};
    if (files.is_object() && files.contains(txid) && files[txid].is_string())
      row.file = files[txid];
    if (kinds.is_object() && kinds.contains(txid)) {
      const Json& kind = kinds[txid];
      if (kind.is_number_integer()) {
        row.kind = kind.get<std::int64_t>();
      } else if (kind.is_number_float()) {
        const double d = kind.get<double>();
        row.kind = static_cast<double>(static_cast<std::int64_t>(d)) == d
                       ? static_cast<std::int64_t>(d)
                       : 0;
      } else if (kind.is_string()) {
        const std::string_view t = core::trim_unicode(kind.get_ref<const std::string&>());
        std::int64_t k = 0;
        const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), k);
        row.kind = error == std::errc{} && end == t.data() + t.size() ? k : 0;
      } else if (kind.is_boolean()) {
        row.kind = kind.get<bool>() ? 1 : 0;
      }
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<Row> rows_of(const HistoryIndex& index) {
  std::vector<Row> rows;
  for (std::size_t i = 0; i < index.size(); ++i) {
    rows.push_back({index.txid(i), index.file(i), index.kind(i)});
  }
  return rows;
}

std::string hex_txid(std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string txid(64, '0');
  for (std::size_t i = 0; i < 64; ++i) txid[i] = kDigits[(n * 2654435761U + i * 7919U) % 16];
  std::string number = std::to_string(n);
  number.insert(0, 12 - number.size(), '0');
  txid.replace(64 - number.size(), number.size(), number);
  return txid;
}

TEST(HistoryIndexReader, FindsWhatAWholeDocumentReaderFinds) {
  const std::string hex = hex_txid(7);
  std::string upper = hex;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::vector<std::string> cases{
      // The page's own shape.
      R"({"next_id":3,"ordered_txids":[")" + hex + R"(","b"],"txid_to_file":{")" + hex +
          R"(":"00000001.json","b":"00000002.json"},"txid_to_type":{")" + hex +
          R"(":2,"b":8},"type_to_txids":{"2":[")" + hex + R"("],"8":["b"]},"updated_at":"t"})",
      // Repeats keep their first place; the same digits in upper case are another txid; empty,
      // null and non-text items; nested items written out as JSON (object keys sorted).
      R"({"ordered_txids":["a",")" + hex + R"(","",null,"a",")" + upper +
          R"(",1,2.5,true,["x",{"z":1,"y":2}],{"k":[]},")" + hex + R"("],
         "txid_to_file":{"a":"x.json",")" +
          upper + R"(":"00000009.json","1":7,"true":"99999999.json"},
         "txid_to_type":{"a":"  12 ",")" +
          hex + R"(":3.0,"1":2.5,"2.5":true,"true":9223372036854775807,
           ")" +
          upper + R"(":-2147483648,"[\"x\",{\"y\":2,\"z\":1}]":[1],"{\"k\":[]}":"x"}})",
      // A member given twice counts with its last value, even when that one is not usable.
      R"({"ordered_txids":["gone"],"txid_to_file":{"a":"00000001.json"},"ordered_txids":["a","b"],
         "txid_to_type":{"a":1,"a":4},"txid_to_file":{"b":"00000002.json","b":"00000003.json"}})",
      R"({"ordered_txids":["a"],"ordered_txids":{"a":1}})",
      R"({"ordered_txids":["a"],"txid_to_file":{"a":"00000001.json"},"txid_to_file":[1]})",
      // Not an object, or without a list.
      R"(["a","b"])",
      R"("text")",
      R"({"txid_to_file":{"a":"00000001.json"}})",
      R"({"deep":{"ordered_txids":["a"]},"ordered_txids":[]})",
  };
  for (const std::string& text : cases) {
    const auto index = parse_history_index(text);
    ASSERT_TRUE(index.has_value()) << text;
    EXPECT_EQ(rows_of(*index), whole_document_rows(text)) << text;
    for (std::size_t i = 0; i < index->size(); ++i) EXPECT_EQ(index->find(index->txid(i)), i);
  }
  EXPECT_EQ(parse_history_index(R"({"updated_at":"a","updated_at":"b"})")->updated_at, "b");
  EXPECT_EQ(parse_history_index(R"({"updated_at":"a","updated_at":1})")->updated_at, "");
  EXPECT_EQ(parse_history_index(" \n ")->size(), 0U);
  const auto bad = parse_history_index(R"({"ordered_txids":["a"] x})");
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().starts_with("Local transaction index is not valid JSON: [json.exception"))
      << bad.error();
}

// The kept index writes itself in the compact form and in its stored form; the stored form is,
// byte for byte, what parsing the compact text and writing it out again gives.
TEST(HistoryIndexWriter, StoresWhatParsingItsTextAndWritingItAgainWould) {
  const std::string hex = hex_txid(7);
  std::string upper = hex;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string page_shape =
      R"({"next_id":3,"ordered_txids":[")" + hex + R"(","b"],"txid_to_file":{")" + hex +
      R"(":"00000001.json","b":"notes\\a \"b\".json"},"txid_to_type":{")" + hex +
      R"(":2,"b":1099511627776},"type_to_txids":{"2":[")" + hex + R"("],"1099511627776":["b"]}})";
  struct Append {
    std::string txid;
    std::int64_t kind;
  };
  const struct {
    const char* name;
    std::string text;
    std::vector<Append> appends;
    std::optional<std::string> synced_at;
    std::optional<std::string> checked_at;
  } cases[] = {
      {"empty", "{}", {}, std::nullopt, std::nullopt},
      {"empty with times", "", {}, "2026-01-01T00:00:00.000Z", "C"},
      {"the page's shape, a file text and a wide kind", page_shape, {}, std::nullopt, std::nullopt},
      {"hex and other txids",
       page_shape,
       {{hex_txid(8), 2}, {upper, 2}, {"c", -1}, {hex, 2}, {"d", 0}},
       "T\"1\\",
       std::nullopt},
      {"txids needing escapes or beyond ASCII",
       "{}",
       {{"a\"b\\c", 3},
        {"tab\tnew\nline\x01\x1f", 4},
        {"caf\xc3\xa9 \xe2\x98\x83 \xf0\x9f\x98\x80", 3},
        {"[{,:}]", 9223372036854775807},
        {"/\x7f", -9223372036854775807 - 1}},
       "T2",
       "caf\xc3\xa9\n"},
      {"many", "{}", {}, "T", std::nullopt},
  };
  for (const auto& c : cases) {
    auto index = parse_history_index(c.text);
    ASSERT_TRUE(index.has_value()) << c.name;
    ASSERT_TRUE(index->appendable()) << c.name;
    for (const auto& [txid, kind] : c.appends) ASSERT_TRUE(index->append(txid, kind)) << c.name;
    if (std::string_view(c.name) == "many") {
      for (std::size_t n = 0; n < 3000; ++n) {
        ASSERT_TRUE(index->append(n % 3 ? hex_txid(n) : "t" + std::to_string(n),
                                  static_cast<std::int64_t>(n % 7) - 2));
      }
    }
    if (c.synced_at) index->set_synced_at(*c.synced_at);
    if (c.checked_at) index->set_last_checked_at(*c.checked_at);
    const std::string compact = index->page_json();
    const auto parsed = core::parse_exact_json(compact);
    ASSERT_TRUE(parsed.has_value()) << c.name << ": " << parsed.error();
    EXPECT_EQ(parsed->compact(), compact) << c.name;
    EXPECT_EQ(core::pretty_from_compact(compact),
              store_text_of(StoredKind::kTransactionIndex, compact,
                            "Transaction index must be valid JSON: ", "write: ")
                  .value())
        << c.name;
    EXPECT_EQ(index->stored_text(), core::pretty_from_compact(compact)) << c.name;
  }
}

class LargeHistoryIndex : public testing::StoreTest {
 protected:
  fs::path history() const { return wallets() / (std::string(kPrefixA) + ".address_transactions"); }
};

// 100,000 transactions in the page's pretty shape: every txid in its place with its file and
// kind, held in a fraction of the file.
TEST_F(LargeHistoryIndex, ReadsAHundredThousandTransactionsCompactly) {
  constexpr std::size_t kCount = 100'000;
  const auto file_of = [](std::size_t i) {
    std::string name = std::to_string(i + 1);
    return std::string(8 - name.size(), '0') + name + ".json";
  };
  const auto kind_of = [](std::size_t i) { return i % 3 == 0 ? 8 : 2; };
  // The pretty text the store keeps, written out directly (a document of ordered members would
  // look each new key up one by one).
  std::string text =
      "{\n  \"next_id\": " + std::to_string(kCount + 1) + ",\n  \"ordered_txids\": [";
  for (std::size_t i = 0; i < kCount; ++i)
    text += (i ? ",\n    \"" : "\n    \"") + hex_txid(i) + '"';
  text += "\n  ],\n  \"txid_to_file\": {";
  for (std::size_t i = 0; i < kCount; ++i) {
    text += (i ? ",\n    \"" : "\n    \"") + hex_txid(i) + "\": \"" + file_of(i) + '"';
  }
  text += "\n  },\n  \"txid_to_type\": {";
  for (std::size_t i = 0; i < kCount; ++i) {
    text += (i ? ",\n    \"" : "\n    \"") + hex_txid(i) + "\": " + std::to_string(kind_of(i));
  }
  text += "\n  }\n}";
  const auto parsed = parse_history_index(text);
  ASSERT_TRUE(parsed.has_value());
  ASSERT_EQ(parsed->size(), kCount);
  for (const std::size_t i : {std::size_t{0}, std::size_t{1}, kCount / 2, kCount - 1}) {
    EXPECT_EQ(parsed->txid(i), hex_txid(i));
    EXPECT_EQ(parsed->file(i), file_of(i));
    EXPECT_EQ(parsed->kind(i), kind_of(i));
    EXPECT_EQ(parsed->find(hex_txid(i)), i);
  }
  EXPECT_LT(parsed->held_bytes(), text.size() / 3);

  activate_a();
  put(history() / "index.json", text);
  const auto answer = call("read_local_transaction_history_page",
                           {{"page", 1U}, {"pageSize", 2U}, {"search", hex_txid(kCount / 2)}});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  const auto page = nlohmann::json::parse(*answer);
  EXPECT_EQ(page.at("total"), kCount);
  EXPECT_EQ(page.at("matched"), 1);
  EXPECT_EQ(page.at("rows")[0].at("txid"), hex_txid(kCount / 2));
  EXPECT_EQ(page.at("rows")[0].at("kind"), kind_of(kCount / 2));
}

// An index past its cap is refused by name, by both of its readers, before it is parsed.
TEST_F(LargeHistoryIndex, RefusesAnIndexPastItsCap) {
  activate_a();
  // Padded with white space: no text of an index is longer than its texts may be.
  std::string text = R"({"ordered_txids":["a"])";
  text.append(kMaxTransactionIndexBytes - text.size() - 1, ' ');
  text += "}";
  put(history() / "index.json", text);
  ASSERT_EQ(fs::file_size(history() / "index.json"), kMaxTransactionIndexBytes);
  const auto at_cap = call("read_local_transaction_history_page",
                           {{"page", 1U}, {"pageSize", 10U}, {"search", ""}});
  ASSERT_TRUE(at_cap.has_value()) << at_cap.error();
  EXPECT_EQ(nlohmann::json::parse(*at_cap).at("total"), 1);

  put(history() / "index.json", text + " ");
  const std::string refused = "Unable to read local transaction index: File too large (more than " +
                              std::to_string(kMaxTransactionIndexBytes) + " bytes)";
  EXPECT_EQ(
      call("read_local_transaction_history_page", {{"page", 1U}, {"pageSize", 10U}, {"search", ""}})
          .error(),
      refused);
  EXPECT_EQ(read("read_local_transaction_index"), "error: " + refused);
}

// One page of the sync in one call: the records, and the index as the page's own write of it
// would store it, byte for byte.
TEST_F(LargeHistoryIndex, AnAppendStoresWhatThePagesOwnWritesWould) {
  using Json = nlohmann::ordered_json;
  activate_a();
  const std::string h = hex_txid(1);
  const auto append = [&](std::vector<std::string> txids, std::vector<std::string> kinds,
                          const std::string& at) {
    std::vector<std::string> records;
    for (const auto& txid : txids) records.push_back(Json{{"txid", txid}}.dump());
    const Answer a =
        call("append_local_transaction_history",
             {{"txids", txids}, {"kinds", kinds}, {"recordJsons", records}, {"syncedAt", at}});
    return a ? Json::parse(*a) : Json{{"error", a.error()}};
  };
  // The bytes the page's write of `index` stores.
  const auto stored = [&](const Json& index) {
    const std::string before = file(history() / "index.json");
    EXPECT_EQ(call("write_local_transaction_index", {{"indexJson", index.dump()}}), Answer("null"));
    const std::string bytes = file(history() / "index.json");
    put(history() / "index.json", before);
    return bytes;
  };

  const Json first = append({h, "b"}, {"2", "8"}, "T1");
  ASSERT_FALSE(first.contains("error")) << first;
  EXPECT_EQ(first.at("files"), Json::parse(R"(["00000001.json","00000002.json"])"));
  EXPECT_EQ(file(history() / "00000002.json"), "{\n  \"txid\": \"b\"\n}");
  EXPECT_EQ(call("read_local_transaction_index_stamp").value(), Json(first.at("stamp")).dump());
  const std::string after_first = file(history() / "index.json");
  EXPECT_EQ(
      after_first,
      stored(Json::parse(R"({"next_id":3,"ordered_txids":[")" + h + R"(","b"],"txid_to_file":{")" +
                         h + R"(":"00000001.json","b":"00000002.json"},"txid_to_type":{")" + h +
                         R"(":2,"b":8},"type_to_txids":{"2":[")" + h +
                         R"("],"8":["b"]},"address_history_synced_at":"T1","updated_at":"T1"})")));

  // Kept times stay; a listed txid keeps its file; the kinds' lists are in the order a page's
  // object writes its keys (whole numbers ascending, then the others as first listed).
  Json index = Json::parse(after_first);
  index["address_history_last_checked_at"] = "C";
  index.erase("address_history_synced_at");
  index.erase("updated_at");
  index["address_history_synced_at"] = "T1";
  index["updated_at"] = "T1";
  ASSERT_EQ(call("write_local_transaction_index", {{"indexJson", index.dump()}}), Answer("null"));
  const Json second = append({"c", h, "d", "e"}, {"12", "2", "-1", "0"}, "T2");
  ASSERT_FALSE(second.contains("error")) << second;
  EXPECT_EQ(second.at("files"),
            Json::parse(R"(["00000003.json","00000001.json","00000004.json","00000005.json"])"));
  EXPECT_EQ(
      file(history() / "index.json"),
      stored(Json::parse(
          R"({"next_id":6,"ordered_txids":[")" + h + R"(","b","c","d","e"],"txid_to_file":{")" + h +
          R"(":"00000001.json","b":"00000002.json","c":"00000003.json","d":"00000004.json","e":"00000005.json"},"txid_to_type":{")" +
          h + R"(":2,"b":8,"c":12,"d":-1,"e":0},"type_to_txids":{"0":["e"],"2":[")" + h +
          R"("],"8":["b"],"12":["c"],"-1":["d"]},"address_history_last_checked_at":"C","address_history_synced_at":"T2","updated_at":"T2"})")));
  // The kept index answers History with the appended rows.
  const auto page =
      call("read_local_transaction_history_page",
           {{"page", 1U}, {"pageSize", 2U}, {"search", ""}, {"stamp", first.at("stamp")}});
  ASSERT_TRUE(page.has_value()) << page.error();
  EXPECT_EQ(Json::parse(*page).at("total"), 5);
  EXPECT_EQ(Json::parse(*page).at("rows")[1].at("txid"), "e");
  EXPECT_EQ(Json::parse(*page).at("rows")[1].at("record").at("text"), "{\n  \"txid\": \"e\"\n}");

  // A txid listed with another kind, or an index not in the sync's shape, changes nothing.
  const std::string kept = file(history() / "index.json");
  EXPECT_EQ(append({"f", "b"}, {"2", "2"}, "T3"), Json::parse(R"({"appended":false})"));
  for (
      const std::string odd :
      {R"({"ordered_txids":["a","a"]})",
       R"({"ordered_txids":["5"],"txid_to_file":{"5":"00000001.json"},"txid_to_type":{"5":1},"type_to_txids":{"1":["5"]}})",
       R"({"next_id":2,"ordered_txids":["a"],"txid_to_file":{"a":"00000001.json"},"txid_to_type":{"a":"1"},"type_to_txids":{"1":["a"]}})",
       R"({"next_id":2,"ordered_txids":["a"],"txid_to_file":{"a":"00000001.json"},"txid_to_type":{"a":1},"type_to_txids":{"1":[]}})",
       R"({"ordered_txids":["a"],"extra":1})"}) {
    put(history() / "index.json", odd);
    EXPECT_EQ(append({"g"}, {"2"}, "T4"), Json::parse(R"({"appended":false})")) << odd;
    EXPECT_EQ(file(history() / "index.json"), odd);
  }
  EXPECT_FALSE(fs::exists(history() / "00000006.json"));
  put(history() / "index.json", kept);
  EXPECT_EQ(append({"x"}, {"two"}, "T").at("error"), "Transaction kind must be a whole number.");
  EXPECT_EQ(append({"x"}, {}, "T").at("error"),
            "Every transaction record needs one txid and one kind.");
  EXPECT_EQ(append(std::vector<std::string>(501, "x"), std::vector<std::string>(501, "1"), "T")
                .at("error"),
            "At most 500 transaction records can be written at once.");
}

// A pass that finds nothing new records its times in the kept index: an append of no records
// with `lastCheckedAt` stores, byte for byte, what the page's whole write of its index with both
// times would, and the index kept for History is the same one, not read and parsed again.
TEST_F(LargeHistoryIndex, AnEmptyPassRecordsItsTimesInTheKeptIndex) {
  using Json = nlohmann::ordered_json;
  activate_a();
  const fs::path index_file = history() / "index.json";
  const std::string h = hex_txid(1);
  const auto checked = [&](const Json& at, const std::string& synced) {
    const Answer a = call("append_local_transaction_history", {{"txids", Json::array()},
                                                               {"kinds", Json::array()},
                                                               {"recordJsons", Json::array()},
                                                               {"syncedAt", synced},
                                                               {"lastCheckedAt", at}});
    return a ? Json::parse(*a) : Json{{"error", a.error()}};
  };
  // The bytes the page's write of its index stores, as the page forms it: the times after the
  // lists, the last check first.
  const auto stored = [&](const std::string& last_checked, const std::string& synced) {
    const std::string before = file(index_file);
    Json index = Json::parse(before);
    for (const char* key :
         {"address_history_last_checked_at", "address_history_synced_at", "updated_at"}) {
      index.erase(key);
    }
    index["address_history_last_checked_at"] = last_checked;
    index["address_history_synced_at"] = synced;
    index["updated_at"] = synced;
    EXPECT_EQ(call("write_local_transaction_index", {{"indexJson", index.dump()}}), Answer("null"));
    const std::string bytes = file(index_file);
    put(index_file, before);
    return bytes;
  };
  const auto page = [&] {
    const Answer a = call("read_local_transaction_history_page",
                          {{"page", 1U}, {"pageSize", 1U}, {"search", ""}});
    return a ? Json::parse(*a) : Json{{"error", a.error()}};
  };
  const Answer first = call("append_local_transaction_history", {{"txids", {h, "b"}},
                                                                 {"kinds", {"2", "8"}},
                                                                 {"recordJsons", {"{}", "{}"}},
                                                                 {"syncedAt", "T1"}});
  ASSERT_TRUE(first.has_value()) << first.error();

  // The first check after a stored page adds its time; a later one replaces both.
  for (const auto& [at, synced] :
       {std::pair<std::string, std::string>{"C2", "C2"}, {"2026-01-02T03:04:05.678Z", "S3"}}) {
    const std::string expected = stored(at, synced);
    ASSERT_EQ(page().at("total"), 2);
    const std::shared_ptr<const HistoryIndexMemo> kept = state_.history_index_memo;
    ASSERT_NE(kept, nullptr);
    const Json answer = checked(at, synced);
    ASSERT_FALSE(answer.contains("error")) << answer;
    EXPECT_EQ(answer.at("files"), Json::array());
    EXPECT_EQ(call("read_local_transaction_index_stamp").value(), Json(answer.at("stamp")).dump());
    EXPECT_EQ(file(index_file), expected) << at;
    const Json after = page();
    EXPECT_EQ(after.at("total"), 2);
    EXPECT_EQ(after.at("updated_at"), synced);
    EXPECT_EQ(state_.history_index_memo, kept) << "the index was read and parsed again";
  }
  EXPECT_FALSE(fs::exists(history() / "00000003.json"));

  // An index not in the sync's shape is left to the page's own write.
  const std::string odd = R"({"ordered_txids":["a","a"]})";
  put(index_file, odd);
  EXPECT_EQ(checked("C4", "C4"), Json::parse(R"({"appended":false})"));
  EXPECT_EQ(file(index_file), odd);
}

// The page's whole write of its index keeps what it wrote parsed for History's next page, which
// then reads nothing again; a change from outside after it is still seen.
TEST_F(LargeHistoryIndex, AWholeWriteKeepsTheIndexItWrote) {
  using Json = nlohmann::ordered_json;
  activate_a();
  const auto page = [&] {
    const Answer a = call("read_local_transaction_history_page",
                          {{"page", 1U}, {"pageSize", 5U}, {"search", ""}});
    return a ? Json::parse(*a) : Json{{"error", a.error()}};
  };
  const auto txids = [](const Json& answer) {
    std::vector<std::string> out;
    for (const Json& row : answer.at("rows")) out.push_back(row.at("txid"));
    return out;
  };
  ASSERT_EQ(page().at("total"), 0);
  const Json index = {{"ordered_txids", {"a", "b"}}, {"txid_to_type", {{"a", 2}, {"b", 8}}}};
  ASSERT_EQ(call("write_local_transaction_index", {{"indexJson", index.dump()}}), Answer("null"));
  const std::shared_ptr<const HistoryIndexMemo> kept = state_.history_index_memo;
  ASSERT_NE(kept, nullptr);
  const Json after = page();
  EXPECT_EQ(txids(after), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(state_.history_index_memo, kept) << "the written index was read and parsed again";
  EXPECT_EQ(after.at("stamp"), Json::parse(call("read_local_transaction_index_stamp").value()));

  put(history() / "index.json", R"({"ordered_txids":["c"]})");
  EXPECT_EQ(txids(page()), (std::vector<std::string>{"c"}));
  EXPECT_NE(state_.history_index_memo, kept);
}

// The history folder's stale temporaries are removed before its first write, not by each one.
TEST_F(LargeHistoryIndex, SweepsStaleTemporariesOncePerStore) {
  activate_a();
  const auto stale = [&](const std::string& name) {
    put(history() / name, "left over");
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(history() / name, old);
    return history() / name;
  };
  const fs::path first = stale(".00000001.json.tmp-abc123");
  const fs::path fresh = history() / ".00000002.json.tmp-def456";
  put(fresh, "being written");
  ASSERT_EQ(
      call("write_local_transaction_record", {{"fileName", "00000003.json"}, {"recordJson", "{}"}}),
      Answer("null"));
  EXPECT_FALSE(fs::exists(first));
  EXPECT_TRUE(fs::exists(fresh));
  const fs::path later = stale(".00000003.json.tmp-ghi789");
  ASSERT_EQ(
      call("write_local_transaction_record", {{"fileName", "00000003.json"}, {"recordJson", "{}"}}),
      Answer("null"));
  EXPECT_TRUE(fs::exists(later));
}

}  // namespace
}  // namespace brevane::app
