/*
 * Gives blocking calls with a time limit on top of asynchronous socket operations. Each call
 * passes a small starter to one shared runner, which starts the operation and a timer, runs the
 * private io_context until both are finished, and turns the result into a byte count or a
 * StreamError. The socket, timer and context are shared by all calls, so one stream carries one
 * operation at a time.
 */
#include "standalone_tools/connections/node_stream.h"

#include <asio/connect.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

namespace brevane::core {

namespace {
// How often a pending operation looks at its cancel flag.
constexpr std::chrono::milliseconds kCancelPoll{20};
}  // namespace

// The flag is not owned and must outlive the stream. The context is declared before the socket and
// timer because both are built on it.
NodeStream::NodeStream(const std::atomic<bool>* cancel)
    : cancel_(cancel), socket_(context_), timer_(context_) {}

NodeStream::~NodeStream() {
  close();
}

// May be called repeatedly: a closed socket is left alone, and errors while closing are dropped.
void NodeStream::close() {
  std::error_code ignored;
  if (socket_.is_open()) {
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }
}

std::size_t NodeStream::bytes_waiting() {
  std::error_code ignored;
  return socket_.is_open() ? socket_.available(ignored) : 0;
}

// Starts the operation and a deadline beside it, then runs the private io_context until both have
// finished: the deadline cancels the socket's pending operation, and the operation's completion
// cancels the deadline.
template <typename Start>
std::expected<std::size_t, StreamError> NodeStream::run_bounded(Start start, Duration limit) {
  // The handlers hold references to these locals, so the function must not return before both
  // handlers have run.
  bool finished = false;
  bool expired = false;
  bool cancelled = false;
  std::error_code result;
  std::size_t transferred = 0;
  timer_.expires_after(limit);
  timer_.async_wait([&](std::error_code ec) {
    // A cancelled timer arrives with an error code. The second test covers a timer that had
    // already expired when the operation completed.
    if (!ec && !finished) {
      expired = true;
      std::error_code ignored;
      socket_.cancel(ignored);
    }
  });
  start([&](std::error_code ec, std::size_t n) {
    finished = true;
    result = ec;
    transferred = n;
    // Without this the context would keep running until the limit, even after a quick operation.
    timer_.cancel();
  });
  // The previous call left the context stopped, and a stopped context would return at once without
  // running anything.
  context_.restart();
  if (cancel_ == nullptr) {
    context_.run();
  } else {
    while (!context_.stopped()) {
      context_.run_for(kCancelPoll);
      // After a cancel the loop goes on until the aborted handlers have run.
      if (!finished && cancel_->load()) {
        cancelled = true;
        std::error_code ignored;
        socket_.cancel(ignored);
        timer_.cancel();
      }
    }
  }
  // An operation that succeeded just as the deadline fired keeps its success, hence the test of
  // both values.
  if (expired && result) return std::unexpected(StreamError{StreamError::Kind::kTimedOut, {}});
  // The platform's text for an aborted operation differs; a cancel always reads the same.
  if (cancelled && result) {
    return std::unexpected(StreamError{StreamError::Kind::kError, "Operation canceled"});
  }
  if (result == asio::error::eof) {
    return std::unexpected(StreamError{StreamError::Kind::kEof, {}});
  }
  if (result) return std::unexpected(StreamError{StreamError::Kind::kError, result.message()});
  return transferred;
}

std::expected<void, StreamError> NodeStream::connect(const asio::ip::tcp::endpoint& node,
                                                     Duration limit) {
  auto done = run_bounded(
      [&](auto handler) {
        // A connect reports no byte count, so 0 fills the runner's second argument.
        socket_.async_connect(node, [handler](std::error_code ec) mutable { handler(ec, 0); });
      },
      limit);
  if (!done) return std::unexpected(done.error());
  return {};
}

std::expected<void, StreamError> NodeStream::write_all(ByteView bytes, Duration limit) {
  auto done = run_bounded(
      [&](auto handler) {
        asio::async_write(socket_, asio::buffer(bytes.data(), bytes.size()), handler);
      },
      limit);
  if (!done) return std::unexpected(done.error());
  return {};
}

std::expected<std::size_t, StreamError> NodeStream::read_some(std::span<std::uint8_t> buffer,
                                                              Duration limit) {
  auto done = run_bounded(
      [&](auto handler) {
        socket_.async_read_some(asio::buffer(buffer.data(), buffer.size()), handler);
      },
      limit);
  // A close by the peer becomes a count of 0, which the handshake loop relies on to tell it from a
  // failure.
  if (!done && done.error().kind == StreamError::Kind::kEof) return std::size_t{0};
  return done;
}

std::expected<void, StreamError> NodeStream::read_exact(std::span<std::uint8_t> buffer,
                                                        Duration limit) {
  auto done = run_bounded(
      [&](auto handler) {
        // The one limit covers the whole buffer, however many reads it takes.
        asio::async_read(socket_, asio::buffer(buffer.data(), buffer.size()), handler);
      },
      limit);
  if (!done) return std::unexpected(done.error());
  return {};
}

}  // namespace brevane::core
