#pragma once
// The arguments of the five commands that run on the window thread, in reading order: each struct
// names its row of the command table (`kName`) and lists its arguments once in `for_each_field`.
#include <string>
#include <string_view>

namespace brevane::app {

struct ClearSystemClipboardArgs {
  static constexpr std::string_view kName = "clear_system_clipboard";
  void for_each_field(auto&&) {}
};
struct GetAppStatusArgs {
  static constexpr std::string_view kName = "get_app_status";
  void for_each_field(auto&&) {}
};
struct LockWalletArgs {
  static constexpr std::string_view kName = "lock_wallet";
  void for_each_field(auto&&) {}
};
struct OpenExternalUrlArgs {
  static constexpr std::string_view kName = "open_external_url";
  std::string url;
  void for_each_field(auto&& f) { f("url", url); }
};
struct SelectSettingsPathArgs {
  static constexpr std::string_view kName = "select_settings_path";
  std::string kind;
  std::string current_path;
  void for_each_field(auto&& f) {
    f("kind", kind);
    f("currentPath", current_path);
  }
};

}  // namespace brevane::app
