#pragma once
// What the command layer needs of the desktop: the clipboard, the user's browser, native file
// dialogs and the window thread. The desktop window implements it over GTK; the loopback test
// bridge has a headless, scripted implementation (headless_platform.h).
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevane::app {

enum class DialogKind {
  kOpenFile,  // one existing file
  kSaveFile,  // one file name to write to; the dialog confirms replacing an existing file
  kFolder,    // one existing folder
};

// The one file-type filter a dialog may get: a label ("PNG Image") and the extensions it shows,
// without the dot ("png"), matched without regard to case. A dialog with a filter offers no
// choice that shows every file.
struct DialogFilter {
  std::string label;
  std::vector<std::string> extensions;
  friend bool operator==(const DialogFilter&, const DialogFilter&) = default;
};

// One native dialog. It has no title of its own and no owner window.
struct DialogRequest {
  DialogKind kind = DialogKind::kOpenFile;
  std::optional<DialogFilter> filter;
  // Where the dialog opens; none lets the system choose.
  std::optional<std::filesystem::path> folder;
  // True: the dialog opens in `folder` on every call, whatever folder the user used last.
  // False: `folder` is only the starting folder.
  bool force_folder = false;
  // The file name filled in (save dialogs).
  std::optional<std::string> default_name;
  friend bool operator==(const DialogRequest&, const DialogRequest&) = default;
};

// The chosen path, nothing when the user cancelled, or the dialog facility's failure text.
using DialogOutcome = std::expected<std::optional<std::filesystem::path>, std::string>;

// Why emptying the clipboard failed. `busy`: another program holds the clipboard, so trying again
// may succeed.
struct ClipboardFailure {
  bool busy = false;
  std::string text;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Replaces the clipboard's contents by one empty text. Called on the window thread.
  virtual std::expected<void, ClipboardFailure> empty_clipboard() = 0;

  // Opens an address in the user's default browser without waiting for it; the caller has
  // already checked it against the allow-list. Fails with the system's reason.
  virtual std::expected<void, std::string> open_url(std::string_view url) = 0;

  // Shows one modal dialog and waits until the user closes it. Safe from any thread: on the
  // window thread it runs the dialog there; elsewhere it hands the dialog to the window thread
  // and blocks the calling thread only.
  virtual DialogOutcome show_dialog(const DialogRequest& request) = 0;

  // Runs `work` on the window thread, after the calls queued before it; returns at once.
  virtual void run_on_window_thread(std::function<void()> work) = 0;
};

}  // namespace brevane::app
