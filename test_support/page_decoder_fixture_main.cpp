// Writes the page decoder's fixture: for every transaction kind, the bytes of the project's own
// binary writer and the record's JSON value, once with small sample values and once with every
// 64-bit field near 2^64. `--check <file>` compares a committed fixture with what this program
// writes today and fails when it is stale.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "blocks/all_kinds.h"
#include "blocks/record_binary.h"
#include "blocks/record_json.h"
#include "common/hex.h"
#include "record_samples.h"

namespace {

using namespace brevane::core;

// Sets every 64-bit integer field to a distinct value just below 2^64.
template <class R>
struct WideAmounts {
  R& r;
  std::uint64_t n = 0;
  void operator()(const UintField<R, std::uint64_t>& f) { r.*f.member = UINT64_MAX - n++; }
  template <class U>
  void operator()(const NestedField<R, U>& f) {
    WideAmounts<U> nested{r.*f.member, n};
    for_each_field<U>(nested);
    n = nested.n;
  }
  void operator()(const auto&) {}
};

template <class S>
nlohmann::ordered_json fixture_case(const S& record) {
  nlohmann::ordered_json entry;
  entry["kind"] = kind_code(RecordFields<S>::kind);
  entry["bytes"] = hex_encode(*record_to_bytes(record));
  entry["record"] = *record_to_value(record, WideValue::kText);
  return entry;
}

std::string fixture_text() {
  nlohmann::ordered_json cases = nlohmann::ordered_json::array();
  for (const auto& info : kTransactionKinds) {
    with_signed_record_type(info.kind, [&]<class S>(std::type_identity<S>) {
      S record = samples::sample<S>();
      cases.push_back(fixture_case(record));
      WideAmounts<S> wide{record};
      for_each_field<S>(wide);
      if (wide.n > 0) cases.push_back(fixture_case(record));
      return 0;
    });
  }
  return cases.dump(1) + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string text = fixture_text();
  if (argc == 3 && std::string_view(argv[1]) == "--check") {
    std::ifstream in(argv[2], std::ios::binary);
    const std::string committed{std::istreambuf_iterator<char>(in), {}};
    if (committed == text) return 0;
    std::cerr << argv[2] << " is stale: run page-decoder-fixture " << argv[2] << "\n";
    return 1;
  }
  if (argc != 2) {
    std::cerr << "usage: page-decoder-fixture <file> | --check <file>\n";
    return 2;
  }
  std::ofstream(argv[1], std::ios::binary) << text;
  return 0;
}
