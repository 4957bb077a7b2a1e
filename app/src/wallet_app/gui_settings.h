#pragma once
// The GUI settings as the page sees them: read from the shared settings file on every call
// (nothing is cached), and written back into the GUI's own parts of it.
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "views/command_views.h"
#include "wallet_app/gui_ini.h"

namespace brevane::app {

inline constexpr std::string_view kDefaultIpfsGateway = "https://ipfs.io/ipfs/";

// The one record of the GUI settings (core's view, which the answer writer walks).
using GuiSettingsView = core::GuiSettingsView;

// Ensures the file (first run included), reads it and fills every default. Fails with the
// texts of ensure_runtime_settings and settings_file_path, or "Unable to read GUI settings.ini:
// <error>".
std::expected<GuiSettingsView, std::string> load_gui_settings();

// The broadcast nodes of section Piggyback (see parse_piggyback_nodes); the same failures.
std::expected<std::vector<BroadcastNodeView>, std::string> read_piggyback_nodes();

// Writes the view's paths, nodes and GUI options into the settings file under the settings
// lock, read again there, keeping every other line. With `shown` (the view the person was shown
// and edited), only the keys of the fields that differ from it are written: a value changed in
// the file since it was read stays unless the person changed it too. Nothing changed, nothing
// is written. `settings_path` is ignored. A value to be written that holds a line break or
// another control character is refused with "Settings values cannot contain line breaks or
// control characters." and nothing is written.
std::expected<void, std::string> save_gui_settings(
    const GuiSettingsView& settings, const std::optional<GuiSettingsView>& shown = std::nullopt);

}  // namespace brevane::app
