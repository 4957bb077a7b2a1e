#pragma once
// The loopback test bridge: serves the embedded page and the command dispatcher over HTTP on
// 127.0.0.1, so that a headless browser can drive the real native side. Never installed; the
// desktop program opens no listener.
#include <string>
#include <string_view>

namespace brevane::app {

inline constexpr std::string_view kBridgeScriptTag = "<script src=\"/__bridge.js\"></script>";

// The page with the bridge script placed before its first <script> tag (or before </body>, or at
// the end, when it has none).
std::string insert_bridge_script(std::string_view page);

// The script behind "/__bridge.js": a global invoke(name, args) over fetch that resolves with
// the command's JSON value or rejects with its error text as a plain string, and for the page
// tests a global `invokeTracker`: `pending` (calls not yet answered) and `idle()` (a promise that
// resolves once none is).
std::string_view bridge_script();

struct ServeOptions {
  int port = 0;              // 0: any free port
  std::string dialogs_file;  // scripted dialog answers to preload; empty: none
};

// Runs the bridge until POST /__test/close (after the close-request listener ran, answering the
// event log: 0) or SIGTERM (0). Prints "http://127.0.0.1:<port>/#token=<64 hex>" as its first line
// on standard output. Answers 1 with a line on standard error when it cannot start.
int run_serve_bridge(const ServeOptions& options);

}  // namespace brevane::app
