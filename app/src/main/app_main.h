#pragma once
// Start-up: the one WalletState, the close-request listener, the dispatcher with every command
// module's bodies, the application context built on a thread of its own, then the window
// shell's event loop.
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include "command_contract/dispatcher.h"
#include "command_contract/platform.h"
#include "main/embedded_files.h"
#include "wallet_app/wallet_state.h"

namespace brevane::app {

enum class WindowEvent {
  kCloseRequested,
  kResized,
  kMoved,
  kFocused,
  kDestroyed,
  kScaleChanged,
  kDragDrop,
  kThemeChanged,
};

// The window-event listener: a close request empties the clipboard (a failure is only printed)
// and is never vetoed; every other event is ignored.
void clear_clipboard_on_close(Platform& platform, WindowEvent event);

// What the window shell is handed: the page's files and the hashes of its scripts.
struct ApplicationContext {
  std::span<const EmbeddedFile> files;
  std::span<const std::string_view> script_hashes;
};

ApplicationContext build_application_context();

// Builds the context on a new thread with an 8 MiB stack and waits for it. Fails with "unable to
// create thread with 8MiB stack: <reason>". A failure inside the builder prints a line to
// standard error and ends the process with status 101.
std::expected<ApplicationContext, std::string> build_application_context_on_thread(
    std::function<ApplicationContext()> builder = build_application_context);

// The shell's registry of managed state, one value per type, living until the process ends.
class ManagedState {
 public:
  // Fails with "state for type '<type_name>' is already being managed".
  template <class T>
  std::expected<T*, std::string> manage(std::unique_ptr<T> value, std::string_view type_name) {
    auto [it, inserted] = values_.try_emplace(std::type_index(typeid(T)));
    if (!inserted) {
      return std::unexpected("state for type '" + std::string(type_name) +
                             "' is already being managed");
    }
    T* raw = value.get();
    it->second = std::shared_ptr<void>(std::move(value));
    return raw;
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

// The window shell start-up hands control to: the desktop window, or a double in tests.
class WindowShell {
 public:
  virtual ~WindowShell() = default;
  virtual Platform& platform() = 0;
  // Opens the main window from `context` and runs the event loop until the application ends:
  // the page's calls go to `dispatcher.dispatch` on the window thread, window events to
  // `on_event`. Fails with the reason the window or its web view could not be run.
  virtual std::expected<void, std::string> run(
      const ApplicationContext& context, Dispatcher& dispatcher,
      const std::function<void(WindowEvent)>& on_event) = 0;
};

// The start-up sequence over `shell`; a fatal failure is answered as its full text
// ("error while running Brevane Wallet: <reason>", "unable to create thread with 8MiB stack:
// <reason>").
std::expected<void, std::string> app_main(WindowShell& shell);

// The process entry: 0 when app_main returns, 101 after printing its fatal failure.
int program_entry(int argc, char** argv,
                  const std::function<std::unique_ptr<WindowShell>()>& make_shell);

}  // namespace brevane::app
