#include "shell/serve_bridge.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>
#include <utility>
#include <vector>

#include "build_paths.h"
#include "fixture_wallets.h"
#include "main/embedded_files.h"
#include "sanitizer_build.h"
#include "test_node.h"
#include "wallet_app/rpc_scheduler.h"

extern char** environ;

namespace brevane::app {
namespace {

using Json = nlohmann::ordered_json;

// A path of this test process's own under the temporary folder: the folder is shared with every
// other run of the suites on the machine (another build's, another checkout's), and a run that
// clears a home of the same name at its start would take the files from under this one.
std::filesystem::path own_temp_path(const std::string& name) {
  return std::filesystem::path(::testing::TempDir()) / (name + "-" + std::to_string(::getpid()));
}

// One run of brevane-wallet-serve on a free loopback port.
class ServeProcess {
 public:
  explicit ServeProcess(std::vector<std::string> extra_env = {}) {
    int out[2];
    if (pipe(out) != 0) return;
    std::vector<std::string> env_text;
    // An extra variable takes the place of the inherited one of that name.
    const auto overridden = [&](std::string_view entry) {
      const auto name = entry.substr(0, entry.find('=') + 1);
      return std::ranges::any_of(extra_env,
                                 [&](const std::string& e) { return e.starts_with(name); });
    };
    for (char** e = environ; *e != nullptr; ++e) {
      if (!overridden(*e)) env_text.emplace_back(*e);
    }
    for (auto& e : extra_env) env_text.push_back(std::move(e));
    std::vector<char*> env;
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    char* argv[] = {const_cast<char*>(brevane::testing::serve_exe()), nullptr};
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execve(argv[0], argv, env.data());
      _exit(127);
    }
    close(out[1]);
    stdout_ = fdopen(out[0], "r");
    char line[256] = {};
    if (stdout_ != nullptr && std::fgets(line, sizeof line, stdout_) != nullptr) url_ = line;
    std::smatch m;
    static const std::regex kUrl(R"(^http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]{64})\n$)");
    if (std::regex_match(url_, m, kUrl)) {
      port_ = std::stoi(m[1]);
      token_ = m[2];
    }
  }
  ~ServeProcess() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (stdout_ != nullptr) std::fclose(stdout_);
  }

  // The exit status, once the process has ended.
  int wait_exit() {
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  httplib::Client client(bool with_token = true) const {
    httplib::Client c("127.0.0.1", port_);
    if (with_token) c.set_default_headers({{"X-Brevane-Token", token_}});
    return c;
  }

  // A call answered in full; a command may take seconds on a busy machine under the sanitizers
  // (a store of megabytes written and synced), past the HTTP client's 5-second default. Under
  // AddressSanitizer every call of the bridge runs several times slower (a read of a store of
  // megabytes takes seconds), so a call queued behind twenty of them is given that much longer.
  Json invoke(const Json& request) const {
    constexpr int kSeconds = brevane::testing::kUnderAddressSanitizer ? 180 : 60;
    auto c = client();
    c.set_read_timeout(kSeconds, 0);
    c.set_write_timeout(kSeconds, 0);
    auto res = c.Post("/__invoke", request.dump(), "application/json");
    if (!res || res->status != 200) return Json();
    return Json::parse(res->body);
  }

  pid_t pid() const { return pid_; }
  int port() const { return port_; }
  const std::string& token() const { return token_; }
  const std::string& url() const { return url_; }

 private:
  pid_t pid_ = -1;
  bool waited_ = false;
  FILE* stdout_ = nullptr;
  std::string url_;
  int port_ = 0;
  std::string token_;
};

// The bridge's TCP sockets on `port` (the listening one and those it accepted), read through
// copies of its descriptors: whether each has TCP_NODELAY set and whether it is connected.
struct BridgeSocket {
  bool nodelay;
  bool connected;
};

std::expected<std::vector<BridgeSocket>, std::string> bridge_sockets(pid_t pid, int port) {
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return std::unexpected(std::string("pidfd_open: ") + std::strerror(errno));
  std::vector<BridgeSocket> sockets;
  std::string failure;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    std::error_code ec;
    if (!std::filesystem::read_symlink(entry.path(), ec).string().starts_with("socket:")) continue;
    const int fd = static_cast<int>(
        syscall(SYS_pidfd_getfd, pidfd, std::stoi(entry.path().filename().string()), 0));
    if (fd < 0) {
      failure = std::string("pidfd_getfd: ") + std::strerror(errno);
      continue;
    }
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) == 0 &&
        local.sin_family == AF_INET && ntohs(local.sin_port) == port) {
      int on = 0;
      socklen_t on_size = sizeof on;
      getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &on_size);
      sockaddr_in peer{};
      socklen_t peer_size = sizeof peer;
      sockets.push_back(
          {on != 0, getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) == 0});
    }
    close(fd);
  }
  close(pidfd);
  if (sockets.empty() && !failure.empty()) return std::unexpected(failure);
  return sockets;
}

// A page makes thousands of calls: the bridge keeps one connection open for all of them instead
// of closing it after a handful (which would cost a new connection every few calls).
TEST(ServeBridge, KeepsOneConnectionForManyCalls) {
  ServeProcess serve;
  ASSERT_NE(serve.port(), 0);
  auto client = serve.client();
  client.set_keep_alive(true);
  for (int call = 1; call <= 40; ++call) {
    auto res = client.Post("/__invoke", R"({"cmd":"get_app_status"})", "application/json");
    ASSERT_TRUE(res) << "call " << call;
    EXPECT_NE(res->get_header_value("Connection"), "close") << "call " << call;
  }
}

// An answer must not wait for the browser's delayed acknowledgement of the one before (Nagle's
// algorithm), nor be compressed on its way over loopback, whatever encodings the browser accepts.
TEST(ServeBridge, AnswersAtOnceAndUncompressed) {
  // A long answer too, as the server compresses only what is worth it: the settings, one of
  // whose values is 4000 characters long.
  const std::filesystem::path home = own_temp_path("serve_at_once");
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  const std::string long_value(4000, 'x');
  std::ofstream(home / "settings.ini") << "[GUI]\nAUTO_LOCK_TIMEOUT = " << long_value << "\n";
  ServeProcess serve(
      {"HOME=" + home.string(), "SETTINGS_PATH=" + (home / "settings.ini").string()});
  ASSERT_NE(serve.port(), 0);
  auto client = serve.client();
  client.set_keep_alive(true);
  client.set_decompress(false);
  const httplib::Headers accepts = {{"Accept-Encoding", "br, gzip, deflate"}};
  // The status answer names the settings path, which depends on the machine: its opening is fixed.
  const std::string status = R"({"ok":true,"value":{"app_name":"Brevane Wallet","network":)"
                             R"("testnet","bridge":"ready",)";
  for (const std::string command : {"get_app_status", "read_gui_settings"}) {
    SCOPED_TRACE(command);
    auto res = client.Post("/__invoke", accepts, Json{{"cmd", command}}.dump(), "application/json");
    ASSERT_TRUE(res);
    EXPECT_FALSE(res->has_header("Content-Encoding")) << res->get_header_value("Content-Encoding");
    const Json answer = Json::parse(res->body, nullptr, false);
    ASSERT_FALSE(answer.is_discarded()) << "the answer is not JSON: " << res->body.substr(0, 200);
    if (command == "get_app_status") {
      EXPECT_TRUE(res->body.starts_with(status)) << "the answer differs";
    } else {
      EXPECT_GT(res->body.size(), long_value.size());
      EXPECT_EQ(answer["value"].value("auto_lock_timeout", ""), long_value) << "the answer differs";
    }
  }
  if (const auto* file = find_embedded_file("/js/app_state.js")) {
    auto res = client.Get("/js/app_state.js", accepts);
    ASSERT_TRUE(res);
    EXPECT_FALSE(res->has_header("Content-Encoding")) << res->get_header_value("Content-Encoding");
    EXPECT_TRUE(res->body ==
                std::string(reinterpret_cast<const char*>(file->bytes.data()), file->bytes.size()))
        << "the file differs";
  }

  // The kept-alive connection is still open on the bridge's side.
  auto sockets = bridge_sockets(serve.pid(), serve.port());
  if (!sockets) GTEST_SKIP() << "the bridge's sockets cannot be read here: " << sockets.error();
  ASSERT_TRUE(std::ranges::any_of(*sockets, &BridgeSocket::connected));
  for (const auto& socket : *sockets) {
    EXPECT_TRUE(socket.nodelay) << (socket.connected ? "accepted socket" : "listening socket");
  }
  std::filesystem::remove_all(home);
}

TEST(ServeBridge, PrintsItsUrlAndAnswersCommands) {
  ServeProcess serve;
  ASSERT_NE(serve.port(), 0) << serve.url();
  Json status = serve.invoke({{"cmd", "get_app_status"}});
  // Where the settings file goes depends on the environment; its own test pins it.
  EXPECT_TRUE(status["value"]["settings_path"].get<std::string>().ends_with("settings.ini"))
      << status;
  status["value"].erase("settings_path");
  EXPECT_EQ(status,
            Json::parse(R"({"ok":true,"value":{"app_name":"Brevane Wallet","network":"testnet",)"
                        R"("bridge":"ready"}})"));
  EXPECT_EQ(serve.invoke({{"cmd", "lock_wallet"}, {"args", nullptr}}),
            Json::parse(R"({"ok":true,"value":null})"));
  EXPECT_EQ(serve.invoke({{"cmd", "get_app_statu"}}),
            Json::parse(R"({"ok":false,"error":"Command get_app_statu not found"})"));
  EXPECT_EQ(serve.invoke({{"cmd", "open_external_url"}, {"args", {{"url", "https://x.y/"}}}}),
            Json::parse(R"({"ok":false,"error":"External URL is not allowed."})"));
  auto bad = serve.client().Post("/__invoke", "{\"args\":{}}", "application/json");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);

  // It can leave no core file: the limit was set to zero at start.
  std::ifstream limits("/proc/" + std::to_string(serve.pid()) + "/limits");
  std::string line;
  bool found = false;
  while (std::getline(limits, line)) {
    if (!line.starts_with("Max core file size")) continue;
    found = true;
    EXPECT_TRUE(std::regex_search(line, std::regex(R"(size\s+0\s+0\s+bytes)"))) << line;
  }
  EXPECT_TRUE(found);

  // A second run has another token.
  ServeProcess other;
  EXPECT_NE(other.token(), serve.token());
}

// A parsed value keeps only one of the two members, so a key given twice would let the dispatcher
// see a value other than the one a reader of the request sees.
TEST(ServeBridge, RefusesAPayloadThatGivesAKeyTwice) {
  ServeProcess serve;
  ASSERT_NE(serve.port(), 0);
  auto client = serve.client();
  for (const char* body : {
           R"({"cmd":"no_such_command","cmd":"open_external_url",)"
           R"("args":{"url":"https://filebase.com/"}})",
           R"({"cmd":"open_external_url","args":{"url":"https://x.y/"},)"
           R"("args":{"url":"https://filebase.com/"}})",
           R"({"cmd":"open_external_url","args":{"url":"https://x.y/",)"
           R"("url":"https://filebase.com/"}})",
       }) {
    auto res = client.Post("/__invoke", body, "application/json");
    ASSERT_TRUE(res) << body;
    EXPECT_EQ(res->status, 400) << body;
    EXPECT_EQ(Json::parse(res->body),
              Json::parse(R"({"ok":false,"error":"The request must be a JSON object with a )"
                          R"(text \"cmd\" and no key given twice."})"))
        << body;
  }
  auto events = client.Get("/__test/events");
  ASSERT_TRUE(events);
  EXPECT_EQ(Json::parse(events->body), Json::array());  // no link went to the browser
}

// The status line of the answer to `request`, sent as written over a connection of its own (the
// library's client always adds a Host).
std::string raw_status_line(int port, const std::string& request) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) close(fd);
    return "connect: " + std::string(std::strerror(errno));
  }
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[256];
  while (answer.find("\r\n") == std::string::npos) {
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return answer.substr(0, answer.find("\r\n"));
}

TEST(ServeBridge, RefusesRequestsWithoutTheTokenOrFromAnotherHostOrOrigin) {
  ServeProcess serve;
  ASSERT_NE(serve.port(), 0);
  const std::string port = std::to_string(serve.port());
  const std::string body = R"({"cmd":"get_app_status"})";
  struct Case {
    std::string what;
    httplib::Headers headers;
    int status;
  };
  const std::vector<Case> cases = {
      {"no token", {}, 403},
      {"wrong token", {{"X-Brevane-Token", std::string(64, '0')}}, 403},
      {"token prefix", {{"X-Brevane-Token", serve.token().substr(0, 63)}}, 403},
      {"token in another header", {{"Authorization", serve.token()}}, 403},
      {"foreign host", {{"X-Brevane-Token", serve.token()}, {"Host", "evil.test:" + port}}, 403},
      {"a second host",
       {{"X-Brevane-Token", serve.token()},
        {"Host", "127.0.0.1:" + port},
        {"Host", "evil.test:" + port}},
       403},
      {"other port",
       {{"X-Brevane-Token", serve.token()},
        {"Host", "127.0.0.1:" + std::to_string(serve.port() + 1)}},
       403},
      {"foreign origin",
       {{"X-Brevane-Token", serve.token()}, {"Origin", "http://evil.test:" + port}},
       403},
      {"null origin", {{"X-Brevane-Token", serve.token()}, {"Origin", "null"}}, 403},
      {"own origin",
       {{"X-Brevane-Token", serve.token()}, {"Origin", "http://127.0.0.1:" + port}},
       200},
      {"localhost",
       {{"X-Brevane-Token", serve.token()},
        {"Host", "localhost:" + port},
        {"Origin", "http://localhost:" + port}},
       200},
  };
  // No Host at all, in either version of the protocol.
  const std::string body_head =
      "X-Brevane-Token: " + serve.token() +
      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\nConnection: close\r\n\r\n";
  for (const char* version : {"HTTP/1.1", "HTTP/1.0"}) {
    // The library answers in HTTP/1.1 whatever the request's version.
    EXPECT_EQ(raw_status_line(serve.port(),
                              "POST /__invoke " + std::string(version) + "\r\n" + body_head + body),
              "HTTP/1.1 403 Forbidden")
        << version;
  }
  const int page_status = find_embedded_file("/index.html") != nullptr ? 200 : 404;
  for (const auto& c : cases) {
    auto client = serve.client(false);
    auto invoke = client.Post("/__invoke", c.headers, body, "application/json");
    ASSERT_TRUE(invoke) << c.what;
    EXPECT_EQ(invoke->status, c.status) << c.what;
    auto page = client.Get("/index.html", c.headers);
    ASSERT_TRUE(page) << c.what;
    EXPECT_EQ(page->status, c.status == 403 ? 403 : page_status) << c.what;
    if (c.status == 403) {
      // Nor may such a request reach the test routes.
      auto close = client.Post("/__test/close", c.headers, "", "application/json");
      ASSERT_TRUE(close) << c.what;
      EXPECT_EQ(close->status, 403) << c.what;
      auto events = client.Get("/__test/events", c.headers);
      ASSERT_TRUE(events) << c.what;
      EXPECT_EQ(events->status, 403) << c.what;
    }
  }
}

TEST(ServeBridge, ServesEveryEmbeddedFileAndPutsTheBridgeOnlyIntoThePage) {
  ServeProcess serve;
  ASSERT_NE(serve.port(), 0);
  auto client = serve.client();
  for (const auto& file : embedded_files()) {
    auto res = client.Get(std::string(file.path));
    ASSERT_TRUE(res) << file.path;
    EXPECT_EQ(res->status, 200) << file.path;
    EXPECT_EQ(res->get_header_value("Content-Type"), file.mime_type) << file.path;
    EXPECT_EQ(res->get_header_value("Content-Security-Policy"),
              "script-src 'self'; object-src 'none'; base-uri 'none'");
    const std::string bytes(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
    if (file.path == "/index.html") {
      EXPECT_EQ(res->body, insert_bridge_script(bytes));
    } else {
      EXPECT_EQ(res->body, bytes) << file.path;
    }
  }
  auto shim = client.Get("/__bridge.js");
  ASSERT_TRUE(shim);
  EXPECT_EQ(shim->body, bridge_script());
  EXPECT_EQ(shim->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
  auto missing = client.Get("/no/such/file.js");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  if (const auto* index = find_embedded_file("/index.html")) {
    auto root = client.Get("/");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->body,
              insert_bridge_script(std::string(reinterpret_cast<const char*>(index->bytes.data()),
                                               index->bytes.size())));
  }
}

TEST(ServeBridge, InsertsTheBridgeBeforeTheFirstPageScript) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<head></head><body><script src=\"a.js\"></script><script src=\"b.js\"></script></body>",
       "<head></head><body><script src=\"/__bridge.js\"></script><script src=\"a.js\"></script>"
       "<script src=\"b.js\"></script></body>"},
      {"<body><p>x</p></body>", "<body><p>x</p><script src=\"/__bridge.js\"></script></body>"},
      {"text", "text<script src=\"/__bridge.js\"></script>"},
  };
  for (const auto& [page, expected] : cases) EXPECT_EQ(insert_bridge_script(page), expected);
}

TEST(ServeBridge, AnswersScriptedDialogsAndLogsWhatWasAsked) {
  const auto file = own_temp_path("serve_dialogs.json");
  std::ofstream(file) << R"([{"expect":"folder","path":"/preloaded"}])";
  ServeProcess serve({"BREVANE_TEST_DIALOGS=" + file.string()});
  ASSERT_NE(serve.port(), 0);
  auto client = serve.client();
  const Json pick = {{"cmd", "select_settings_path"},
                     {"args", {{"kind", "folder"}, {"currentPath", ""}}}};
  EXPECT_EQ(serve.invoke(pick), Json::parse(R"({"ok":true,"value":"/preloaded"})"));

  auto pushed = client.Post("/__test/dialogs",
                            R"([{"expect":"folder","cancel":true},{"expect":"save","path":"/x"},)"
                            R"({"expect":"folder","error":"no display"}])",
                            "application/json");
  ASSERT_TRUE(pushed);
  EXPECT_EQ(pushed->status, 200);
  EXPECT_EQ(serve.invoke(pick), Json::parse(R"({"ok":true,"value":null})"));
  EXPECT_EQ(serve.invoke(pick)["error"],
            "Unable to open folder picker: the scripted dialog answer expects a save dialog, not a "
            "folder dialog");
  EXPECT_EQ(serve.invoke(pick)["error"], "Unable to open folder picker: no display");
  EXPECT_EQ(serve.invoke(pick)["error"],
            "Unable to open folder picker: no scripted dialog answer is queued");
  auto refused =
      client.Post("/__test/dialogs", R"({"expect":"window","path":"/x"})", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);

  EXPECT_EQ(
      serve.invoke({{"cmd", "open_external_url"}, {"args", {{"url", "https://filebase.com/"}}}}),
      Json::parse(R"({"ok":true,"value":null})"));
  auto events = client.Get("/__test/events");
  ASSERT_TRUE(events);
  const Json log = Json::parse(events->body);
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[0], Json::parse(R"({"event":"dialog","kind":"folder","filter":null,"folder":null,)"
                                R"("force_folder":false,"default_name":null})"));
  EXPECT_EQ(log[5], Json::parse(R"({"event":"open_url","url":"https://filebase.com/"})"));
  std::filesystem::remove(file);
}

TEST(ServeBridge, CloseRunsTheCloseListenerAndExitsZero) {
  ServeProcess serve;
  ASSERT_NE(serve.port(), 0);
  auto closed = serve.client().Post("/__test/close", "", "application/json");
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->status, 200);
  EXPECT_EQ(Json::parse(closed->body),
            Json::parse(R"({"ok":true,"events":[{"event":"clipboard_clear"}]})"));
  EXPECT_EQ(serve.wait_exit(), 0);
}

TEST(ServeBridge, SigtermEndsTheBridgeWithStatusZero) {
  ServeProcess serve;
  ASSERT_NE(serve.port(), 0);
  ASSERT_EQ(kill(serve.pid(), SIGTERM), 0);
  EXPECT_EQ(serve.wait_exit(), 0);
}

TEST(ServeBridge, RefusesABodyOverTheCap) {
  ServeProcess serve;
  ASSERT_NE(serve.port(), 0);
  const std::string body =
      R"({"cmd":"get_app_status","pad":")" + std::string(64u << 20, 'a') + "\"}";
  // The server reads the refused body to its end before answering; on a loaded machine that
  // takes longer than the client's default five seconds.
  auto client = serve.client();
  client.set_read_timeout(60, 0);
  client.set_write_timeout(60, 0);
  auto res = client.Post("/__invoke", body, "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
}

// A home whose testnet folder holds the first fixture wallet.
struct HomeWithAWallet {
  explicit HomeWithAWallet(const std::string& name)
      : home(own_temp_path(name)),
        wallets(brevane::testing::load_fixture_wallets(brevane::testing::kFixtureWalletsDir)) {
    std::filesystem::remove_all(home);
    const auto folder = home / "gui-wallets" / "testnet";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(brevane::testing::kFixtureWalletsDir + "/" + wallets.at(0).file,
                               folder / wallets[0].file);
    path = (folder / wallets[0].file).string();
  }
  ~HomeWithAWallet() { std::filesystem::remove_all(home); }
  Json load_args() const { return {{"walletPath", path}, {"walletKey", wallets[0].wallet_key}}; }
  // The environment of a bridge over this home, with an existing settings file (the first run
  // would ask public-IP services).
  std::vector<std::string> serve_env() const {
    const auto settings = home / "settings.ini";
    std::ofstream(settings) << "[GUI]\n";
    return {"HOME=" + home.string(), "SETTINGS_PATH=" + settings.string()};
  }

  std::filesystem::path home;
  std::vector<brevane::testing::FixtureWallet> wallets;
  std::string path;
};

TEST(ServeBridge, CloseEndsAtOnceWhileACommandWaitsOnASilentNode) {
  HomeWithAWallet home("serve_close_home");
  ServeProcess serve(home.serve_env());
  ASSERT_NE(serve.port(), 0);
  ASSERT_EQ(serve.invoke({{"cmd", "load_wallet"}, {"args", home.load_args()}})["ok"], true);
  testing::TestNode node(testing::NodeScript{.handshake = testing::HandshakeScript::kSilent});
  Json pending;
  std::thread waiting([&] {
    pending = serve.invoke(
        {{"cmd", "current_block_height"}, {"args", {{"broadcastNode", node.address_text()}}}});
  });
  while (node.connection_count() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  const auto start = std::chrono::steady_clock::now();
  auto closed = serve.client().Post("/__test/close", "", "application/json");
  ASSERT_TRUE(closed);
  EXPECT_EQ(serve.wait_exit(), 0);
  // The node would hold the handshake for 30 seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  waiting.join();
  EXPECT_EQ(pending, Json({{"ok", false}, {"error", kRpcCancelled}}));
}

// The page's calls are handed over on a channel and answered on its one answer stream as soon
// as each is ready: a call that waits on a node holds back no other, and the stream ends when
// the bridge closes.
TEST(ServeBridge, HandsCallsOverAndAnswersThemOnOneStream) {
  HomeWithAWallet home("serve_stream_home");
  ServeProcess serve(home.serve_env());
  ASSERT_NE(serve.port(), 0);
  ASSERT_EQ(serve.invoke({{"cmd", "load_wallet"}, {"args", home.load_args()}})["ok"], true);
  const std::string channel = "0123456789abcdef0123456789abcdef";

  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<Json> answers;
  std::string partial;
  bool ended = false;
  std::thread reader([&] {
    auto client = serve.client();
    client.Get("/__answers?channel=" + channel, [&](const char* data, std::size_t size) {
      std::lock_guard lock(mutex);
      partial.append(data, size);
      for (auto end = partial.find('\x1e'); end != std::string::npos; end = partial.find('\x1e')) {
        answers.push_back(Json::parse(partial.substr(0, end)));
        partial.erase(0, end + 1);
      }
      arrived.notify_all();
      return true;
    });
    std::lock_guard lock(mutex);
    ended = true;
    arrived.notify_all();
  });
  const auto hand_over = [&](Json request) {
    auto res = serve.client().Post("/__invoke", request.dump(), "application/json");
    return res ? std::pair(res->status, res->body) : std::pair(0, std::string());
  };

  testing::TestNode node(testing::NodeScript{.handshake = testing::HandshakeScript::kSilent});
  EXPECT_EQ(hand_over({{"cmd", "current_block_height"},
                       {"args", {{"broadcastNode", node.address_text()}}},
                       {"channel", channel},
                       {"id", 1}}),
            std::pair(200, std::string(R"({"queued":true})")));
  while (node.connection_count() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(hand_over({{"cmd", "get_app_status"}, {"channel", channel}, {"id", 2}}).first, 200);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(20), [&] { return !answers.empty(); }));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]["id"], 2);
    EXPECT_EQ(answers[0]["ok"], true);
    EXPECT_TRUE(answers[0]["value"].is_object());
  }

  // A channel that is not 32 lowercase hex digits, or a call without a whole-number id.
  for (const Json& bad : {Json{{"cmd", "get_app_status"}, {"channel", "ABC"}, {"id", 3}},
                          Json{{"cmd", "get_app_status"}, {"channel", channel}},
                          Json{{"cmd", "get_app_status"}, {"channel", channel}, {"id", -1}}}) {
    EXPECT_EQ(hand_over(bad).first, 400) << bad.dump();
  }
  auto stream = serve.client().Get("/__answers?channel=short");
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->status, 400);

  ASSERT_TRUE(serve.client().Post("/__test/close", "", "application/json"));
  EXPECT_EQ(serve.wait_exit(), 0);
  reader.join();
  EXPECT_TRUE(ended);
}

// One answer stream of a page, read on a thread of its own: its status and the answers that
// came, until stop(). A paused reader takes nothing from the stream until resume().
class AnswerStreamReader {
 public:
  AnswerStreamReader(const ServeProcess& serve, const std::string& channel, bool paused = false)
      : client_(serve.client()), paused_(paused) {
    client_.set_read_timeout(120, 0);
    thread_ = std::thread([this, channel] {
      client_.Get(
          "/__answers?channel=" + channel,
          [this](const httplib::Response& res) {
            std::lock_guard lock(mutex_);
            status_ = res.status;
            changed_.notify_all();
            return true;
          },
          [this](const char* data, std::size_t size) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !paused_ || stopping_; });
            // Only the bytes just come are searched for an answer's end: an answer of
            // megabytes comes in thousands of pieces, and searching it whole for each would
            // cost the reader minutes under the sanitizers.
            const std::size_t searched = partial_.size();
            partial_.append(data, size);
            for (auto end = partial_.find('\x1e', searched); end != std::string::npos;
                 end = partial_.find('\x1e')) {
              answers_.push_back(partial_.substr(0, end));
              partial_.erase(0, end + 1);
            }
            changed_.notify_all();
            return !stopping_;
          });
      std::lock_guard lock(mutex_);
      ended_ = true;
      changed_.notify_all();
    });
  }
  ~AnswerStreamReader() { stop(); }

  void resume() {
    std::lock_guard lock(mutex_);
    paused_ = false;
    changed_.notify_all();
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      changed_.notify_all();
    }
    client_.stop();
    if (thread_.joinable()) thread_.join();
  }

  // The status, once the bridge has answered the stream's request (0 when it did not).
  int status() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(60), [&] { return status_ != 0 || ended_; });
    return status_;
  }

  // The answers once `count` have come (fewer when they do not come in time). They are parsed
  // only then: parsing answers of megabytes as they come would slow the reading itself.
  std::vector<Json> answers(std::size_t count) {
    std::vector<std::string> texts;
    {
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, std::chrono::seconds(60),
                        [&] { return answers_.size() >= count || ended_; });
      texts = answers_;
    }
    std::vector<Json> parsed;
    for (const auto& text : texts) parsed.push_back(Json::parse(text));
    return parsed;
  }

 private:
  httplib::Client client_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int status_ = 0;
  bool ended_ = false;
  bool paused_;
  bool stopping_ = false;
  std::string partial_;
  std::vector<std::string> answers_;
};

std::string channel_name(int n) {
  char name[33];
  std::snprintf(name, sizeof name, "%032x", n);
  return name;
}

std::pair<int, std::string> hand_over(httplib::Client& client, const std::string& channel,
                                      std::uint64_t id,
                                      Json request = {{"cmd", "get_app_status"}}) {
  request["channel"] = channel;
  request["id"] = id;
  auto res = client.Post("/__invoke", request.dump(), "application/json");
  return res ? std::pair(res->status, res->body) : std::pair(0, std::string());
}

std::vector<std::uint64_t> ids_of(const std::vector<Json>& answers) {
  std::vector<std::uint64_t> ids;
  for (const auto& a : answers) ids.push_back(a["id"].get<std::uint64_t>());
  std::ranges::sort(ids);
  return ids;
}

std::vector<std::uint64_t> one_to(std::uint64_t n) {
  std::vector<std::uint64_t> ids(n);
  for (std::uint64_t i = 0; i < n; ++i) ids[i] = i + 1;
  return ids;
}

// A connection that sends a request's first lines and then one more header line a second, for
// as long as the bridge keeps it open, without ever ending the headers.
struct DrippingConnections {
  DrippingConnections(int port, int count) {
    for (int i = 0; i < count; ++i) {
      const int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<std::uint16_t>(port));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ADD_FAILURE() << "connect: " << std::strerror(errno);
        if (fd >= 0) close(fd);
        continue;
      }
      const std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
      send(fd, head.data(), head.size(), MSG_NOSIGNAL);
      fds.push_back(fd);
    }
    open = fds.size();
    dripper = std::thread([this] {
      std::vector<bool> closed(fds.size(), false);
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
      while (open > 0 && !stopping && std::chrono::steady_clock::now() < until) {
        for (std::size_t i = 0; i < fds.size(); ++i) {
          if (closed[i]) continue;
          char byte;
          const ssize_t got = recv(fds[i], &byte, 1, MSG_DONTWAIT);
          const bool gone = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) ||
                            send(fds[i], "X-Drip: 1\r\n", 11, MSG_NOSIGNAL) < 0;
          if (gone) {
            closed[i] = true;
            --open;
          }
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
      }
    });
  }
  ~DrippingConnections() {
    stopping = true;
    dripper.join();
    for (const int fd : fds) close(fd);
  }

  std::vector<int> fds;
  std::atomic<std::size_t> open{0};
  std::atomic<bool> stopping{false};
  std::thread dripper;
};

// What a page may leave the bridge holding for it: answers queued on a channel whose stream is
// not open yet, channels that wait for their stream, a second stream on a channel, answers the
// stream has not taken yet, and connections that never finish their headers.
TEST(ServeBridge, TheAnswerStreamKeepsToItsBounds) {
  constexpr std::uint64_t kCallsPerChannel = 1024;
  constexpr int kChannelsWithoutStream = 16;
  const std::string busy = "Too many calls wait for their answers on this channel.";
  const HomeWithAWallet home("serve_bounds_home");
  const struct {
    const char* name;
    std::function<void(ServeProcess&)> run;
  } cases[] = {
      {"calls queued on a channel whose stream is not open",
       [&](ServeProcess& serve) {
         auto client = serve.client();
         const std::string channel = channel_name(1);
         for (std::uint64_t id = 1; id <= kCallsPerChannel; ++id) {
           ASSERT_EQ(hand_over(client, channel, id).first, 200) << id;
         }
         EXPECT_EQ(hand_over(client, channel, kCallsPerChannel + 1),
                   std::pair(429, R"({"ok":false,"error":")" + busy + "\"}"));
         AnswerStreamReader stream(serve, channel);
         EXPECT_EQ(ids_of(stream.answers(kCallsPerChannel)), one_to(kCallsPerChannel));
         // Answers taken make room again.
         EXPECT_EQ(hand_over(client, channel, kCallsPerChannel + 2).first, 200);
         EXPECT_EQ(stream.answers(kCallsPerChannel + 1).back()["id"], kCallsPerChannel + 2);
       }},
      {"channels that wait for their stream",
       [&](ServeProcess& serve) {
         auto client = serve.client();
         for (int n = 1; n <= kChannelsWithoutStream; ++n) {
           ASSERT_EQ(hand_over(client, channel_name(n), 1).first, 200) << n;
         }
         const std::string one_more = channel_name(kChannelsWithoutStream + 1);
         EXPECT_EQ(hand_over(client, one_more, 1),
                   std::pair(429, std::string(R"({"ok":false,"error":"Too many answer )"
                                              R"(channels wait for their stream."})")));
         AnswerStreamReader stream(serve, channel_name(1));
         EXPECT_EQ(ids_of(stream.answers(1)), one_to(1));
         EXPECT_EQ(hand_over(client, one_more, 1).first, 200);
       }},
      {"a second stream on a channel",
       [&](ServeProcess& serve) {
         auto client = serve.client();
         const std::string channel = channel_name(2);
         AnswerStreamReader first(serve, channel);
         ASSERT_EQ(first.status(), 200);
         {
           AnswerStreamReader second(serve, channel);
           EXPECT_EQ(second.status(), 409);
         }
         for (std::uint64_t id = 1; id <= 3; ++id) {
           ASSERT_EQ(hand_over(client, channel, id).first, 200);
         }
         EXPECT_EQ(ids_of(first.answers(3)), one_to(3));
       }},
      {"answers the stream has not taken, beyond their bytes' bound",
       [&](ServeProcess& serve) {
         ASSERT_EQ(serve.invoke({{"cmd", "load_wallet"}, {"args", home.load_args()}})["ok"], true);
         const std::string text(6u << 20, 'a');
         const Json book = {{"entries", {{"x", text}}}};
         ASSERT_EQ(serve.invoke({{"cmd", "write_address_book"},
                                 {"args", {{"addressBookJson", book.dump()}}}})["ok"],
                   true);
         auto client = serve.client();
         const std::string channel = channel_name(3);
         constexpr std::uint64_t kReads = 20;  // 120 MiB of answers
         // The stream takes an answer or two into its socket, and the rest wait.
         AnswerStreamReader stream(serve, channel, true);
         ASSERT_EQ(stream.status(), 200);
         for (std::uint64_t id = 1; id <= kReads; ++id) {
           ASSERT_EQ(hand_over(client, channel, id, {{"cmd", "read_address_book"}}).first, 200);
         }
         // One more read of the book, which waits for the store's lock behind the others.
         ASSERT_EQ(serve.invoke({{"cmd", "read_address_book"}})["ok"], true);
         // A page busy for a while leaves its stream untaken for longer than a socket's usual
         // write limit of a few seconds: its answers still come.
         std::this_thread::sleep_for(std::chrono::seconds(7));
         stream.resume();
         const auto answers = stream.answers(kReads);
         EXPECT_EQ(ids_of(answers), one_to(kReads));
         std::size_t whole = 0;
         for (const auto& a : answers) {
           if (a["ok"] == true) {
             EXPECT_EQ(Json::parse(a["value"].get<std::string>()), book);
             ++whole;
           } else {
             EXPECT_EQ(a["error"],
                       "The answer was dropped: the page left more than 64 MiB of answers "
                       "unread.");
           }
         }
         EXPECT_GE(whole, 10u);
         EXPECT_LT(whole, kReads);
       }},
      {"connections that drip their headers without the token",
       [&](ServeProcess& serve) {
         DrippingConnections drips(serve.port(), 70);
         auto client = serve.client();
         client.set_connection_timeout(20, 0);
         client.set_read_timeout(20, 0);
         auto res = client.Post("/__invoke", R"({"cmd":"get_app_status"})", "application/json");
         ASSERT_TRUE(res);
         EXPECT_EQ(res->status, 200);
         // Every one of them is closed once its headers' time is up.
         const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         while (drips.open > 0 && std::chrono::steady_clock::now() < until) {
           std::this_thread::sleep_for(std::chrono::milliseconds(100));
         }
         EXPECT_EQ(drips.open.load(), 0u);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServeProcess serve(home.serve_env());
    ASSERT_NE(serve.port(), 0);
    c.run(serve);
    EXPECT_EQ(serve.invoke({{"cmd", "get_app_status"}})["ok"], true);
  }
}

// A loopback connection to `port`; -1 when it failed. With `wait` false the connect is only
// started (the socket does not block).
int connect_to(int port, bool wait = true) {
  const int fd = socket(AF_INET, SOCK_STREAM | (wait ? 0 : SOCK_NONBLOCK), 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0) return -1;
  const int done = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  if (done == 0 || (!wait && errno == EINPROGRESS)) return fd;
  close(fd);
  return -1;
}

// Reads one answer of `fd` whose body is JSON (a Content-Length one); empty when the
// connection ended or nothing came within 30 s.
std::string read_answer(int fd) {
  std::string got;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    const auto head_end = got.find("\r\n\r\n");
    if (head_end != std::string::npos) {
      std::smatch m;
      static const std::regex kLength(R"(Content-Length: (\d+))", std::regex::icase);
      const std::string head = got.substr(0, head_end);
      if (std::regex_search(head, m, kLength) && got.size() >= head_end + 4 + std::stoul(m[1])) {
        return got;
      }
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    char buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return {};
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return {};
}

// A browser on a busy machine may open a connection and send its request a while later, send a
// request in two writes with a pause between, or come back to a connection after a pause: each
// is answered while its request head comes whole within the head's time.
TEST(ServeBridge, AnswersARequestThatComesLateOrInParts) {
  const ServeProcess serve;
  ASSERT_NE(serve.port(), 0);
  const std::string request =
      "GET /__test/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(serve.port()) +
      "\r\nX-Brevane-Token: " + serve.token() + "\r\n\r\n";
  const std::string first = request.substr(0, request.find("X-Brevane"));
  const struct {
    const char* name;
    int pause_before;  // seconds before the request's first part
    int pause_within;  // seconds between its two parts
  } cases[] = {
      {"the first request of a connection, 6 s after it opened", 6, 0},
      {"a request in two parts 6 s apart", 1, 6},
      {"the next request, 6 s after the last answer", 6, 0},
  };
  const int fd = connect_to(serve.port());
  ASSERT_GE(fd, 0) << std::strerror(errno);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::this_thread::sleep_for(std::chrono::seconds(c.pause_before));
    ASSERT_GT(send(fd, first.data(), first.size(), MSG_NOSIGNAL), 0);
    std::this_thread::sleep_for(std::chrono::seconds(c.pause_within));
    const std::string rest = request.substr(first.size());
    ASSERT_GT(send(fd, rest.data(), rest.size(), MSG_NOSIGNAL), 0);
    const std::string answer = read_answer(fd);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
  }
  close(fd);
}

// A page opens six connections at once as it loads its scripts: while the bridge is not
// scheduled (here stopped), the system completes many more of them for it to take after.
TEST(ServeBridge, ConnectionsMadeWhileTheBridgeIsHeldAreTakenAfter) {
  constexpr int kConnections = 24;
  ServeProcess serve;
  ASSERT_NE(serve.port(), 0);
  ASSERT_EQ(kill(serve.pid(), SIGSTOP), 0);
  std::vector<int> fds;
  for (int i = 0; i < kConnections; ++i) fds.push_back(connect_to(serve.port(), false));
  // Made (their handshakes done) within a moment, though nothing of the bridge has run.
  std::vector<pollfd> polls;
  for (const int fd : fds) polls.push_back({fd, POLLOUT, 0});
  int made = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
  while (made < kConnections && std::chrono::steady_clock::now() < until) {
    poll(polls.data(), polls.size(), 50);
    made = static_cast<int>(std::ranges::count_if(
        polls, [](const pollfd& p) { return p.fd >= 0 && (p.revents & POLLOUT) != 0; }));
  }
  ASSERT_EQ(kill(serve.pid(), SIGCONT), 0);
  EXPECT_EQ(made, kConnections);
  for (const int fd : fds) {
    if (fd >= 0) close(fd);
  }
  EXPECT_EQ(serve.invoke({{"cmd", "get_app_status"}})["ok"], true);
}

// A channel whose stream never comes counts as abandoned once it has waited a minute for it:
// with as many channels waiting as may, a new one is refused until then and taken after, and
// what the abandoned ones held goes with them (a stream on one's name starts a new channel).
TEST(ServeBridge, AChannelWhoseStreamNeverComesIsGivenUpAfterAMinute) {
  constexpr int kChannelsWithoutStream = 16;
  constexpr auto kStreamWait = std::chrono::seconds(60);
  ServeProcess serve;
  ASSERT_NE(serve.port(), 0);
  auto client = serve.client();
  const auto made = std::chrono::steady_clock::now();
  for (int n = 1; n <= kChannelsWithoutStream; ++n) {
    ASSERT_EQ(hand_over(client, channel_name(n), 1).first, 200) << n;
  }
  const std::string one_more = channel_name(kChannelsWithoutStream + 1);
  std::pair<int, std::string> answer = hand_over(client, one_more, 1);
  EXPECT_EQ(answer.first, 429) << answer.second;
  const auto until = made + 2 * kStreamWait;
  while (answer.first == 429 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    answer = hand_over(client, one_more, 1);
  }
  const auto taken = std::chrono::steady_clock::now();
  ASSERT_EQ(answer.first, 200) << "still refused two minutes on: " << answer.second;
  EXPECT_GE(taken - made, kStreamWait);

  AnswerStreamReader stream(serve, channel_name(1));
  ASSERT_EQ(stream.status(), 200);
  ASSERT_EQ(hand_over(client, channel_name(1), 2).first, 200);
  EXPECT_EQ(ids_of(stream.answers(1)), std::vector<std::uint64_t>{2});
}

TEST(ServeBridge, ListsLoadsAndPicksWalletsOfItsHome) {
  HomeWithAWallet fixture("serve_home");
  const auto& wallets = fixture.wallets;
  const std::string& path = fixture.path;
  ServeProcess serve({"HOME=" + fixture.home.string()});
  ASSERT_NE(serve.port(), 0);

  const Json row = {{"wallet_name", wallets[0].file}, {"wallet_path", path}};
  EXPECT_EQ(serve.invoke({{"cmd", "list_wallets"}, {"args", {{"network", "testnet"}}}}),
            Json({{"ok", true}, {"value", Json::array({row})}}));
  auto pushed = serve.client().Post(
      "/__test/dialogs", Json({{"expect", "open"}, {"path", path}}).dump(), "application/json");
  ASSERT_TRUE(pushed);
  EXPECT_EQ(serve.invoke({{"cmd", "select_wallet_file"}, {"args", {{"network", "testnet"}}}}),
            Json({{"ok", true}, {"value", row}}));

  EXPECT_EQ(serve.invoke({{"cmd", "active_wallet"}}), Json::parse(R"({"ok":true,"value":null})"));
  const Json loaded = serve.invoke({{"cmd", "load_wallet"}, {"args", fixture.load_args()}});
  ASSERT_EQ(loaded["ok"], true) << loaded.dump();
  EXPECT_EQ(loaded["value"]["short_address"], wallets[0].short_address);
  EXPECT_EQ(serve.invoke({{"cmd", "active_wallet"}}), loaded);
}

// Files and payloads nested far deeper than any reader allows: each reader answers its own text
// and the bridge lives on.
TEST(ServeBridge, DeeplyNestedInputIsRefusedByEveryReader) {
  namespace fs = std::filesystem;
  const std::string deep = std::string(50000, '[') + std::string(50000, ']');
  const fs::path home = own_temp_path("serve_deep_home");
  fs::remove_all(home);
  const fs::path wallets = home / "gui-wallets" / "testnet";
  const fs::path saved = home / "unbroadcast";
  fs::create_directories(wallets);
  fs::create_directories(saved);
  const auto fixtures =
      brevane::testing::load_fixture_wallets(brevane::testing::kFixtureWalletsDir);
  ASSERT_FALSE(fixtures.empty());
  const auto& fixture = fixtures[0];
  fs::copy_file(brevane::testing::kFixtureWalletsDir + "/" + fixture.file, wallets / fixture.file);
  const auto write = [](const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
  };
  write(wallets / "deep.wallet", R"({"short_address":"a","x":)" + deep + "}");
  write(wallets / "address_book.json", R"({"entries":)" + deep + "}");
  write(saved / "good.json", "[]");
  write(saved / "deep.json", deep);
  write(home / "incoming.json", deep);
  write(home / "settings.ini",
        "[Paths]\nWALLET_PATH = \nUNBROADCAST_TRANSACTIONS = \"" + saved.string() + "\"\n[GUI]\n");
  ServeProcess serve(
      {"HOME=" + home.string(), "SETTINGS_PATH=" + (home / "settings.ini").string()});
  ASSERT_NE(serve.port(), 0);
  const Json loaded = serve.invoke(
      {{"cmd", "load_wallet"},
       {"args",
        {{"walletPath", (wallets / fixture.file).string()}, {"walletKey", fixture.wallet_key}}}});
  ASSERT_EQ(loaded["ok"], true) << loaded.dump();
  auto pushed = serve.client().Post(
      "/__test/dialogs",
      Json({{"expect", "open"}, {"path", (home / "incoming.json").string()}}).dump(),
      "application/json");
  ASSERT_TRUE(pushed);

  const std::string too_deep = "nested deeper than 128 levels";
  const struct {
    Json request;
    Json answer;
  } cases[] = {
      {{{"cmd", "list_unbroadcast_transactions"}}, nullptr},  // checked below
      {{{"cmd", "load_unbroadcast_transaction"}, {"args", {{"fileName", "deep.json"}}}},
       {{"ok", false}, {"error", "deep.json is not a saved transaction file: " + too_deep}}},
      {{{"cmd", "import_unbroadcast_transaction"}, {"args", {{"broadcastNode", ""}}}},
       {{"ok", false}, {"error", "incoming.json is not a saved transaction file: " + too_deep}}},
      {{{"cmd", "read_address_book"}},
       {{"ok", false}, {"error", "Unable to read address book: " + too_deep}}},
      {{{"cmd", "write_address_book"}, {"args", {{"addressBookJson", deep}}}},
       {{"ok", false}, {"error", "Address book must be valid JSON: " + too_deep}}},
      // Stored one level down in the cache record, so one level less is allowed.
      {{{"cmd", "write_nft_cache"},
        {"args",
         {{"nftName", "ART"},
          {"series", 1},
          {"detailJson", "{}"},
          {"metadataJson", std::string(128, '[') + std::string(128, ']')},
          {"imageUrl", ""}}}},
       {{"ok", false},
        {"error", "NFT metadata cache must be valid JSON: nested deeper than 127 levels"}}},
      // Last: a failed load may leave no wallet active.
      {{{"cmd", "load_wallet"},
        {"args", {{"walletPath", (wallets / "deep.wallet").string()}, {"walletKey", "k"}}}},
       {{"ok", false},
        {"error",
         "Wallet loading failed: deep.wallet is not a wallet file: it is JSON, but not a "
         "wallet's (recursion limit exceeded at line 1 column 152)"}}},
  };
  for (const auto& c : cases) {
    const Json answer = serve.invoke(c.request);
    if (c.answer.is_null()) {
      ASSERT_EQ(answer["ok"], true) << answer.dump();
      // The deep file is listed as unreadable, with the reason, beside the good one.
      ASSERT_EQ(answer["value"].size(), 2u) << answer.dump();
      EXPECT_EQ(answer["value"][0]["file_name"], "deep.json");
      EXPECT_EQ(answer["value"][0]["status"], "unreadable");
      EXPECT_EQ(answer["value"][0]["status_message"],
                "deep.json is not a saved transaction file: " + too_deep);
      EXPECT_EQ(answer["value"][1]["file_name"], "good.json");
    } else {
      EXPECT_EQ(answer, c.answer) << c.request.dump();
    }
  }
  // A payload nested that deep is refused as a whole.
  auto res = serve.client().Post("/__invoke", R"({"cmd":"get_app_status","args":)" + deep + "}",
                                 "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  EXPECT_EQ(serve.invoke({{"cmd", "get_app_status"}})["ok"], true);
  EXPECT_TRUE(fs::exists(saved / "deep.json"));
  fs::remove_all(home);
}

}  // namespace
}  // namespace brevane::app
