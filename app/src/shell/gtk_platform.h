#pragma once
// The desktop platform over GTK: the CLIPBOARD selection, the desktop's default URI handler and
// GtkFileChooserNative dialogs shown on the GTK main thread.
#include "main/platform.h"

namespace brevane::app::shell {

class GtkPlatform final : public Platform {
 public:
  // Takes the clipboard with one empty text and marks it storable, so a clipboard manager keeps
  // the empty text after the program ends.
  std::expected<void, ClipboardFailure> empty_clipboard() override;
  // g_app_info_launch_default_for_uri: no shell, no waiting.
  std::expected<void, std::string> open_url(std::string_view url) override;
  // On the GTK main thread the dialog runs modally there; from any other thread it is handed to
  // the main thread and only the calling thread waits, so the page stays live.
  DialogOutcome show_dialog(const DialogRequest& request) override;
  void run_on_window_thread(std::function<void()> work) override;
};

}  // namespace brevane::app::shell
