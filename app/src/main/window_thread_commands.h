#pragma once
// The five commands that run on the window thread, the clipboard clearing they share with the
// close-request listener, and the external-link allow-list.
#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "command_contract/dispatcher.h"
#include "command_contract/platform.h"
#include "main/window_thread_commands_args.h"
#include "views/command_views.h"

namespace brevane::app {

// The web sites of the IPFS pinning services that the page links to, character for character as
// the page sends them. The page holds the same four texts.
inline constexpr std::array<std::string_view, 4> kAllowedExternalUrls = {
    "https://filebase.com/",
    "https://www.pinata.cloud/",
    "https://thirdweb.com/storage",
    "https://www.lighthouse.storage/",
};

// Exact match only: same length, same bytes.
bool is_allowed_external_url(std::string_view url);

// Empties the clipboard, trying up to 11 times while another program holds it. A failure is
// only written to standard error ("Failed to clear system clipboard: <reason>").
void clear_system_clipboard(Platform& platform);

// "External URL is not allowed." unless the address is one of kAllowedExternalUrls (nothing is
// opened then); "Failed to open browser: <reason>" when the browser cannot be started.
std::expected<void, std::string> open_allowed_external_url(Platform& platform,
                                                           std::string_view url);

std::expected<void, std::string> lock_wallet(CommandContext& ctx, LockWalletArgs args);
std::expected<std::optional<std::string>, std::string> select_settings_path(
    Platform& platform, SelectSettingsPathArgs args);
std::expected<void, std::string> clear_system_clipboard_command(Platform& platform,
                                                                ClearSystemClipboardArgs args);
std::expected<void, std::string> open_external_url(Platform& platform, OpenExternalUrlArgs args);
std::expected<core::AppStatusView, std::string> get_app_status(Platform& platform,
                                                               GetAppStatusArgs args);

void register_shell_commands(CommandRegistry& registry);

}  // namespace brevane::app
