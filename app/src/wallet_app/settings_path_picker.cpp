#include "wallet_app/settings_path_picker.h"

#include <system_error>

#include "common/utf8.h"

namespace brevane::app {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> start_folder_for(std::string_view current_path) {
  const fs::path p(core::trim_unicode_copy(current_path));
  if (p.empty()) return std::nullopt;
  std::error_code ec;
  const fs::file_status st = fs::status(p, ec);
  if (ec || !fs::exists(st)) return std::nullopt;
  if (fs::is_directory(st)) return p;
  // A bare file name has an empty parent: the dialog then starts where the platform chooses.
  if (!p.has_parent_path()) return std::nullopt;
  return p.parent_path();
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
