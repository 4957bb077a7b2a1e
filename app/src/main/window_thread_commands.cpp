/*
 * Carries out the commands that need the window thread: each body takes its arguments and either
 * the command context or only the platform, and turns the outcome into a value or an error text.
 * Clipboard clearing and link opening sit in plain functions beneath their commands, so that
 * window events can use them without going through the dispatcher.
 */
#include "main/window_thread_commands.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <thread>

#include "common/network_paths_and_settings.h"
#include "common/utf8.h"
#include "wallet_app/settings_path_picker.h"
#include "wallet_app/wallet_state.h"

namespace brevane::app {
namespace {

constexpr int kClipboardAttempts = 11;

// The settings picker's two dialogs over the platform's one.
class PlatformPathDialogs final : public PathDialogs {
 public:
  explicit PlatformPathDialogs(Platform& platform) : platform_(platform) {}

  std::expected<std::optional<std::filesystem::path>, std::string> pick_folder(
      const std::optional<std::filesystem::path>& start_folder) override {
    return platform_.show_dialog(starting_in(DialogKind::kFolder, start_folder));
  }
  std::expected<std::optional<std::filesystem::path>, std::string> pick_file(
      const std::optional<std::filesystem::path>& start_folder) override {
    return platform_.show_dialog(starting_in(DialogKind::kOpenFile, start_folder));
  }

 private:
  static DialogRequest starting_in(DialogKind kind,
                                   const std::optional<std::filesystem::path>& folder) {
    // Only the kind and the folder are set; the rest of the request keeps its defaults.
    DialogRequest request;
    request.kind = kind;
    request.folder = folder;
    return request;
  }

  Platform& platform_;
};

}  // namespace

bool is_allowed_external_url(std::string_view url) {
  return std::ranges::find(kAllowedExternalUrls, url) != kAllowedExternalUrls.end();
}

void clear_system_clipboard(Platform& platform) {
  ClipboardFailure failure;
  // Only a busy answer leads to another try, after a yield; any other failure ends the loop at
  // once. If the first 3 calls answer busy, the fourth can succeed and nothing is printed; if all
  // 11 do, the text of the last one is printed.
  for (int attempt = 0; attempt < kClipboardAttempts; ++attempt) {
    auto emptied = platform.empty_clipboard();
    if (emptied) return;
    failure = std::move(emptied.error());
    if (!failure.busy) break;
    std::this_thread::yield();
  }
  std::cerr << "Failed to clear system clipboard: " << failure.text << std::endl;
}

std::expected<void, std::string> open_allowed_external_url(Platform& platform,
                                                           std::string_view url) {
  if (!is_allowed_external_url(url)) return std::unexpected("External URL is not allowed.");
  if (auto opened = platform.open_url(url); !opened) {
    return std::unexpected("Failed to open browser: " + opened.error());
  }
  return {};
}

std::expected<void, std::string> lock_wallet(CommandContext& ctx, LockWalletArgs) {
  return clear_active_wallet(ctx.state);
}

std::expected<std::optional<std::string>, std::string> select_settings_path(
    Platform& platform, SelectSettingsPathArgs args) {
  PlatformPathDialogs dialogs(platform);
  return pick_settings_path(dialogs, args.kind, args.current_path);
}

std::expected<void, std::string> clear_system_clipboard_command(Platform& platform,
                                                                ClearSystemClipboardArgs) {
  // The page is told of success even when clearing failed, because the helper returns nothing.
  clear_system_clipboard(platform);
  return {};
}

std::expected<void, std::string> open_external_url(Platform& platform, OpenExternalUrlArgs args) {
  return open_allowed_external_url(platform, args.url);
}

std::expected<core::AppStatusView, std::string> get_app_status(Platform&, GetAppStatusArgs) {
  core::AppStatusView view;
  // Without a settings path the command still succeeds, and the view keeps its default
  // settings_path.
  if (auto path = core::settings_file_path()) view.settings_path = core::utf8_lossy(path->native());
  return view;
}

void register_shell_commands(CommandRegistry& registry) {
  registry.add<&lock_wallet>();
  registry.add<&select_settings_path>();
  registry.add<&clear_system_clipboard_command>();
  registry.add<&open_external_url>();
  registry.add<&get_app_status>();
}

}  // namespace brevane::app
