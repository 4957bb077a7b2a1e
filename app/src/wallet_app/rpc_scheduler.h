#pragma once
// The one scheduler every node request of the process goes through: one request on the wire at
// a time, the foreground lane before the background lane, ticket order within a lane, a gap of
// 50 ms after the previous call and, on the background lane, of 2 s after that lane's own
// previous call, a growing hold-back for a node whose requests fail, and cancellation of
// requests submitted under an earlier active wallet.
//
// The background gap bounds how often the page's history sync asks the node. It is counted from
// the lane's own last call, so that the foreground calls made meanwhile (a chain-tip lookup, the
// dashboard's) run beside it and do not start it again.
//
// The worker is a thread of the scheduler's own, so each caller waits only for its own result.
// Calls the person made by hand (a retry they pressed, the check of a node they chose) run on a
// lane of their own with a worker of their own: they never queue behind the page's automatic
// calls or a node's hold-back, so at most two calls are on the wire, one of each kind. When the
// person chooses another node, every request for any other node is answered at once.
#include <asio/ip/tcp.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>

#include "common/bytes.h"
#include "common/secret.h"
#include "standalone_tools/connections/handshake.h"
#include "standalone_tools/connections/sending_request.h"

namespace brevane::app {

using NodeAddress = asio::ip::tcp::endpoint;
// The reply payload (possibly empty) or one failure text.
using NodeReply = std::expected<core::Bytes, std::string>;

// What a node command hands to the node client. The lane is chosen by the entry point.
struct NodeRequest {
  std::string label;  // prefix of every transport failure: "<label>: <error>"
  core::NodeRequestCode code = core::NodeRequestCode::kBlockHeight;
  std::string input;
  NodeAddress node;
  core::WalletKeys keys;  // the active wallet's, which sign the handshake
  // Added to a transport failure that came after the whole request frame was written.
  std::string sent_note;
  // The longest reply taken, and the failure of a longer one, which is refused at its length,
  // before its bytes are read: the text made from the length the node announced, as it stands
  // (the node did answer), or when there is no maker the node client's own text after the label.
  std::uint32_t most_reply_bytes = core::kMaxRpcReplyLen;
  std::function<std::string(std::uint32_t length)> too_long_reply;
};

// kPerson: a call the person made by hand. It waits only for the foreground gap, never for a
// node's hold-back, and its outcome counts for the node like any other.
enum class RpcLane : std::uint8_t { kForeground = 0, kBackground = 1, kPerson = 2 };

inline constexpr std::chrono::milliseconds kRpcForegroundGap{50};
inline constexpr std::chrono::milliseconds kRpcBackgroundGap{2000};
inline constexpr std::chrono::milliseconds kRpcWaitSlice{50};

inline constexpr std::string_view kRpcCancelled =
    "Wallet RPC request was cancelled by wallet state change.";
inline constexpr std::string_view kRpcNodeLeft =
    "Wallet RPC request was cancelled: another broadcast node was chosen.";
inline constexpr std::string_view kRpcDroppedChannel =
    "Wallet RPC scheduler dropped the response channel.";

// Hold-back after `failures` failed calls in a row: 2, 5, 10, then 20 seconds.
std::chrono::seconds node_backoff_delay(std::uint32_t failures);

using RpcClock = std::chrono::steady_clock;

struct NodeBackoff {
  std::optional<RpcClock::time_point> retry_at;
  std::uint32_t failures = 0;  // saturates
};

// The time, sleeping, transport and request-id source of the worker. Tests replace them so that
// spacing and back-off run on a clock of their own; any left empty takes the real one.
struct RpcSchedulerHooks {
  std::function<RpcClock::time_point()> now;
  std::function<void(RpcClock::duration)> sleep;
  std::function<NodeReply(const core::NodeIdentity& identity, core::NodeRequestCode code,
                          std::string input, const NodeAddress& node, std::uint32_t request_id,
                          core::RpcControl& control)>
      transport;
  std::function<std::uint32_t()> request_id;
};

// A uniform draw from 0 to 16,777,215 from the operating system's random source.
std::uint32_t random_request_id();

// One queued request.
struct RpcJob {
  NodeRequest request;
  std::uint64_t ticket = 0;
  std::uint64_t generation = 0;
  // The session generation the job is compared against when it is taken from the queue.
  const std::atomic<std::uint64_t>* current_generation = nullptr;
  std::promise<NodeReply> reply;
  RpcLane lane = RpcLane::kForeground;
};

class RpcScheduler {
 public:
  RpcScheduler();
  explicit RpcScheduler(RpcSchedulerHooks hooks);
  RpcScheduler(const RpcScheduler&) = delete;
  RpcScheduler& operator=(const RpcScheduler&) = delete;
  // Shuts down, then waits for the worker.
  ~RpcScheduler();

  // Answers every queued request and the one on the wire with kRpcCancelled at once, abandons
  // the call on the wire, and answers every later submit the same way. Idempotent.
  void shutdown();

  // The person chose `node`: every request for another node, queued or waiting out its gap or a
  // hold-back, is answered with kRpcNodeLeft at once, and a call on the wire to another node is
  // abandoned and answered so (with the request's sent note when its frame had gone out). Later
  // requests, for any node, are served as usual.
  void leave_other_nodes(const NodeAddress& node);

  // Replaces the hooks; only while nothing was ever submitted (a test seam).
  void set_hooks(RpcSchedulerHooks hooks);

  // Queues the job and answers the receiving end of its reply channel. A job whose request frame
  // cannot be built is answered at once with "<label>: <the builder's text>" and not queued.
  std::future<NodeReply> submit(RpcJob job);

  // Inspection of the bookkeeping.
  std::optional<NodeBackoff> node_backoff(const NodeAddress& node) const;
  std::optional<RpcClock::time_point> last_request_at() const;
  std::optional<RpcClock::time_point> last_background_request_at() const;

 private:
  // Equal when family, address and port are equal, and for IPv6 flow information and scope id.
  using NodeKey = std::tuple<int, core::Bytes, std::uint16_t, std::uint32_t, std::uint32_t>;
  static NodeKey node_key(const NodeAddress& node);
  using QueueKey = std::pair<std::uint8_t, std::uint64_t>;  // lane, ticket

  // One worker with its queue: the automatic one (foreground and background lanes) or the
  // person's. Everything but the thread and the cancel flag is guarded by the scheduler's mutex.
  struct Worker {
    std::map<QueueKey, RpcJob> queue;
    std::condition_variable wake;
    bool started = false;
    // The node of the job taken from the queue, until it is answered.
    std::optional<NodeKey> held_node;
    // Set when the person chose another node than the held job's: the job is answered so.
    bool left = false;
    // Ends the call on the wire at once (shutdown, or the person chose another node).
    std::atomic<bool> cancel{false};
    // The reply channel of the request on the wire, while it is there.
    std::optional<std::promise<NodeReply>> in_flight;
    std::thread thread;
  };
  enum class Wait { kDone, kStepAside, kStop, kLeft };

  Worker& worker_for(RpcLane lane);
  void worker_loop(Worker& worker);
  // Serves one popped job: answers it, drops it on shutdown, or puts it back into the queue when
  // it has to step aside for a foreground job.
  void serve(Worker& worker, RpcJob job);
  bool foreground_job_waiting(RpcLane lane);
  void requeue(Worker& worker, RpcJob job);
  // Sleeps in slices until `remaining()` is zero, unless the job has to step aside, the scheduler
  // stops or the person leaves the job's node.
  template <typename Remaining>
  Wait wait_out(Worker& worker, const RpcJob& job, Remaining remaining);
  void record_node_outcome(const NodeAddress& node, bool success);

  RpcSchedulerHooks hooks_;
  mutable std::mutex mutex_;
  Worker automatic_;
  Worker person_;
  bool stopping_ = false;
  // When the last transport call of any lane ended, and of the background lane.
  std::optional<RpcClock::time_point> last_request_at_;
  std::optional<RpcClock::time_point> last_background_request_at_;
  std::map<NodeKey, NodeBackoff> node_backoff_;
};

}  // namespace brevane::app
