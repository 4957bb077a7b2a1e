#pragma once
// The browse buttons of the Settings page: a native folder or open-file dialog that starts where
// the field's current path points.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brevane::app {

// The window shell's native pickers in their blocking form. Each answers the chosen path,
// nothing when the user cancelled, or the dialog facility's error text.
class PathDialogs {
 public:
  virtual ~PathDialogs() = default;
  virtual std::expected<std::optional<std::filesystem::path>, std::string> pick_folder(
      const std::optional<std::filesystem::path>& start_folder) = 0;
  virtual std::expected<std::optional<std::filesystem::path>, std::string> pick_file(
      const std::optional<std::filesystem::path>& start_folder) = 0;
};

// `kind` "folder" or "file" (trimmed, any ASCII case) picks the dialog; the start folder is the
// trimmed `current_path` when it is a folder, its parent when it is anything else that exists,
// else none. Answers the chosen path as text, nothing when cancelled, or "Settings path picker
// kind must be folder or file." (no dialog shown), "Unable to open folder picker: <error>",
// "Unable to open file picker: <error>".
std::expected<std::optional<std::string>, std::string> pick_settings_path(
    PathDialogs& dialogs, std::string_view kind, std::string_view current_path);

}  // namespace brevane::app
