/*
 * Orders two names by their first differing byte after ASCII folding, then by length: "Bob" equals
 * "bob" and sorts before "bob2".
 */
#include "common/name_order.h"

namespace brevane::core {
namespace {

unsigned char folded(char c) {
  // Unsigned, so that non-ASCII bytes sort after ASCII ones even where char is signed.
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

}  // namespace

int compare_lowercase_names(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char x = folded(a[i]);
    const unsigned char y = folded(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace brevane::core
