#pragma once
// The operating system's random source.
#include <cstdint>
#include <span>

namespace brevane::core {

// Fills the buffer from getrandom(2), falling back to /dev/urandom when it reports a failure.
// False when neither source could fill it.
[[nodiscard]] bool os_random_bytes(std::span<std::uint8_t> out);

}  // namespace brevane::core
