#pragma once
// The order of lists sorted by a name: byte by byte with only the ASCII letters A to Z
// lower-cased (every other byte, non-ASCII ones too, compared as it stands), a name that begins a
// longer one first.
#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

namespace brevane::core {

// Negative, zero or positive as `a` sorts before, with or after `b`.
int compare_lowercase_names(std::string_view a, std::string_view b);

// Sorts the rows in place by the name `name_of(row)` gives, ascending; a stable sort, so rows
// whose lower-cased names are equal keep their order.
template <class Row, class NameOf>
void sort_by_lowercase_name(std::vector<Row>& rows, NameOf name_of) {
  std::ranges::stable_sort(rows, [&](const Row& a, const Row& b) {
    return compare_lowercase_names(std::invoke(name_of, a), std::invoke(name_of, b)) < 0;
  });
}

}  // namespace brevane::core
