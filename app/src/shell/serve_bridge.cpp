#include "shell/serve_bridge.h"

#include <dirent.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <expected>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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
#include "shell/headless_platform.h"
#include "shell/page_scripts.h"

namespace brevane::app {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t kBodyCap = 64u << 20;
constexpr std::string_view kTokenHeader = "X-Brevane-Token";

// What a page may leave the bridge holding for it. Calls of one channel whose answers its stream
// has not taken yet; the bytes of those answers (past them an answer is dropped, and the call is
// answered that it was); channels that wait for their stream (a page opens its stream with its
// first call), and how long one may wait before it counts as abandoned.
constexpr std::size_t kMaxCallsPerChannel = 1024;
constexpr std::size_t kMaxQueuedAnswerBytes = std::size_t{64} << 20;
constexpr std::size_t kMaxChannelsWithoutStream = 16;
constexpr auto kStreamWait = std::chrono::seconds(60);
constexpr std::string_view kTooManyCalls = "Too many calls wait for their answers on this channel.";
constexpr std::string_view kTooManyChannels = "Too many answer channels wait for their stream.";
constexpr std::string_view kAnswerDropped =
    "The answer was dropped: the page left more than 64 MiB of answers unread.";

// A connection's request head (its request line and headers) must come whole within this time
// of the connection's start or of its last answer; and no more than kMaxConnectionsWaiting may
// wait for theirs at once, so that connections that never end their headers cannot hold every
// worker of the server.
constexpr auto kRequestHeadDeadline = std::chrono::seconds(10);
constexpr std::size_t kMaxConnectionsWaiting = 32;
constexpr auto kHeadWatchInterval = std::chrono::milliseconds(100);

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

// A command's answer as the page reads it, `{"ok":true,"value":…}` or its error body, with
// `fields` (a stream answer's id) first and `end` after it. The answer's text is wiped: a
// backup's answer carries keys.
std::string answer_body(Answer& outcome, std::string_view fields = "", std::string_view end = "") {
  const std::string open = "{" + std::string(fields);
  if (outcome) {
    return core::join_wiping(open + "\"ok\":true,\"value\":", *outcome, "}" + std::string(end));
  }
  return open + error_body(outcome.error()).substr(1) + std::string(end);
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

// The answers of one page's calls, in the order they are ready, until its answer stream takes
// them. Each is wiped once taken, when it is dropped, or when the page's stream is gone.
class AnswerChannel {
 public:
  AnswerChannel() = default;
  AnswerChannel(const AnswerChannel&) = delete;
  AnswerChannel& operator=(const AnswerChannel&) = delete;
  ~AnswerChannel() {
    for (auto& answer : answers_) core::wipe(answer);
  }

  // Counts a call whose answer is to come here; false when kMaxCallsPerChannel calls wait for
  // the stream to take their answers already.
  bool add_call() {
    std::lock_guard lock(mutex_);
    if (calls_ >= kMaxCallsPerChannel) return false;
    ++calls_;
    return true;
  }

  // Queues a call's answer. Past kMaxQueuedAnswerBytes not yet taken, the answer is wiped and
  // `dropped`, that call's short failure, goes in its place; an answer larger than the bound
  // alone still goes to a stream that has taken everything before it.
  void push(std::string answer, std::string dropped) {
    {
      std::lock_guard lock(mutex_);
      if (bytes_ > 0 && answer.size() > kMaxQueuedAnswerBytes - bytes_) {
        core::wipe(answer);
        answer = std::move(dropped);
      }
      bytes_ += answer.size();
      answers_.push_back(std::move(answer));
    }
    ready_.notify_one();
  }

  // The next answer, or nothing when none is ready within `wait`.
  std::optional<std::string> next(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_for(lock, wait, [this] { return !answers_.empty(); })) return std::nullopt;
    std::string answer = std::move(answers_.front());
    answers_.pop_front();
    bytes_ -= answer.size();
    --calls_;
    return answer;
  }

  // Gives the channel its one stream; false when it has one already.
  bool attach_stream() {
    std::lock_guard lock(mutex_);
    if (streamed_) return false;
    streamed_ = true;
    return true;
  }

  bool waits_for_stream() {
    std::lock_guard lock(mutex_);
    return !streamed_;
  }

  // No stream came within kStreamWait: the page that made it has gone.
  bool abandoned(std::chrono::steady_clock::time_point now) {
    std::lock_guard lock(mutex_);
    return !streamed_ && now - made_ > kStreamWait;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> answers_;
  std::size_t calls_ = 0;
  std::size_t bytes_ = 0;
  bool streamed_ = false;
  const std::chrono::steady_clock::time_point made_ = std::chrono::steady_clock::now();
};

// Cuts the bridge's connections that wait too long for a request head (see
// kRequestHeadDeadline). The server hands no connection to its user before its head has come,
// so a watcher thread finds the bridge's accepted sockets among the process's descriptors, each
// known by its peer's port, and the request and logger hooks say when a connection's head has
// come and when its answer has gone.
class RequestHeadWatch {
 public:
  RequestHeadWatch() = default;
  RequestHeadWatch(const RequestHeadWatch&) = delete;
  RequestHeadWatch& operator=(const RequestHeadWatch&) = delete;
  ~RequestHeadWatch() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stop_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // Watches the connections accepted on `port`.
  void start(int port) {
    port_ = port;
    thread_ = std::thread([this] { watch(); });
  }

  // The request head from `peer_port` has come whole: until answered, it waits for nothing.
  void head_read(int peer_port) {
    std::lock_guard lock(mutex_);
    auto& connection = connections_[peer_port];
    connection.busy = true;
    connection.told_at = std::chrono::steady_clock::now();
  }

  // The answer to `peer_port` is written: the connection waits for its next request head.
  void answered(int peer_port) {
    std::lock_guard lock(mutex_);
    auto& connection = connections_[peer_port];
    const auto now = std::chrono::steady_clock::now();
    connection.busy = false;
    connection.waiting_since = now;
    connection.told_at = now;
  }

 private:
  struct Connection {
    std::chrono::steady_clock::time_point waiting_since = std::chrono::steady_clock::now();
    // When a hook last said how it stands (see cut_the_overdue).
    std::chrono::steady_clock::time_point told_at{};
    bool busy = false;
    ino_t inode = 0;  // 0 until the watcher has seen its socket
  };
  struct Seen {
    int fd;  // a copy of the socket's descriptor, held until the pass ends
    int peer_port;
    ino_t inode;
  };

  // Copies of the descriptors of the sockets accepted on port_. A copy names the socket it was
  // made from even when the original descriptor is closed and its number reused meanwhile.
  std::vector<Seen> accepted_sockets() const {
    std::vector<Seen> out;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return out;
    const int dir_fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
      char* end = nullptr;
      const long number = std::strtol(entry->d_name, &end, 10);
      if (end == entry->d_name || *end != '\0' || number == dir_fd) continue;
      const int fd = ::fcntl(static_cast<int>(number), F_DUPFD_CLOEXEC, 0);
      if (fd < 0) continue;
      struct stat st {};
      sockaddr_in local{};
      sockaddr_in peer{};
      socklen_t local_size = sizeof local;
      socklen_t peer_size = sizeof peer;
      int listening = 0;
      socklen_t listening_size = sizeof listening;
      const bool ours =
          ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode) &&
          ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) == 0 &&
          local.sin_family == AF_INET && ntohs(local.sin_port) == port_ &&
          ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &listening_size) == 0 &&
          listening == 0 && ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) == 0;
      if (ours) {
        out.push_back({fd, ntohs(peer.sin_port), st.st_ino});
      } else {
        ::close(fd);
      }
    }
    ::closedir(dir);
    return out;
  }

  void watch() {
    std::unique_lock lock(mutex_);
    while (!stop_.wait_for(lock, kHeadWatchInterval, [this] { return stopping_; })) {
      lock.unlock();
      const auto looked_at = std::chrono::steady_clock::now();
      std::vector<Seen> sockets = accepted_sockets();
      lock.lock();
      cut_the_overdue(sockets, looked_at);
      lock.unlock();
      for (const Seen& s : sockets) ::close(s.fd);
      lock.lock();
    }
  }

  // Under the lock: forgets connections that are gone, and shuts down those whose head is
  // overdue, or that have waited longest beyond kMaxConnectionsWaiting. A connection accepted
  // after `looked_at`, when the pass listed the sockets, is not among them though it is there:
  // what the hooks said of it since is kept for the next pass, or a request whose head came
  // meanwhile (an answer stream among them, which stays open) would count as waiting for it.
  void cut_the_overdue(const std::vector<Seen>& sockets,
                       std::chrono::steady_clock::time_point looked_at) {
    const auto now = std::chrono::steady_clock::now();
    std::map<int, Connection> current;
    std::vector<std::pair<std::chrono::steady_clock::time_point, int>> waiting;  // since, fd
    for (const Seen& s : sockets) {
      auto known = connections_.find(s.peer_port);
      Connection connection;
      if (known != connections_.end() &&
          (known->second.inode == 0 || known->second.inode == s.inode)) {
        connection = known->second;
      }
      connection.inode = s.inode;
      if (!connection.busy) waiting.emplace_back(connection.waiting_since, s.fd);
      current[s.peer_port] = connection;
    }
    for (const auto& [peer_port, connection] : connections_) {
      if (connection.told_at >= looked_at) current.try_emplace(peer_port, connection);
    }
    connections_ = std::move(current);
    std::ranges::sort(waiting);
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      const bool overdue = now - waiting[i].first > kRequestHeadDeadline;
      const bool crowded = waiting.size() - i > kMaxConnectionsWaiting;
      if (overdue || crowded) ::shutdown(waiting[i].second, SHUT_RDWR);
    }
  }

  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::map<int, Connection> connections_;  // by peer port
  std::thread thread_;
};

// A page's channel name: 32 lowercase hexadecimal digits.
bool valid_channel_name(std::string_view name) {
  return name.size() == 32 && name.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The bytes that end each answer on a stream; JSON text never holds them unescaped.
constexpr std::string_view kAnswerEnd = "\x1e";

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

  // The token in its header, exactly one Host and that one of ours, and no Origin or one of
  // ours. A second Host is refused, as HTTP asks: only the first would be looked at here.
  bool authorised(const httplib::Request& req) const {
    if (!req.has_header(std::string(kTokenHeader).c_str())) return false;
    if (!same_secret(req.get_header_value(std::string(kTokenHeader).c_str()), token_)) return false;
    if (req.get_header_value_count("Host") != 1) return false;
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
    // A call handed over on a page's channel is answered on its answer stream; any other call
    // in this request's reply.
    const bool handed_over = request->contains("channel");
    std::future<Answer> future;
    if (handed_over) {
      const auto& name = (*request)["channel"];
      const auto& id = request->contains("id") ? (*request)["id"] : Json();
      if (!name.is_string() || !valid_channel_name(name.get<std::string>()) ||
          !id.is_number_unsigned()) {
        reply_json(res, 400,
                   error_body("A call handed over needs a \"channel\" of 32 lowercase hex digits "
                              "and a whole-number \"id\"."));
        return;
      }
      auto channel = channel_for_call(name.get<std::string>());
      if (!channel) {
        reply_json(res, 429, error_body(channel.error()));
        return;
      }
      const std::string fields = "\"id\":" + std::to_string(id.get<std::uint64_t>()) + ",";
      call->respond = [channel = std::move(*channel), fields](Answer outcome) {
        Answer dropped = std::unexpected(std::string(kAnswerDropped));
        channel->push(answer_body(outcome, fields, kAnswerEnd),
                      answer_body(dropped, fields, kAnswerEnd));
      };
    } else {
      auto answer = std::make_shared<std::promise<Answer>>();
      future = answer->get_future();
      call->respond = [answer](Answer outcome) { answer->set_value(std::move(outcome)); };
    }
    platform_.run_on_window_thread([this, call] { dispatcher_.dispatch(std::move(*call)); });
    if (handed_over) {
      reply_json(res, 200, "{\"queued\":true}");
      return;
    }
    Answer outcome = future.get();
    // Wiped once written (see the logger below).
    reply_json(res, 200, answer_body(outcome));
  }

  void close() {
    on_window_thread(platform_,
                     [this] { clear_clipboard_on_close(platform_, WindowEvent::kCloseRequested); });
    stop_node_requests();
  }

  // Commands waiting on a node get their answer at once, so that the server's stop, which waits
  // for every request being served, does not wait out the node's limits; the answer streams end.
  void stop_node_requests() {
    stopping_ = true;
    state_.rpc_scheduler.shutdown();
  }

  bool stopping() const { return stopping_; }

  // For a call handed over: the channel named `name`, made when the call comes before its
  // stream, with room for the call's answer. Fails with kTooManyChannels or kTooManyCalls.
  std::expected<std::shared_ptr<AnswerChannel>, std::string> channel_for_call(
      const std::string& name) {
    std::lock_guard lock(channels_mutex_);
    auto it = channels_.find(name);
    if (it == channels_.end()) {
      const auto now = std::chrono::steady_clock::now();
      // An abandoned channel's answers are wiped with it, once its calls' have come.
      std::erase_if(channels_, [now](const auto& entry) { return entry.second->abandoned(now); });
      const auto waiting = std::ranges::count_if(
          channels_, [](const auto& entry) { return entry.second->waits_for_stream(); });
      if (static_cast<std::size_t>(waiting) >= kMaxChannelsWithoutStream) {
        return std::unexpected(std::string(kTooManyChannels));
      }
      it = channels_.emplace(name, std::make_shared<AnswerChannel>()).first;
    }
    if (!it->second->add_call()) return std::unexpected(std::string(kTooManyCalls));
    return it->second;
  }

  // For an answer stream: the channel named `name`, made when the stream comes first; nothing
  // when the channel has a stream already (the first keeps reading every answer).
  std::shared_ptr<AnswerChannel> channel_for_stream(const std::string& name) {
    std::lock_guard lock(channels_mutex_);
    auto& channel = channels_[name];
    if (!channel) channel = std::make_shared<AnswerChannel>();
    if (!channel->attach_stream()) return nullptr;
    return channel;
  }

  // The page's stream is gone: answers still to come for it are dropped with its channel.
  void close_channel(const std::string& name, const AnswerChannel* channel) {
    std::lock_guard lock(channels_mutex_);
    const auto it = channels_.find(name);
    if (it != channels_.end() && it->second.get() == channel) channels_.erase(it);
  }

 private:
  std::atomic<bool> stopping_{false};
  std::mutex channels_mutex_;
  std::map<std::string, std::shared_ptr<AnswerChannel>> channels_;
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

// The server's settings for a page's traffic on loopback.
void configure_server(httplib::Server& server) {
  server.new_task_queue = [] { return new httplib::ThreadPool(64); };
  server.set_payload_max_length(kBodyCap);
  // Set on the listening socket, whose accepted sockets inherit it: an answer goes out at once
  // instead of waiting for the browser's delayed acknowledgement of the one before.
  server.set_tcp_nodelay(true);
  // A page makes thousands of calls on a few connections; the library's default closes each
  // after five requests, and a new connection costs more than most answers.
  server.set_keep_alive_max_count(100000);
  // A page busy with a large answer leaves the next one in the socket a while: the library's
  // five seconds would end its answer stream, and every call waiting on it, for that. A stream
  // that takes nothing for as long as a channel may wait for its stream counts as gone.
  server.set_write_timeout(kStreamWait);
  // The library waits five seconds for a connection's next request (its first one too) and for
  // each read within a request, and then closes the connection without an answer: a browser on
  // a busy machine that sent its request a moment late, or in two writes with a pause between,
  // got a failed request. A connection has the head watch's time for its request head instead,
  // and each read within a request as long.
  constexpr auto kHeadSeconds =
      std::chrono::duration_cast<std::chrono::seconds>(kRequestHeadDeadline).count();
  server.set_keep_alive_timeout(kHeadSeconds);
  server.set_read_timeout(kRequestHeadDeadline);
}

// The library listens with a backlog of five connections. A page opens six at once as it loads
// its scripts, and when the bridge is not scheduled for a moment the kernel holds back the rest
// (a connection waits a second or more for its handshake to be sent again): the bridge listens
// with the system's backlog.
void listen_with_the_system_backlog(httplib::Server& server, int& listening_socket) {
  server.set_socket_options([&listening_socket](int sock) {
    httplib::default_socket_options(sock);
    listening_socket = sock;
  });
}

// What runs around every exchange: before routing, the head watch is told the head came and a
// request the bridge does not authorise gets 403; after the answer is written, it is wiped.
void add_exchange_hooks(httplib::Server& server, Bridge& bridge, RequestHeadWatch& head_watch,
                        std::atomic<bool>& close_requested) {
  server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    head_watch.head_read(req.remote_port);
    // Answered uncompressed: on loopback compressing costs far more than the bytes it saves.
    // The server compresses when the request accepts an encoding, so that header goes (the
    // request belongs to this exchange; only the handler's view of it is const).
    const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
    if (bridge.authorised(req)) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 403;
    res.set_content("Forbidden", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
  // Called once a response has been written; it never records the request or the response, and
  // wipes the answer, which may carry keys (the response belongs to this exchange).
  server.set_logger([&](const httplib::Request& req, const httplib::Response& res) {
    core::wipe(const_cast<std::string&>(res.body));
    head_watch.answered(req.remote_port);
    if (close_requested.load()) server.stop();
  });
}

// GET /__answers?channel=<32 hex>: a page's answer stream, each answer as it is ready, ended by
// kAnswerEnd, and a line feed each half second without one, which finds a page that has gone.
void serve_answer_stream(Bridge& bridge, const httplib::Request& req, httplib::Response& res) {
  const std::string name = req.get_param_value("channel");
  if (!valid_channel_name(name)) {
    reply_json(res, 400,
               error_body("The answer stream needs a channel of 32 lowercase hex digits."));
    return;
  }
  auto channel = bridge.channel_for_stream(name);
  if (!channel) {
    reply_json(res, 409, error_body("The channel has an answer stream already."));
    return;
  }
  res.set_header("Cache-Control", "no-store");
  Bridge* owner = &bridge;
  res.set_chunked_content_provider(
      "application/octet-stream",
      [owner, channel](std::size_t, httplib::DataSink& sink) {
        if (owner->stopping()) return false;
        auto answer = channel->next(std::chrono::milliseconds(500));
        if (!answer) return sink.write("\n", 1);
        const bool written = sink.write(answer->data(), answer->size());
        core::wipe(*answer);
        return written;
      },
      [owner, name, channel](bool) { owner->close_channel(name, channel.get()); });
}

// POST /__test/close: closes the bridge and answers the event log, its last look, since the
// bridge is gone once this answer is out.
void serve_test_close(Bridge& bridge, std::atomic<bool>& close_requested, httplib::Response& res) {
  bridge.close();
  close_requested = true;
  reply_json(res, 200, "{\"ok\":true,\"events\":" + bridge.platform().events().dump() + "}");
}

// POST /__test/dialogs: queues scripted dialog answers.
void serve_test_dialogs(Bridge& bridge, const httplib::Request& req, httplib::Response& res) {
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
  bridge.platform().push_dialogs(std::move(*dialogs));
  reply_json(res, 200, "{\"ok\":true}");
}

// GET /<path>: an embedded file ("/" is index.html, which gets the bridge's script tag).
void serve_page_file(const httplib::Request& req, httplib::Response& res) {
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
}

// Every route of the bridge (the README lists them).
void add_routes(httplib::Server& server, Bridge& bridge, std::atomic<bool>& close_requested) {
  using Request = httplib::Request;
  using Response = httplib::Response;
  server.Post("/__invoke", [&](const Request& req, Response& res) { bridge.invoke(req, res); });
  server.Get("/__answers",
             [&](const Request& req, Response& res) { serve_answer_stream(bridge, req, res); });
  server.Post("/__test/close", [&](const Request&, Response& res) {
    serve_test_close(bridge, close_requested, res);
  });
  server.Post("/__test/dialogs",
              [&](const Request& req, Response& res) { serve_test_dialogs(bridge, req, res); });
  server.Get("/__test/events", [&](const Request&, Response& res) {
    reply_json(res, 200, bridge.platform().events().dump());
  });
  server.Get("/__bridge.js", [](const Request&, Response& res) {
    res.set_content(std::string(bridge_script()), "text/javascript; charset=utf-8");
  });
  server.Get(R"(/.*)", [](const Request& req, Response& res) { serve_page_file(req, res); });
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
  return shell_page_script("/bridge.js");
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
  configure_server(server);
  int listening_socket = -1;
  listen_with_the_system_backlog(server, listening_socket);
  std::atomic<bool> close_requested{false};
  RequestHeadWatch head_watch;
  add_exchange_hooks(server, *bridge, head_watch, close_requested);
  add_routes(server, *bridge, close_requested);

  int port = options.port;
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
    if (port < 0) port = 0;
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    port = 0;
  }
  // Listening again on a listening socket only sets its backlog.
  if (port > 0 && (listening_socket < 0 || ::listen(listening_socket, SOMAXCONN) != 0)) port = 0;
  if (port <= 0) {
    std::cerr << "Unable to start the bridge: cannot listen on 127.0.0.1" << std::endl;
    return 1;
  }
  bridge->set_port(port);
  head_watch.start(port);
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
