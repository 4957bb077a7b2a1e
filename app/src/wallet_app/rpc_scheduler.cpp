#include "wallet_app/rpc_scheduler.h"

#include <algorithm>
#include <array>
#include <limits>
#include <random>
#include <vector>

#include "common/little_endian.h"
#include "common/random.h"

namespace brevane::app {

std::chrono::seconds node_backoff_delay(std::uint32_t failures) {
  switch (failures) {
    case 0:
      return std::chrono::seconds(0);
    case 1:
      return std::chrono::seconds(2);
    case 2:
      return std::chrono::seconds(5);
    case 3:
      return std::chrono::seconds(10);
    default:
      return std::chrono::seconds(20);
  }
}

std::uint32_t random_request_id() {
  std::array<std::uint8_t, 3> bytes{};
  if (!core::os_random_bytes(bytes)) {
    std::random_device device;
    return device() & core::kMaxRequestId;
  }
  return core::read_le<std::uint32_t>(core::ByteView(bytes));
}

namespace {

NodeReply cancelled_reply() {
  return std::unexpected(std::string(kRpcCancelled));
}

RpcSchedulerHooks with_defaults(RpcSchedulerHooks hooks) {
  if (!hooks.now) hooks.now = [] { return RpcClock::now(); };
  if (!hooks.sleep) hooks.sleep = [](RpcClock::duration d) { std::this_thread::sleep_for(d); };
  if (!hooks.transport) {
    hooks.transport = [](const core::NodeIdentity& identity, core::NodeRequestCode code,
                         std::string input, const NodeAddress& node, std::uint32_t request_id,
                         core::RpcControl& control) {
      return core::send_node_request(identity, code, std::move(input), node, request_id, {},
                                     &control);
    };
  }
  if (!hooks.request_id) hooks.request_id = random_request_id;
  return hooks;
}

}  // namespace

RpcScheduler::RpcScheduler() : RpcScheduler(RpcSchedulerHooks{}) {}

RpcScheduler::RpcScheduler(RpcSchedulerHooks hooks) : hooks_(with_defaults(std::move(hooks))) {}

RpcScheduler::~RpcScheduler() {
  shutdown();
  for (Worker* worker : {&automatic_, &person_}) {
    if (worker->thread.joinable()) worker->thread.join();
  }
}

void RpcScheduler::shutdown() {
  std::vector<std::promise<NodeReply>> answers;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (Worker* worker : {&automatic_, &person_}) {
      worker->cancel = true;
      for (auto& [key, job] : worker->queue) answers.push_back(std::move(job.reply));
      worker->queue.clear();
      if (worker->in_flight) answers.push_back(std::move(*worker->in_flight));
      worker->in_flight.reset();
    }
  }
  for (Worker* worker : {&automatic_, &person_}) worker->wake.notify_all();
  // Answered outside the lock: a caller woken here may submit again at once.
  for (auto& reply : answers) reply.set_value(cancelled_reply());
}

void RpcScheduler::leave_other_nodes(const NodeAddress& node) {
  const NodeKey chosen = node_key(node);
  std::vector<std::promise<NodeReply>> answers;
  {
    std::lock_guard lock(mutex_);
    for (Worker* worker : {&automatic_, &person_}) {
      for (auto job = worker->queue.begin(); job != worker->queue.end();) {
        if (node_key(job->second.request.node) == chosen) {
          ++job;
          continue;
        }
        answers.push_back(std::move(job->second.reply));
        job = worker->queue.erase(job);
      }
      // The held job is answered by its worker, which sees the flag within one wait slice, or at
      // once through the cancel flag while its call is on the wire.
      if (worker->held_node && *worker->held_node != chosen) {
        worker->left = true;
        worker->cancel = true;
      }
    }
  }
  for (auto& reply : answers) reply.set_value(std::unexpected(std::string(kRpcNodeLeft)));
}

void RpcScheduler::set_hooks(RpcSchedulerHooks hooks) {
  std::lock_guard lock(mutex_);
  if (!automatic_.started && !person_.started) hooks_ = with_defaults(std::move(hooks));
}

RpcScheduler::NodeKey RpcScheduler::node_key(const NodeAddress& node) {
  const asio::ip::address address = node.address();
  if (address.is_v6()) {
    const auto v6 = address.to_v6();
    const auto bytes = v6.to_bytes();
    const auto* raw = reinterpret_cast<const sockaddr_in6*>(node.data());
    return {6, core::Bytes(bytes.begin(), bytes.end()), node.port(), raw->sin6_flowinfo,
            static_cast<std::uint32_t>(v6.scope_id())};
  }
  const auto bytes = address.to_v4().to_bytes();
  return {4, core::Bytes(bytes.begin(), bytes.end()), node.port(), 0, 0};
}

RpcScheduler::Worker& RpcScheduler::worker_for(RpcLane lane) {
  return lane == RpcLane::kPerson ? person_ : automatic_;
}

std::future<NodeReply> RpcScheduler::submit(RpcJob job) {
  std::future<NodeReply> result = job.reply.get_future();
  // A request this wallet cannot build fails here: it never waits in the queue, never reaches a
  // node, and never counts against one.
  if (auto frame = core::build_request_bytes(static_cast<std::uint64_t>(job.request.code),
                                             job.request.input, 0);
      !frame) {
    job.reply.set_value(std::unexpected(job.request.label + ": " + frame.error()));
    return result;
  }
  Worker& worker = worker_for(job.lane);
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      job.reply.set_value(cancelled_reply());
      return result;
    }
    const QueueKey key{static_cast<std::uint8_t>(job.lane), job.ticket};
    worker.queue.emplace(key, std::move(job));
    if (!worker.started) {
      worker.started = true;
      worker.thread = std::thread([this, &worker] { worker_loop(worker); });
    }
  }
  worker.wake.notify_one();
  return result;
}

void RpcScheduler::worker_loop(Worker& worker) {
  while (true) {
    RpcJob job;
    {
      std::unique_lock lock(mutex_);
      worker.wake.wait(lock, [&] { return stopping_ || !worker.queue.empty(); });
      if (stopping_) return;
      auto first = worker.queue.begin();
      job = std::move(first->second);
      worker.queue.erase(first);
      worker.held_node = node_key(job.request.node);
      worker.left = false;
      worker.cancel = false;
    }
    // An exception here (no memory to requeue) must not end the process: the job's promise goes
    // with it, and its caller sees the dropped channel.
    try {
      serve(worker, std::move(job));
    } catch (...) {
    }
    std::lock_guard lock(mutex_);
    worker.held_node.reset();
    worker.left = false;
  }
}

bool RpcScheduler::foreground_job_waiting(RpcLane lane) {
  if (lane != RpcLane::kBackground) return false;
  std::lock_guard lock(mutex_);
  return !automatic_.queue.empty() &&
         automatic_.queue.begin()->first.first == std::uint8_t(RpcLane::kForeground);
}

void RpcScheduler::requeue(Worker& worker, RpcJob job) {
  std::lock_guard lock(mutex_);
  const QueueKey key{static_cast<std::uint8_t>(job.lane), job.ticket};
  worker.queue.emplace(key, std::move(job));
}

template <typename Remaining>
RpcScheduler::Wait RpcScheduler::wait_out(Worker& worker, const RpcJob& job, Remaining remaining) {
  while (true) {
    if (foreground_job_waiting(job.lane)) return Wait::kStepAside;
    RpcClock::duration wait;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return Wait::kStop;
      if (worker.left) return Wait::kLeft;
      wait = remaining();
    }
    if (wait <= RpcClock::duration::zero()) return Wait::kDone;
    hooks_.sleep(std::min<RpcClock::duration>(wait, kRpcWaitSlice));
  }
}

void RpcScheduler::serve(Worker& worker, RpcJob job) {
  const auto cancelled = [&job] {
    if (job.current_generation == nullptr || job.generation == job.current_generation->load()) {
      return false;
    }
    job.reply.set_value(std::unexpected(std::string(kRpcCancelled)));
    return true;
  };
  if (cancelled()) return;
  const bool background = job.lane == RpcLane::kBackground;
  // Both waits run with the lock held inside `remaining`, which only reads the bookkeeping.
  Wait waited = wait_out(worker, job, [&]() -> RpcClock::duration {
    const RpcClock::time_point now = hooks_.now();
    RpcClock::duration wait = RpcClock::duration::zero();
    if (last_request_at_) wait = kRpcForegroundGap - (now - *last_request_at_);
    if (background && last_background_request_at_) {
      wait = std::max(wait,
                      RpcClock::duration(kRpcBackgroundGap) - (now - *last_background_request_at_));
    }
    return wait;
  });
  // The person's own call does not wait out the node's hold-back: that protects the node from
  // the page's automatic repeats, not from one press.
  const NodeKey key = node_key(job.request.node);
  if (waited == Wait::kDone && job.lane != RpcLane::kPerson) {
    waited = wait_out(worker, job, [&]() -> RpcClock::duration {
      auto entry = node_backoff_.find(key);
      if (entry == node_backoff_.end() || !entry->second.retry_at)
        return RpcClock::duration::zero();
      return *entry->second.retry_at - hooks_.now();
    });
  }
  switch (waited) {
    case Wait::kDone:
      break;
    case Wait::kStepAside:
      requeue(worker, std::move(job));
      return;
    case Wait::kStop:
      job.reply.set_value(cancelled_reply());
      return;
    case Wait::kLeft:
      job.reply.set_value(std::unexpected(std::string(kRpcNodeLeft)));
      return;
  }

  // The active wallet may have changed while the job waited out its gap or a back-off; it would
  // otherwise reach the node under the old wallet's keys and answer for a wallet no longer shown.
  if (cancelled()) return;

  {
    // From here a shutdown answers the caller itself, without waiting for the node.
    std::lock_guard lock(mutex_);
    if (stopping_) {
      job.reply.set_value(cancelled_reply());
      return;
    }
    if (worker.left) {
      job.reply.set_value(std::unexpected(std::string(kRpcNodeLeft)));
      return;
    }
    worker.in_flight = std::move(job.reply);
  }
  NodeReply result;
  core::RpcControl control;
  control.cancel = &worker.cancel;
  control.most_reply_bytes = job.request.most_reply_bytes;
  try {
    result = hooks_.transport(job.request.keys, job.request.code, job.request.input,
                              job.request.node, hooks_.request_id(), control);
  } catch (const std::exception& error) {
    result = std::unexpected(std::string(error.what()));
  }
  std::optional<std::promise<NodeReply>> reply;
  bool left = false;
  // A reply refused for its length: the node answered, and the request's own text stands.
  const bool too_long = !result && control.reply_too_long && job.request.too_long_reply;
  {
    std::lock_guard lock(mutex_);
    last_request_at_ = hooks_.now();
    if (background) last_background_request_at_ = last_request_at_;
    // A call abandoned because the person left its node says nothing about the node; one that
    // was answered all the same keeps its answer.
    left = worker.left && !result;
    if (!left) record_node_outcome(job.request.node, result.has_value() || too_long);
    reply.swap(worker.in_flight);
  }
  if (left) {
    std::string text(kRpcNodeLeft);
    if (control.frame_sent) text += job.request.sent_note;
    result = std::unexpected(std::move(text));
  } else if (too_long) {
    result = std::unexpected(job.request.too_long_reply(control.reply_length));
  } else if (!result) {
    std::string text = job.request.label + ": " + result.error();
    if (control.frame_sent) text += job.request.sent_note;
    result = std::unexpected(std::move(text));
  }
  if (reply) reply->set_value(std::move(result));
}

void RpcScheduler::record_node_outcome(const NodeAddress& node, bool success) {
  NodeBackoff& entry = node_backoff_[node_key(node)];
  if (success) {
    entry.failures = 0;
    entry.retry_at.reset();
    return;
  }
  if (entry.failures != std::numeric_limits<std::uint32_t>::max()) ++entry.failures;
  entry.retry_at = hooks_.now() + node_backoff_delay(entry.failures);
}

std::optional<NodeBackoff> RpcScheduler::node_backoff(const NodeAddress& node) const {
  std::lock_guard lock(mutex_);
  auto entry = node_backoff_.find(node_key(node));
  if (entry == node_backoff_.end()) return std::nullopt;
  return entry->second;
}

std::optional<RpcClock::time_point> RpcScheduler::last_request_at() const {
  std::lock_guard lock(mutex_);
  return last_request_at_;
}

std::optional<RpcClock::time_point> RpcScheduler::last_background_request_at() const {
  std::lock_guard lock(mutex_);
  return last_background_request_at_;
}

}  // namespace brevane::app
