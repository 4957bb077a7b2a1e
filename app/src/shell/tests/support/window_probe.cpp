// A test-only program: the desktop window with the real dispatcher, command bodies and GTK
// platform (BREVANE_TEST_DIALOGS included), showing the test page of a folder instead of the
// embedded files, with a browser that only records. It reports on standard output, one line each:
//   report <json>   a test page's test_report call
//   refused <uri>   a navigation the lock refused
//   opened <uri>    an address handed to the browser
// Test-only commands: test_report {key, value}; test_wait_refused {uri} and test_wait_report
// {key}, which answer once the lock has refused that address or that report has come;
// test_answer_later {ms, n}, which answers n after ms milliseconds from a thread of its own and
// keeps its responder a moment longer, as a command waiting on a slow node does on its task;
// test_drop_later {ms}, which lets its responder go unanswered after ms milliseconds on a thread
// of its own; test_echo {text}, which answers the text at once; test_keep_busy {ms}, which keeps
// the window thread busy as a toolkit that always has a frame to draw does, until test_end_busy
// or ms have passed, and then answers.
#include <glib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "command_contract/task_pool.h"
#include "main/app_main.h"
#include "shell/gtk_window_shell.h"
#include "shell/window_shell.h"

namespace {

using brevane::app::shell::BridgeRespond;
using brevane::app::shell::PageFile;

std::mutex out_mutex;
void say(const std::string& kind, const std::string& text) {
  std::lock_guard lock(out_mutex);
  std::cout << kind << ' ' << text << std::endl;
}

// The desktop platform with a browser that is never started.
class ProbePlatform final : public brevane::app::Platform {
 public:
  explicit ProbePlatform(brevane::app::Platform& desktop) : desktop_(desktop) {}
  std::expected<void, brevane::app::ClipboardFailure> empty_clipboard() override {
    return desktop_.empty_clipboard();
  }
  std::expected<void, std::string> open_url(std::string_view url) override {
    say("opened", std::string(url));
    return {};
  }
  brevane::app::DialogOutcome show_dialog(const brevane::app::DialogRequest& request) override {
    return desktop_.show_dialog(request);
  }
  void run_on_window_thread(std::function<void()> work) override {
    desktop_.run_on_window_thread(std::move(work));
  }

 private:
  brevane::app::Platform& desktop_;
};
std::optional<PageFile> read_page_file(const std::string& folder, std::string_view path) {
  if (path.find("..") != std::string_view::npos) return std::nullopt;
  std::ifstream in(folder + std::string(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string mime = "application/octet-stream";
  if (path.ends_with(".html")) mime = "text/html";
  if (path.ends_with(".js")) mime = "text/javascript";
  if (path.ends_with(".css")) mime = "text/css";
  return PageFile{mime, bytes.str()};
}

// Calls waiting for something to have happened ("refused <uri>", "report <key>"); all run on the
// window thread.
struct Waits {
  std::set<std::string> happened;
  std::vector<std::pair<std::string, BridgeRespond>> waiting;

  void wait(std::string what, BridgeRespond respond) {
    waiting.emplace_back(std::move(what), std::move(respond));
    answer_reached();
  }
  void on(const std::string& what) {
    happened.insert(what);
    answer_reached();
  }
  void answer_reached() {
    std::erase_if(waiting, [this](auto& wait) {
      if (!happened.contains(wait.first)) return false;
      wait.second(true, "null");
      return true;
    });
  }
};

// A spell of work on the window thread at the toolkit's drawing priority (GDK_PRIORITY_REDRAW),
// a source ready again at every turn of the loop, as a window drawing one frame after another on
// a machine that cannot keep up: a source of a lower priority does not run until it ends.
struct BusySpell {
  std::chrono::steady_clock::time_point end;
  BridgeRespond respond;
  bool ended = false;
};
BusySpell* busy_spell = nullptr;

gboolean keep_busy(gpointer) {
  if (!busy_spell->ended && std::chrono::steady_clock::now() < busy_spell->end) {
    g_usleep(2000);
    return G_SOURCE_CONTINUE;
  }
  std::unique_ptr<BusySpell> spell(std::exchange(busy_spell, nullptr));
  spell->respond(true, "null");
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace brevane::app;
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: window_probe <page folder> [<page shown as /index.html>]\n";
    return 2;
  }
  const std::string folder = argv[1];
  const std::string start_page = argc == 3 ? argv[2] : "/index.html";
  auto desktop = shell::desktop_platform();
  if (!desktop) {
    std::cerr << "error while running Brevane Wallet: " << desktop.error() << '\n';
    return 101;
  }
  ProbePlatform platform(**desktop);
  WalletState state;
  CommandRegistry registry;
  register_all_commands(registry);
  TaskPool pool;
  Dispatcher dispatcher(state, platform, registry, pool);
  const std::function<void(WindowEvent)> on_event = [&](WindowEvent event) {
    clear_clipboard_on_close(platform, event);
  };
  Waits waits;

  shell::WindowShellConfig config = shell::command_window_config(dispatcher, platform, on_event);
  config.find_file = [&](std::string_view path) {
    return read_page_file(folder, path == "/index.html" ? std::string_view(start_page) : path);
  };
  config.call = [&, commands = std::move(config.call)](
                    std::string name, nlohmann::ordered_json args, BridgeRespond respond) {
    if (name == "test_report") {
      say("report", args.dump());
      respond(true, "null");
      waits.on("report " + args.value("key", ""));
    } else if (name == "test_wait_refused") {
      waits.wait("refused " + args.value("uri", ""), std::move(respond));
    } else if (name == "test_answer_later") {
      std::thread([respond = std::move(respond), ms = args.value("ms", 0), n = args.value("n", 0)] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        respond(true, std::to_string(n));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }).detach();
    } else if (name == "test_drop_later") {
      std::thread([respond = std::move(respond), ms = args.value("ms", 0)]() mutable {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        respond = nullptr;
      }).detach();
    } else if (name == "test_echo") {
      respond(true, nlohmann::ordered_json(args.value("text", "")).dump());
    } else if (name == "test_keep_busy" && !busy_spell) {
      busy_spell = new BusySpell{
          std::chrono::steady_clock::now() + std::chrono::milliseconds(args.value("ms", 0)),
          std::move(respond)};
      g_idle_add_full(G_PRIORITY_HIGH_IDLE + 20, keep_busy, nullptr, nullptr);
    } else if (name == "test_end_busy") {
      if (busy_spell) busy_spell->ended = true;
      respond(true, "null");
    } else if (name == "test_wait_report") {
      waits.wait("report " + args.value("key", ""), std::move(respond));
    } else {
      commands(std::move(name), std::move(args), std::move(respond));
    }
  };
  config.on_navigation_refused = [&](const std::string& uri) {
    say("refused", uri);
    waits.on("refused " + uri);
  };
  auto ran = shell::run_window_shell(std::move(config));
  (*desktop)->end_window_thread();
  if (!ran) {
    std::cerr << "error while running Brevane Wallet: " << ran.error() << '\n';
    return 101;
  }
  return 0;
}
