// A test-only program: the desktop window shell showing the test page of a folder, with the
// command bridge wired to the real dispatcher. It reports on standard output, one line each:
//   report <json>   a test page's test_report call
//   refused <uri>   a navigation the lock refused
//   opened <uri>    an external link handed to the (recorded, never started) browser
// Test-only commands: test_report {key, value} and test_wait_refused {uri}, which answers once
// the lock has refused that address.
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shell/window_shell.h"

namespace {

using brevane::app::shell::BridgeRespond;
using brevane::app::shell::PageFile;

std::mutex out_mutex;
void say(const std::string& kind, const std::string& text) {
  std::lock_guard lock(out_mutex);
  std::cout << kind << ' ' << text << std::endl;
}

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

// Calls waiting for the refusal of one address; all run on the window thread.
struct RefusalWaits {
  std::set<std::string> refused;
  std::vector<std::pair<std::string, BridgeRespond>> waiting;

  void wait(std::string uri, BridgeRespond respond) {
    waiting.emplace_back(std::move(uri), std::move(respond));
    answer_reached();
  }
  void on_refused(const std::string& uri) {
    refused.insert(uri);
    answer_reached();
  }
  void answer_reached() {
    std::erase_if(waiting, [this](auto& wait) {
      if (!refused.contains(wait.first)) return false;
      wait.second(true, "null");
      return true;
    });
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: window_probe <page folder>\n";
    return 2;
  }
  const std::string folder = argv[1];
  RefusalWaits refusals;

  brevane::app::shell::WindowShellConfig config;
  config.find_file = [&](std::string_view path) { return read_page_file(folder, path); };
  config.call = [&](std::string name, std::string args_json, BridgeRespond respond) {
    const auto args = nlohmann::json::parse(args_json, nullptr, false);
    if (name == "test_report") {
      say("report", args.dump());
      respond(true, "null");
    } else if (name == "test_wait_refused") {
      refusals.wait(args.value("uri", ""), std::move(respond));
    } else if (name == "get_app_status") {
      respond(true, R"({"app_name":"Brevane Wallet","network":"testnet","bridge":"ready"})");
    } else {
      respond(false, "Command " + name + " not found");
    }
  };
  config.on_navigation_refused = [&](const std::string& uri) {
    say("refused", uri);
    refusals.on_refused(uri);
  };
  config.on_new_window_request = [](const std::string& uri) {
    if (uri.starts_with("https://")) say("opened", uri);
  };
  config.on_close_request = [] { say("close", "requested"); };
  auto ran = brevane::app::shell::run_window_shell(std::move(config));
  if (!ran) {
    std::cerr << "error while running Brevane Wallet: " << ran.error() << '\n';
    return 101;
  }
  return 0;
}
