#pragma once
// What the history index's reader and its writer (history_index.cpp, history_index_writer.cpp)
// share beside the class itself.
#include <cstdint>

namespace brevane::app::history_detail {

// The lower-case hex digit of a value below 16.
char hex_digit(std::uint8_t value);

}  // namespace brevane::app::history_detail
