/*
 * Joins the GTK window to the command layer. The constructor chooses the platform; run() then
 * builds a set of callbacks, hands them to the window loop and, once that loop has returned, ends
 * the platform's window-thread work. The callbacks capture by reference, so run() has to stay on
 * the stack for as long as the window can call them.
 */
#include "shell/gtk_window_shell.h"

#include <cstdlib>
#include <iostream>
#include <utility>

#include "common/atomic_file.h"
#include "main/window_thread_commands.h"
#include "wallet_app/wallet_state.h"

namespace brevane::app::shell {
namespace {

// 1 << 20 = 1048576 bytes, the limit handed to read_whole_file for the dialogs file.
constexpr std::size_t kDialogsFileCap = 1u << 20;

}  // namespace

std::optional<PageFile> find_context_file(const ApplicationContext& context,
                                          std::string_view path) {
  // A binary search, so context.files must be sorted by path or files that are present would seem
  // missing. It stops at the first path not less than the one asked for: "/index" may land on
  // "/index.html", hence the equality test.
  const auto it = std::ranges::lower_bound(context.files, path, {}, &EmbeddedFile::path);
  if (it == context.files.end() || it->path != path) return std::nullopt;
  return PageFile{std::string(it->mime_type),
                  std::string(reinterpret_cast<const char*>(it->bytes.data()), it->bytes.size())};
}

WindowShellConfig command_window_config(Dispatcher& dispatcher, Platform& platform,
                                        const std::function<void(WindowEvent)>& on_event) {
  WindowShellConfig config;
  config.call = [&dispatcher](std::string name, nlohmann::ordered_json args,
                              BridgeRespond respond) {
    // The page's callback travels inside the call, so the answer may arrive after this lambda has
    // returned. A value is sent with true, an error with false.
    dispatcher.dispatch(CommandCall{std::move(name), Payload{std::move(args)},
                                    [respond = std::move(respond)](Answer answer) {
                                      if (answer) {
                                        respond(true, std::move(*answer));
                                      } else {
                                        respond(false, std::move(answer.error()));
                                      }
                                    }});
  };
  config.on_close_request = [&on_event] { on_event(WindowEvent::kCloseRequested); };
  config.wallet_in_making = [&dispatcher] {
    return dispatcher.state().wallets_in_making.load() > 0;
  };
  config.on_new_window_request = [&platform](const std::string& uri) {
    // open_allowed_external_url would refuse the address too; testing first drops it silently, so
    // that only a browser failure is printed.
    if (!is_allowed_external_url(uri)) return;
    if (auto opened = open_allowed_external_url(platform, uri); !opened) {
      std::cerr << opened.error() << std::endl;
    }
  };
  return config;
}

std::expected<std::unique_ptr<GtkPlatform>, std::string> desktop_platform() {
  const char* dialogs_file = std::getenv("BREVANE_TEST_DIALOGS");
  // A variable that is set but empty counts as unset.
  if (!dialogs_file || !*dialogs_file) return std::make_unique<GtkPlatform>();
  auto text = core::read_whole_file(dialogs_file, kDialogsFileCap);
  if (!text) return std::unexpected("BREVANE_TEST_DIALOGS: " + text.error());
  // The false turns parse exceptions off; malformed text comes back as a discarded value instead.
  const auto value = nlohmann::ordered_json::parse(*text, nullptr, false);
  if (value.is_discarded()) return std::unexpected("BREVANE_TEST_DIALOGS: not valid JSON");
  auto dialogs = parse_scripted_dialogs(value);
  if (!dialogs) return std::unexpected("BREVANE_TEST_DIALOGS: " + dialogs.error());
  return std::make_unique<GtkPlatform>(std::move(*dialogs));
}

GtkWindowShell::GtkWindowShell() {
  auto platform = desktop_platform();
  if (platform) {
    platform_ = std::move(*platform);
  } else {
    // Reported by run(); the platform is still needed by start-up before that.
    platform_ = std::make_unique<GtkPlatform>();
    platform_error_ = platform.error();
  }
}

std::expected<void, std::string> GtkWindowShell::run(
    const ApplicationContext& context, Dispatcher& dispatcher,
    const std::function<void(WindowEvent)>& on_event) {
  if (!platform_error_.empty()) return std::unexpected(platform_error_);
  WindowShellConfig config = command_window_config(dispatcher, *platform_, on_event);
  config.find_file = [&context](std::string_view path) { return find_context_file(context, path); };
  auto ran = run_window_shell(std::move(config));
  // Must follow the loop's return, on failure as well: a task blocked in show_dialog is released
  // by this call.
  platform_->end_window_thread();
  return ran;
}

}  // namespace brevane::app::shell
