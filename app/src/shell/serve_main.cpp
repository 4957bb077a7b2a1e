// brevane-wallet-serve [--port N]: the loopback test bridge (see serve_bridge.h).
// BREVANE_TEST_DIALOGS=<file.json> preloads scripted dialog answers.
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "common/core_dumps.h"
#include "shell/serve_bridge.h"

// The exit status is 2 for a bad argument and otherwise whatever the bridge run answers.
int main(int argc, char** argv) {
  // Wallet and private keys pass through this process.
  if (auto forbidden = brevane::core::forbid_core_dumps(); !forbidden) {
    // A failure is only reported; start-up goes on.
    std::cerr << "Unable to turn off core dumps: " << forbidden.error() << "\n";
  }
  brevane::app::ServeOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A trailing --port with no value fails this test and ends in the usage message.
    if (arg == "--port" && i + 1 < argc) {
      const std::string value = argv[++i];
      char* end = nullptr;
      const long port = std::strtol(value.c_str(), &end, 10);
      // The whole text must be a number: "80x" stops at the x. An empty value leaves end on the
      // terminator, so it needs its own test.
      if (value.empty() || *end != '\0' || port < 0 || port > 65535) {
        std::cerr << "Invalid port: " << value << "\n";
        return 2;
      }
      options.port = static_cast<int>(port);
    } else {
      std::cerr << "usage: brevane-wallet-serve [--port N]\n";
      return 2;
    }
  }
  if (const char* dialogs = std::getenv("BREVANE_TEST_DIALOGS")) options.dialogs_file = dialogs;
  return brevane::app::run_serve_bridge(options);
}
