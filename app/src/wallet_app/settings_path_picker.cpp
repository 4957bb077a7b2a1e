#include "wallet_app/settings_path_picker.h"

#include <system_error>

#include "common/utf8.h"

namespace brevane::app {
namespace {

namespace fs = std::filesystem;

// A folder starts at itself, a file in its folder, and a path that does not exist yet (a folder
// the program makes on first use) at the nearest folder of it that does.
std::optional<fs::path> start_folder_for(std::string_view current_path) {
  fs::path p(core::trim_unicode_copy(current_path));
  if (p.empty()) return std::nullopt;
  std::error_code ec;
  if (fs::is_directory(p, ec)) return p;
  // A bare name has no folder of its own: the dialog then starts where the platform chooses.
  for (fs::path up = p.parent_path(); !up.empty(); up = up.parent_path()) {
    if (fs::is_directory(up, ec)) return up;
    if (up == up.root_path()) break;
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::optional<std::string>, std::string> pick_settings_path(
    PathDialogs& dialogs, std::string_view kind, std::string_view current_path) {
  const std::optional<fs::path> start = start_folder_for(current_path);
  const std::string k = core::ascii_lower(core::trim_unicode(kind));
  const bool folder = k == "folder";
  if (!folder && k != "file") {
    return std::unexpected(std::string("Settings path picker kind must be folder or file."));
  }
  auto chosen = folder ? dialogs.pick_folder(start) : dialogs.pick_file(start);
  if (!chosen) {
    return std::unexpected(
        (folder ? "Unable to open folder picker: " : "Unable to open file picker: ") +
        chosen.error());
  }
  if (!*chosen) return std::nullopt;
  return core::utf8_lossy((*chosen)->native());
}

}  // namespace brevane::app
