#pragma once
// The listening socket of the loopback test servers (127.0.0.1, a port the system picks) and
// their accept loop.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace brevane::testing {

struct LoopbackListener {
  int fd = -1;
  int port = 0;
};

// Throws when the socket cannot listen (a test cannot go on without it).
inline LoopbackListener listen_on_loopback() {
  LoopbackListener listener;
  listener.fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener.fd, 16) != 0) {
    throw std::runtime_error("cannot listen on loopback");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&addr), &len);
  listener.port = ntohs(addr.sin_port);
  return listener;
}

// Accepts connections on `listen_fd` until it is shut down: each one gets its handler thread
// from `start(fd)`, called under `mutex`. A connection accepted once `stopping` is set (under
// `mutex`) is closed and ends the loop, so that no handler starts while the server is going.
template <class Start>
void accept_connections(int listen_fd, std::mutex& mutex, const bool& stopping,
                        std::vector<std::thread>& handlers, Start start) {
  while (true) {
    const int fd = ::accept(listen_fd, nullptr, nullptr);
    if (fd < 0) return;
    std::lock_guard lock(mutex);
    if (stopping) {
      ::close(fd);
      return;
    }
    handlers.push_back(start(fd));
  }
}

}  // namespace brevane::testing
