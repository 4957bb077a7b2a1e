#pragma once
// The desktop platform over GTK: the CLIPBOARD selection, the desktop's default URI handler and
// GtkFileChooserNative dialogs shown on the GTK main thread.
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "command_contract/platform.h"
#include "shell/headless_platform.h"

typedef struct _GtkWidget GtkWidget;

namespace brevane::app::shell {

struct PendingDialog;

class GtkPlatform final : public Platform {
 public:
  GtkPlatform();
  // With scripted answers, every dialog takes the next one instead of showing a window (tests
  // under a bare X server); the clipboard and the browser stay the desktop's.
  explicit GtkPlatform(std::vector<ScriptedDialog> scripted_dialogs);
  ~GtkPlatform() override;

  // Takes the clipboard with one empty text, served by a window of the platform's own, and asks
  // a clipboard manager, when one runs, to keep the empty text after the program ends.
  std::expected<void, ClipboardFailure> empty_clipboard() override;
  // g_app_info_launch_default_for_uri: no shell, no waiting.
  std::expected<void, std::string> open_url(std::string_view url) override;
  // On the GTK main thread the dialog runs modally there; from any other thread it is handed to
  // the main thread and only the calling thread waits, so the page stays live.
  DialogOutcome show_dialog(const DialogRequest& request) override;
  void run_on_window_thread(std::function<void()> work) override;

  // The event loop has ended: dialogs still open answer as cancelled, so no task waits for a
  // window thread that is gone, and later dialogs fail.
  void end_window_thread();

 private:
  std::unique_ptr<HeadlessPlatform> scripted_;
  std::mutex mutex_;
  bool ended_ = false;
  std::set<std::shared_ptr<PendingDialog>> pending_;
  // The window that serves the empty text; made on the window thread at the first clear, null
  // again once it has been destroyed.
  GtkWidget* clipboard_owner_ = nullptr;
};

}  // namespace brevane::app::shell
