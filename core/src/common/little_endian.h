#pragma once
// Fixed-width integers least significant byte first: the one reader and writer of every wire and
// record format of the system.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "common/bytes.h"
#include "common/u128.h"

namespace brevane::core {

namespace le_detail {

// std::make_unsigned without the GNU extensions does not know the 128-bit types.
template <class T>
struct Unsigned {
  using type = std::make_unsigned_t<T>;
};
template <>
struct Unsigned<u128> {
  using type = u128;
};
template <>
struct Unsigned<i128> {
  using type = u128;
};

}  // namespace le_detail

// Appends the low `width` bytes of `value` (at most sizeof(T)).
template <class T>
void append_le(Bytes& out, T value, std::size_t width = sizeof(T)) {
  using U = typename le_detail::Unsigned<T>::type;
  auto bits = static_cast<U>(value);
  for (std::size_t i = 0; i < width; ++i) {
    out.push_back(static_cast<std::uint8_t>(bits & 0xFF));
    if constexpr (sizeof(U) > 1) bits = static_cast<U>(bits >> 8);
  }
}

// The value of all of `bytes` (at most sizeof(T) of them); narrower widths zero-extend.
template <class T>
T read_le(ByteView bytes) {
  using U = typename le_detail::Unsigned<T>::type;
  U bits = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) {
    if constexpr (sizeof(U) > 1) bits = static_cast<U>(bits << 8);
    bits = static_cast<U>(bits | bytes[i]);
  }
  return static_cast<T>(bits);
}

// The value of the sizeof(T) bytes at `p`; the caller has checked they are there.
template <class T>
T read_le(const std::uint8_t* p) {
  return read_le<T>(ByteView(p, sizeof(T)));
}

}  // namespace brevane::core
