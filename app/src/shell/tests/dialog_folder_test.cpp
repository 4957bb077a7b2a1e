// The desktop platform's file dialogs, shown for real under a private Xvfb server in this process:
// the folder each opens in. A dialog given no folder must not open in the process's working
// folder (a key backup saved there lands in whatever folder the program was started from).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "shell/gtk_platform.h"
#include "support/x_session.h"

#ifdef __SANITIZE_ADDRESS__
// GTK runs in this process here, and fontconfig keeps its font cache until the process ends:
// those blocks are the library's, not ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif

namespace brevane::test {
namespace {

namespace fs = std::filesystem;

// Shows the dialog from a task thread, as a command does, and answers the folder the open dialog
// shows once it has settled; then cancels it as the user would.
std::optional<fs::path> folder_shown(app::shell::GtkPlatform& platform,
                                     const app::DialogRequest& request) {
  std::packaged_task<app::DialogOutcome()> task([&] { return platform.show_dialog(request); });
  std::future<app::DialogOutcome> outcome = task.get_future();
  std::thread caller(std::move(task));
  std::optional<fs::path> shown;
  GtkWidget* dialog = nullptr;
  const auto deadline = Clock::now() + kStartTimeout;
  while (Clock::now() < deadline && !shown) {
    g_main_context_iteration(nullptr, FALSE);
    if (!dialog) {
      GList* toplevels = gtk_window_list_toplevels();
      for (GList* item = toplevels; item; item = item->next) {
        auto* widget = GTK_WIDGET(item->data);
        if (GTK_IS_FILE_CHOOSER_DIALOG(widget) && gtk_widget_get_mapped(widget)) dialog = widget;
      }
      g_list_free(toplevels);
    }
    if (dialog) {
      if (char* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog))) {
        shown = fs::path(folder);
        g_free(folder);
      }
    }
  }
  if (dialog) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  while (outcome.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    g_main_context_iteration(nullptr, FALSE);
  }
  caller.join();
  const app::DialogOutcome answer = outcome.get();
  EXPECT_TRUE(answer.has_value() && !answer->has_value()) << "a cancelled dialog answers nothing";
  return shown;
}

TEST(DesktopDialogs, StartInTheDocumentsFolderElseHomeWhenGivenNoFolder) {
  TempFolder temp;
  const fs::path home = temp.path() / "home";
  const fs::path documents = home / "Papers";
  const fs::path working = temp.path() / "checkout";
  const fs::path field_folder = temp.path() / "chosen";
  for (const fs::path& folder : {documents, working, field_folder, temp.path() / "config"}) {
    fs::create_directories(folder);
  }
  std::ofstream(temp.path() / "config" / "user-dirs.dirs")
      << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
  auto server = XServer::start();
  ASSERT_TRUE(server) << server.error();
  // A fresh user session on that display, started from a source checkout.
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (temp.path() / "config").c_str(), 1);
  ::setenv("DISPLAY", server->display_name().c_str(), 1);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (temp.path() / "no-bus").string()).c_str(),
           1);
  ::setenv("NO_AT_BRIDGE", "1", 1);
  ::setenv("GSETTINGS_BACKEND", "memory", 1);
  ::unsetenv("GTK_USE_PORTAL");
  ASSERT_EQ(::chdir(working.c_str()), 0);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  g_reload_user_special_dirs_cache();

  app::shell::GtkPlatform platform;
  const auto request = [](app::DialogKind kind, std::optional<fs::path> folder) {
    app::DialogRequest r;
    r.kind = kind;
    r.folder = std::move(folder);
    if (kind == app::DialogKind::kSaveFile) r.default_name = "backup.png";
    return r;
  };
  const auto expect_shown = [&](const app::DialogRequest& r, const fs::path& expected,
                                const char* what) {
    const std::optional<fs::path> shown = folder_shown(platform, r);
    ASSERT_TRUE(shown) << what << ": no dialog showed a folder";
    EXPECT_TRUE(fs::equivalent(*shown, expected)) << what << ": " << *shown;
    EXPECT_FALSE(fs::equivalent(*shown, working)) << what << ": opened in the working folder";
  };
  expect_shown(request(app::DialogKind::kSaveFile, std::nullopt), documents, "save");
  expect_shown(request(app::DialogKind::kOpenFile, std::nullopt), documents, "open");
  // The settings folder picker opens on its field's folder.
  expect_shown(request(app::DialogKind::kFolder, field_folder), field_folder, "folder picker");
  // A named folder that is gone, and no documents folder: home.
  fs::remove(documents);
  expect_shown(request(app::DialogKind::kSaveFile, std::nullopt), home, "save without documents");
  expect_shown(request(app::DialogKind::kOpenFile, temp.path() / "gone"), home, "gone folder");
  platform.end_window_thread();
  ASSERT_EQ(::chdir("/"), 0);
}

}  // namespace
}  // namespace brevane::test
