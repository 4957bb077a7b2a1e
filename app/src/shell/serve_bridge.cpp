#include "shell/serve_bridge.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <pthread.h>
#include <signal.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

#include "command_contract/dispatcher.h"
#include "command_contract/task_pool.h"
#include "common/hex.h"
#include "common/json_text.h"
#include "common/random.h"
#include "common/secret.h"
#include "main/app_main.h"
#include "main/embedded_files.h"
#include "main/headless_platform.h"

namespace brevane::app {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t kBodyCap = 64u << 20;
constexpr std::string_view kTokenHeader = "X-Brevane-Token";

constexpr std::string_view kBridgeScript = R"JS((function () {
  "use strict";
  var match = /(?:^#|&)token=([0-9a-f]{64})(?:&|$)/.exec(window.location.hash);
  var token = match ? match[1] : "";
  // Calls not yet answered, so that a test can wait for the page to settle.
  var pending = 0;
  var waiting = [];
  function answered() {
    pending -= 1;
    if (pending === 0) waiting.splice(0).forEach(function (resolve) { resolve(); });
  }
  function invoke(name, args) {
    pending += 1;
    var call = fetch("/__invoke", {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Brevane-Token": token },
      body: JSON.stringify({ cmd: name, args: args === undefined ? null : args }),
    }).then(
      function (response) {
        if (!response.ok) {
          return response.text().then(function (text) {
            throw String(text || "Bridge request failed with status " + response.status);
          });
        }
        return response.json().then(function (reply) {
          if (reply.ok) return reply.value;
          throw String(reply.error);
        });
      },
      function (error) {
        throw String(error && error.message ? error.message : error);
      }
    );
    call.then(answered, answered);
    return call;
  }
  globalThis.invoke = invoke;
  globalThis.invokeTracker = {
    get pending() { return pending; },
    // Resolves once no call is pending.
    idle: function () {
      if (pending === 0) return Promise.resolve();
      return new Promise(function (resolve) { waiting.push(resolve); });
    },
  };
})();
)JS";

std::string json_text(std::string_view text) {
  std::string out;
  core::append_json_string(out, text);
  return out;
}

void reply_json(httplib::Response& res, int status, std::string body) {
  res.status = status;
  res.set_content(std::move(body), "application/json");
}

std::string error_body(std::string_view error) {
  return "{\"ok\":false,\"error\":" + json_text(error) + "}";
}

// Runs `work` on the window thread and waits for it.
template <class F>
auto on_window_thread(Platform& platform, F work) -> decltype(work()) {
  using R = decltype(work());
  auto promise = std::make_shared<std::promise<R>>();
  auto future = promise->get_future();
  platform.run_on_window_thread([promise, work = std::move(work)]() mutable {
    if constexpr (std::is_void_v<R>) {
      work();
      promise->set_value();
    } else {
      promise->set_value(work());
    }
  });
  return future.get();
}

bool same_secret(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

class Bridge {
 public:
  Bridge(std::string token)
      : token_(std::move(token)), dispatcher_(state_, platform_, registry_, pool_) {
    register_all_commands(registry_);
  }

  HeadlessPlatform& platform() { return platform_; }

  void set_port(int port) {
    const std::string suffix = ":" + std::to_string(port);
    hosts_ = {"127.0.0.1" + suffix, "localhost" + suffix};
    origins_ = {"http://127.0.0.1" + suffix, "http://localhost" + suffix};
  }

  // The token in its header, one of our own Hosts, and no Origin or one of ours.
  bool authorised(const httplib::Request& req) const {
    if (!req.has_header(std::string(kTokenHeader).c_str())) return false;
    if (!same_secret(req.get_header_value(std::string(kTokenHeader).c_str()), token_)) return false;
    const std::string host = req.get_header_value("Host");
    if (host != hosts_[0] && host != hosts_[1]) return false;
    if (req.has_header("Origin")) {
      const std::string origin = req.get_header_value("Origin");
      if (origin != origins_[0] && origin != origins_[1]) return false;
    }
    return true;
  }

  void invoke(const httplib::Request& req, httplib::Response& res) {
    // Read as the window reads its messages: a key given twice is refused, not overwritten.
    auto request = core::parse_json_refusing_duplicates(req.body);
    // The body may carry a wallet key or a private key: no copy of it outlives the parse (the
    // request belongs to this call; only the handler's view of it is const).
    core::wipe(const_cast<std::string&>(req.body));
    if (!request || !request->is_object() || !request->contains("cmd") ||
        !(*request)["cmd"].is_string()) {
      reply_json(res, 400,
                 error_body("The request must be a JSON object with a text \"cmd\" and no key "
                            "given twice."));
      return;
    }
    auto call = std::make_shared<CommandCall>();
    call->name = (*request)["cmd"].get<std::string>();
    if (auto args = request->find("args"); args != request->end()) {
      call->payload = Payload{std::move(*args)};
    }
    auto answer = std::make_shared<std::promise<Answer>>();
    auto future = answer->get_future();
    call->respond = [answer](Answer outcome) { answer->set_value(std::move(outcome)); };
    platform_.run_on_window_thread([this, call] { dispatcher_.dispatch(std::move(*call)); });
    Answer outcome = future.get();
    if (outcome) {
      // Wiped once written (see the logger below): a backup's answer carries keys.
      reply_json(res, 200, core::join_wiping("{\"ok\":true,\"value\":", *outcome, "}"));
    } else {
      reply_json(res, 200, error_body(outcome.error()));
    }
  }

  void close() {
    on_window_thread(platform_,
                     [this] { clear_clipboard_on_close(platform_, WindowEvent::kCloseRequested); });
    stop_node_requests();
  }

  // Commands waiting on a node get their answer at once, so that the server's stop, which waits
  // for every request being served, does not wait out the node's limits.
  void stop_node_requests() { state_.rpc_scheduler.shutdown(); }

 private:
  const std::string token_;
  std::array<std::string, 2> hosts_;
  std::array<std::string, 2> origins_;
  // Declared in this order so that the pool's tasks end before what they use goes.
  HeadlessPlatform platform_;
  WalletState state_;
  CommandRegistry registry_;
  TaskPool pool_;
  Dispatcher dispatcher_;
};

std::expected<std::string, std::string> new_token() {
  std::array<std::uint8_t, 32> bytes{};
  if (!core::os_random_bytes(bytes)) return std::unexpected("the random source failed");
  auto token = core::hex_encode(core::ByteView(bytes.data(), bytes.size()));
  core::wipe(bytes.data(), bytes.size());
  return token;
}

std::expected<std::vector<ScriptedDialog>, std::string> read_dialogs_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("Unable to read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  Json value = Json::parse(text.str(), nullptr, false);
  if (value.is_discarded()) return std::unexpected(path + " is not valid JSON");
  return parse_scripted_dialogs(value);
}

}  // namespace

std::string insert_bridge_script(std::string_view page) {
  std::string out(page);
  auto at = out.find("<script");
  if (at == std::string::npos) at = out.find("</body>");
  if (at == std::string::npos) at = out.size();
  out.insert(at, kBridgeScriptTag);
  return out;
}

std::string_view bridge_script() {
  return kBridgeScript;
}

int run_serve_bridge(const ServeOptions& options) {
  // SIGTERM and SIGINT are taken by one waiting thread; every other thread inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  auto token = new_token();
  if (!token) {
    std::cerr << "Unable to start the bridge: " << token.error() << std::endl;
    return 1;
  }
  auto bridge = std::make_unique<Bridge>(*token);
  if (!options.dialogs_file.empty()) {
    auto dialogs = read_dialogs_file(options.dialogs_file);
    if (!dialogs) {
      std::cerr << "Unable to start the bridge: " << dialogs.error() << std::endl;
      return 1;
    }
    bridge->platform().push_dialogs(std::move(*dialogs));
  }

  httplib::Server server;
  server.new_task_queue = [] { return new httplib::ThreadPool(64); };
  server.set_payload_max_length(kBodyCap);
  // Set on the listening socket, whose accepted sockets inherit it: an answer goes out at once
  // instead of waiting for the browser's delayed acknowledgement of the one before.
  server.set_tcp_nodelay(true);
  // A page makes thousands of calls on a few connections; the library's default closes each
  // after five requests, and a new connection costs more than most answers.
  server.set_keep_alive_max_count(100000);
  std::atomic<bool> close_requested{false};

  server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    // Answered uncompressed: on loopback compressing costs far more than the bytes it saves.
    // The server compresses when the request accepts an encoding, so that header goes (the
    // request belongs to this exchange; only the handler's view of it is const).
    const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
    if (bridge->authorised(req)) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 403;
    res.set_content("Forbidden", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
  // Called once a response has been written; it never records the request or the response, and
  // wipes the answer, which may carry keys (the response belongs to this exchange).
  server.set_logger([&](const httplib::Request&, const httplib::Response& res) {
    core::wipe(const_cast<std::string&>(res.body));
    if (close_requested.load()) server.stop();
  });

  server.Post("/__invoke", [&](const httplib::Request& req, httplib::Response& res) {
    bridge->invoke(req, res);
  });
  server.Post("/__test/close", [&](const httplib::Request&, httplib::Response& res) {
    bridge->close();
    close_requested = true;
    // The last look at the log, since the bridge is gone once this answer is out.
    reply_json(res, 200, "{\"ok\":true,\"events\":" + bridge->platform().events().dump() + "}");
  });
  server.Post("/__test/dialogs", [&](const httplib::Request& req, httplib::Response& res) {
    Json value = Json::parse(req.body, nullptr, false);
    if (value.is_discarded()) {
      reply_json(res, 400, error_body("The request must be JSON."));
      return;
    }
    auto dialogs = parse_scripted_dialogs(value);
    if (!dialogs) {
      reply_json(res, 400, error_body(dialogs.error()));
      return;
    }
    bridge->platform().push_dialogs(std::move(*dialogs));
    reply_json(res, 200, "{\"ok\":true}");
  });
  server.Get("/__test/events", [&](const httplib::Request&, httplib::Response& res) {
    reply_json(res, 200, bridge->platform().events().dump());
  });
  server.Get("/__bridge.js", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(kBridgeScript), "text/javascript; charset=utf-8");
  });
  server.Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
    const std::string path = req.path == "/" ? "/index.html" : req.path;
    const EmbeddedFile* file = find_embedded_file(path);
    if (file == nullptr) {
      res.status = 404;
      res.set_content("Not found", "text/plain");
      return;
    }
    std::string bytes(reinterpret_cast<const char*>(file->bytes.data()), file->bytes.size());
    if (path == "/index.html") bytes = insert_bridge_script(bytes);
    res.set_header("Content-Security-Policy", std::string(kContentSecurityPolicy));
    res.set_header("Cache-Control", "no-store");
    res.set_content(std::move(bytes), std::string(file->mime_type).c_str());
  });

  int port = options.port;
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
    if (port < 0) port = 0;
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    port = 0;
  }
  if (port <= 0) {
    std::cerr << "Unable to start the bridge: cannot listen on 127.0.0.1" << std::endl;
    return 1;
  }
  bridge->set_port(port);
  std::cout << "http://127.0.0.1:" << port << "/#token=" << *token << std::endl;

  // A stop asked for before the server has begun listening would be lost (the server ignores it
  // and then listens for ever), so the waiter waits for it to run before stopping it.
  std::thread signal_waiter([&] {
    int signal = 0;
    sigwait(&stop_signals, &signal);
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    bridge->stop_node_requests();
    server.stop();
  });
  server.listen_after_bind();
  // Commands still running are abandoned with the process, as when the window closes.
  std::cout.flush();
  std::cerr.flush();
  std::_Exit(0);
}

}  // namespace brevane::app
