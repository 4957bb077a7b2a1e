#pragma once
// One TCP connection to a node, driven by its own io_context on the calling thread: every
// operation runs under a steady_timer deadline that cancels it when the time is up, so no connect,
// write or read can hold the caller longer than its limit, or past the caller's cancel flag.
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "common/bytes.h"

namespace brevane::core {

struct StreamError {
  enum class Kind { kTimedOut, kEof, kError };
  Kind kind;
  std::string text;  // the system's error text for kError
};

class NodeStream {
 public:
  using Duration = std::chrono::steady_clock::duration;

  // With `cancel`, a pending operation also ends, as an error, once the flag turns true.
  explicit NodeStream(const std::atomic<bool>* cancel = nullptr);
  NodeStream(const NodeStream&) = delete;
  NodeStream& operator=(const NodeStream&) = delete;
  ~NodeStream();

  std::expected<void, StreamError> connect(const asio::ip::tcp::endpoint& node, Duration limit);
  // Writes every byte before the limit.
  std::expected<void, StreamError> write_all(ByteView bytes, Duration limit);
  // One read of up to buffer.size() bytes; 0 bytes means the peer closed the connection.
  std::expected<std::size_t, StreamError> read_some(std::span<std::uint8_t> buffer, Duration limit);
  // Fills the whole buffer before the limit; kEof when the peer closes first.
  std::expected<void, StreamError> read_exact(std::span<std::uint8_t> buffer, Duration limit);
  // The bytes that have arrived and are not read yet, without waiting for more.
  std::size_t bytes_waiting();
  void close();

 private:
  template <typename Start>
  std::expected<std::size_t, StreamError> run_bounded(Start start, Duration limit);

  const std::atomic<bool>* cancel_;
  asio::io_context context_;
  asio::ip::tcp::socket socket_;
  asio::steady_timer timer_;
};

}  // namespace brevane::core
