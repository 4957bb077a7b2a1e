// Writes the texts the native History search finds each kind by, for kinds 0 to 260, so that the
// page's own search of the same kinds can be compared with it (tests/page/history.test.mjs).
// `--check <file>` compares a committed copy with what this program writes today and fails when
// it is stale.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "wallet_app/history_index.h"

namespace {

// Every kind a record's first byte can name, and a few past it.
constexpr std::int64_t kLastKind = 260;

std::string labels_text() {
  nlohmann::ordered_json kinds = nlohmann::ordered_json::object();
  for (std::int64_t kind = 0; kind <= kLastKind; ++kind) {
    kinds[std::to_string(kind)] = brevane::app::history_kind_search_labels(kind);
  }
  return kinds.dump(1) + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string text = labels_text();
  if (argc == 3 && std::string_view(argv[1]) == "--check") {
    std::ifstream in(argv[2], std::ios::binary);
    const std::string committed{std::istreambuf_iterator<char>(in), {}};
    if (committed == text) return 0;
    std::cerr << argv[2] << " is stale: run page-history-labels " << argv[2] << "\n";
    return 1;
  }
  if (argc != 2) {
    std::cerr << "usage: page-history-labels <file> | --check <file>\n";
    return 2;
  }
  std::ofstream(argv[1], std::ios::binary) << text;
  return 0;
}
