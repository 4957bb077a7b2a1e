#pragma once
// Absolute paths of this checkout and its build that the tests read or start. They are not on
// the compiler's command line of every test source: each is compiled into one small source of
// its own (the fixture folder in test_support, the rest in a source CMake generates for each
// test program, brevane_build_paths), so that no other source's compilation depends on where the
// checkout lies and the compiler cache serves them to a clone at another path.

namespace brevane::testing {

// test_support/data: committed keys, wallets and vectors shared by every suite.
const char* fixture_dir();
// The suite's own tests/data folder.
const char* test_data_dir();
// The loopback test bridge program.
const char* serve_exe();
// The desktop window's tests: their probe program, the wallet program, the small test pages
// and the page's own folder.
const char* window_probe();
const char* wallet_exe();
const char* test_page_dir();
const char* frontend_dir();

}  // namespace brevane::testing
