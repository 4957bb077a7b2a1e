/*
 * Turns 128-bit integers into text and appends it to the caller's buffer.
 */
#include "blocks/compact_json.h"

namespace brevane::core {

void append_compact_number(std::string& out, u128 value) {
  out += u128_to_string(value);
}

void append_compact_number(std::string& out, i128 value) {
  out += i128_to_string(value);
}

}  // namespace brevane::core
