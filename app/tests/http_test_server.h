/*
 * Accepts connections on one thread and serves each on a thread of its own: read the request head,
 * look up the path, run the handler, close the socket. The mutex guards the state those threads
 * share, while the byte count is atomic. A path must be registered before it is asked for, or the
 * answer is a 404. The destructor shuts the sockets down before joining, so that threads blocked
 * on them can return.
 */
#pragma once
// A plain-HTTP server on 127.0.0.1 for tests, with scripted answers by request path: a handler
// writes whatever bytes it likes to the connection (a whole answer, a stream, a stall, nothing).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "loopback_listener.h"

namespace brevane::testing {

// The threads hold `this`, so the object must stay in place until the destructor has joined them.
class HttpTestServer {
 public:
  // One accepted connection, as a handler sees it.
  class Connection {
   public:
    explicit Connection(int fd, std::atomic<std::size_t>& sent) : fd_(fd), sent_(sent) {}
    // False once the client has gone.
    bool write(std::string_view bytes) {
      while (!bytes.empty()) {
        // send may take just a part, hence the loop. MSG_NOSIGNAL makes a write to a closed
        // connection return an error; otherwise SIGPIPE would by default end the test process.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // A send that hits the ten-second limit also lands here.
        if (n <= 0) return false;
        // Counts what the system accepted for sending, which can be more than the client has read.
        sent_ += static_cast<std::size_t>(n);
        bytes.remove_prefix(static_cast<std::size_t>(n));
      }
      return true;
    }
    // Waits until the client closes the connection (or the server stops).
    void wait_for_close() {
      char buf[256];
      while (::recv(fd_, buf, sizeof buf, 0) > 0) {
      }
    }

   private:
    int fd_;
    std::atomic<std::size_t>& sent_;
  };
  using Handler = std::function<void(Connection&)>;

  HttpTestServer() {
    const auto listener = listen_on_loopback();
    listen_fd_ = listener.fd;
    port_ = listener.port;
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~HttpTestServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    }
    ::shutdown(listen_fd_, SHUT_RDWR);
    ::close(listen_fd_);
    // The accept loop is handed handlers_, so it must be over before the vector is walked without
    // the lock.
    acceptor_.join();
    for (auto& t : handlers_) t.join();
  }

  void on(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    // A second handler for a path replaces the first.
    routes_[path] = std::move(handler);
  }

  // A whole answer with its Content-Length.
  static std::string answer(int status, std::string_view body,
                            std::vector<std::pair<std::string, std::string>> headers = {}) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " X\r\n";
    for (const auto& [name, value] : headers) out += name + ": " + value + "\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    out += body;
    return out;
  }
  void on_answer(const std::string& path, int status, std::string body,
                 std::vector<std::pair<std::string, std::string>> headers = {}) {
    on(path, [text = answer(status, body, std::move(headers))](Connection& c) { c.write(text); });
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::vector<std::string> paths_asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  std::size_t bytes_sent() const { return sent_.load(); }

 private:
  void accept_loop() {
    accept_connections(listen_fd_, mutex_, stopping_, handlers_, [this](int fd) {
      // A handler never waits on a client for long, whatever the client does.
      const timeval limit{10, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      open_fds_.push_back(fd);
      return std::thread([this, fd] { serve(fd); });
    });
  }

  void serve(int fd) {
    std::string head;
    char buf[1024];
    while (head.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      head.append(buf, static_cast<std::size_t>(n));
    }
    const auto sp1 = head.find(' ');
    const auto sp2 = head.find(' ', sp1 + 1);
    // For "GET /200 HTTP/1.1" the spaces are at 3 and 8, so four characters from index 4 give
    // "/200". A head without a space gives an empty path.
    const std::string path = sp1 == std::string::npos ? "" : head.substr(sp1 + 1, sp2 - sp1 - 1);
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      asked_.push_back(path);
      // The handler is copied under the lock and run outside it, so a stalling one does not hold
      // up other connections.
      if (auto it = routes_.find(path); it != routes_.end()) handler = it->second;
    }
    Connection connection(fd, sent_);
    if (handler) {
      handler(connection);
    } else {
      connection.write(answer(404, "not here"));
    }
    ::shutdown(fd, SHUT_WR);
    {
      std::lock_guard lock(mutex_);
      // Removed before the close: the system may reuse the number at once, and the destructor must
      // not shut down a descriptor that now belongs to something else.
      std::erase(open_fds_, fd);
    }
    ::close(fd);
  }

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<std::size_t> sent_{0};
  mutable std::mutex mutex_;
  bool stopping_ = false;
  std::map<std::string, Handler> routes_;
  std::vector<std::string> asked_;
  std::vector<int> open_fds_;
  std::thread acceptor_;
  std::vector<std::thread> handlers_;
};

}  // namespace brevane::testing
