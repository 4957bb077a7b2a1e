#pragma once
// What a test can tell of the build it runs in.

namespace brevane::testing {

// Under AddressSanitizer the allocator keeps freed blocks in quarantine and maps shadow memory
// beside every block, and every call runs several times slower: the process's peak resident set
// is then the sanitizer's, not the program's. Tests that bound the peak check it in the normal
// build, where the program runs as it ships; the sanitizer build checks the same roads for
// memory faults.
#ifdef __SANITIZE_ADDRESS__
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

}  // namespace brevane::testing
