#include "common/name_order.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace brevane::core {
namespace {

TEST(NameOrder, LowerCasesOnlyAsciiLettersAndKeepsEqualNamesInOrder) {
  // (name, reply position): equal lower-cased names keep their order.
  std::vector<std::pair<std::string, int>> rows = {
      {"beta", 0}, {"Alpha", 1},     {"alpha", 2}, {"ALPHA", 3}, {"ABC", 4},
      {"AB", 5},   {"\xC3\x89t", 6}, {"z9", 7},    {"Z_", 8},    {"[x", 9},
  };
  sort_by_lowercase_name(rows, &std::pair<std::string, int>::first);
  std::vector<int> order;
  for (const auto& row : rows) order.push_back(row.second);
  // '[' (0x5B) before the lower-cased letters, which an upper-case-only compare would not give;
  // a digit before '_'; a prefix first; the UTF-8 lead byte 0xC3 after every ASCII byte.
  EXPECT_EQ(order, (std::vector<int>{9, 5, 4, 1, 2, 3, 0, 7, 8, 6}));
}

}  // namespace
}  // namespace brevane::core
