#pragma once
// What every fuzz target shares: a property check that stops the run with a message, and a
// reader that cuts the fuzzer's bytes into the pieces a target needs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "common/bytes.h"

// Aborts (the fuzzer keeps the input as a crash) when a property does not hold.
#define FUZZ_CHECK(condition)                                                                \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      std::fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      std::abort();                                                                          \
    }                                                                                        \
  } while (false)

namespace brevane::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Takes leading bytes off an input; past the end it answers zeros and empty pieces.
class InputReader {
 public:
  InputReader(const std::uint8_t* data, std::size_t size) : rest_(data, size) {}

  std::uint8_t byte() {
    if (rest_.empty()) return 0;
    const std::uint8_t b = rest_.front();
    rest_ = rest_.subspan(1);
    return b;
  }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{byte()} << (8 * i);
    return v;
  }
  // The text up to the first `separator` (which is dropped), or the whole rest.
  std::string_view text_until(char separator) {
    const std::string_view all = as_text(rest_.data(), rest_.size());
    const std::size_t end = all.find(separator);
    const std::string_view piece = all.substr(0, end);
    rest_ = rest_.subspan(end == std::string_view::npos ? rest_.size() : end + 1);
    return piece;
  }
  core::ByteView rest() const { return rest_; }
  std::string_view rest_text() const { return as_text(rest_.data(), rest_.size()); }

 private:
  std::span<const std::uint8_t> rest_;
};

}  // namespace brevane::fuzz
