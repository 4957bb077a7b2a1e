#pragma once
// The desktop window: one GTK window labelled "main" holding one WebKitGTK view that shows the
// page from the embedded files through the "brevane" URI scheme, and the page-to-native command
// bridge behind the page's global invoke(name, args).
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace brevane::app::shell {

// The origin the page is served from; every other origin or scheme is refused.
inline constexpr std::string_view kAppScheme = "brevane";
inline constexpr std::string_view kAppOrigin = "brevane://app";
inline constexpr std::string_view kWindowTitle = "Brevane Wallet";

struct PageFile {
  std::string mime_type;
  std::string bytes;
};

// Answers a command call once: ok with the value's compact JSON text, or failed with the plain
// error text. May be called from any thread; the answer reaches the page on the window thread.
using BridgeRespond = std::function<void(bool ok, std::string text)>;

struct WindowShellConfig {
  // Looks a page path ("/index.html") up among the embedded files.
  std::function<std::optional<PageFile>(std::string_view path)> find_file;
  // One command call of the page: name, the argument value (null when the page sent none), and
  // the responder. Called on the window thread.
  std::function<void(std::string name, nlohmann::ordered_json args, BridgeRespond respond)> call;
  // The main window was asked to close (run on the window thread before it closes).
  std::function<void()> on_close_request;
  // True while a wallet file is being made that the program still writes after the window has
  // closed; the close question then says so. May be empty.
  std::function<bool()> wallet_in_making;
  // The page asked for a new window (window.open, a target=_blank link). No view is ever made;
  // this decides whether the address goes to the system browser.
  std::function<void(const std::string& uri)> on_new_window_request;
  // A navigation the lock refused; for diagnostics, may be empty.
  std::function<void(const std::string& uri)> on_navigation_refused;
};

// Initialises GTK, opens the main window on "index.html" and runs the event loop until the
// window has closed. Fails when there is no display or the window cannot be made.
std::expected<void, std::string> run_window_shell(WindowShellConfig config);

// The page's address for an embedded path ("/index.html" -> "brevane://app/index.html").
std::string app_uri(std::string_view path);

// True when uri belongs to the app's own origin: "brevane://app" followed by '/', '?', '#' or
// nothing.
bool is_app_uri(std::string_view uri);

// The user script that defines the page's global invoke(name, args). Every message it posts
// carries token; the native side drops messages without it.
std::string invoke_shim_script(std::string_view token);

}  // namespace brevane::app::shell
