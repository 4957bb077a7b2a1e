#pragma once
// The window shell start-up runs on the desktop: the GTK window over the dispatcher, the
// embedded files and the GTK platform.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "main/app_main.h"
#include "shell/gtk_platform.h"
#include "shell/window_shell.h"

namespace brevane::app::shell {

// The page's file at an exact path of the embedded table.
std::optional<PageFile> find_context_file(const ApplicationContext& context, std::string_view path);

// The window's ties to the command layer: page calls go to the dispatcher, the close request to
// the window-event listener, and a new-window request of an allowed external link to the browser
// (any other address is dropped). Everything referenced must outlive the window.
WindowShellConfig command_window_config(Dispatcher& dispatcher, Platform& platform,
                                        const std::function<void(WindowEvent)>& on_event);

// The platform of the desktop program: GTK, with the dialogs answered from the file named by
// BREVANE_TEST_DIALOGS when that is set. Fails when that file cannot be read.
std::expected<std::unique_ptr<GtkPlatform>, std::string> desktop_platform();

class GtkWindowShell final : public WindowShell {
 public:
  GtkWindowShell();
  Platform& platform() override { return *platform_; }
  std::expected<void, std::string> run(const ApplicationContext& context, Dispatcher& dispatcher,
                                       const std::function<void(WindowEvent)>& on_event) override;

 private:
  std::unique_ptr<GtkPlatform> platform_;
  std::string platform_error_;
};

}  // namespace brevane::app::shell
