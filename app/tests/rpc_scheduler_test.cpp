// The scheduler's ordering, spacing, back-off and cancellation, on a clock of the test's own.
#include "wallet_app/rpc_scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "test_node.h"

namespace brevane::app {
namespace {

using namespace std::chrono_literals;
using Duration = RpcClock::duration;

NodeAddress node_at(std::uint16_t port) {
  return NodeAddress(asio::ip::address_v4::loopback(), port);
}

struct Call {
  std::string input;
  std::uint16_t port = 0;
  RpcClock::time_point start, end;
};

// A fake clock whose sleeps advance it, and a transport that records its calls. The first call
// can be held at a gate so that the test queues jobs behind it.
class Harness {
 public:
  Harness() {
    RpcSchedulerHooks hooks;
    hooks.now = [this] { return now(); };
    hooks.sleep = [this](Duration d) {
      {
        std::lock_guard lock(mutex_);
        longest_sleep_ = std::max(longest_sleep_, d);
      }
      offset_ += d.count();
      std::function<void()> hook;
      {
        std::lock_guard lock(mutex_);
        hook = std::exchange(on_sleep_, nullptr);
      }
      if (hook) hook();
    };
    hooks.transport = [this](const core::NodeIdentity&, core::NodeRequestCode, std::string input,
                             const NodeAddress& node, std::uint32_t id,
                             core::RpcControl& control) -> NodeReply {
      EXPECT_LE(id, 0xFFFFFFu);
      Call call{input, node.port(), now(), {}};
      if (input == "gate") {
        entered_.set_value();
        gate_.get_future().wait();
      }
      offset_ += Duration(10ms).count();  // every call takes 10 ms
      call.end = now();
      std::lock_guard lock(mutex_);
      calls_.push_back(call);
      control.frame_sent = input.starts_with("fail after sending");
      if (input.starts_with("fail")) return std::unexpected(std::string("boom"));
      if (input == "throw") throw std::runtime_error("Too many open files");
      return core::Bytes(input.begin(), input.end());
    };
    scheduler_ = std::make_unique<RpcScheduler>(std::move(hooks));
  }

  RpcClock::time_point now() const { return RpcClock::time_point(Duration(offset_.load())); }

  std::future<NodeReply> submit(std::string input, RpcLane lane = RpcLane::kForeground,
                                std::uint16_t port = 1000,
                                core::NodeRequestCode code = core::NodeRequestCode::kBlockHeight) {
    RpcJob job;
    job.request.label = "Lookup failed";
    job.request.code = code;
    job.request.input = std::move(input);
    job.request.node = node_at(port);
    job.request.sent_note = " (it may have arrived)";
    job.ticket = ticket_++;
    job.generation = generation_.load();
    job.current_generation = &generation_;
    job.lane = lane;
    return scheduler_->submit(std::move(job));
  }

  NodeReply run(std::string input, RpcLane lane = RpcLane::kForeground, std::uint16_t port = 1000) {
    return submit(std::move(input), lane, port).get();
  }

  // Waits until the gated call is on the wire.
  void wait_at_gate() { entered_.get_future().wait(); }
  void release_gate() { gate_.set_value(); }
  void on_next_sleep(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    on_sleep_ = std::move(hook);
  }
  void change_wallet() { generation_.fetch_add(1); }

  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  Duration longest_sleep() const {
    std::lock_guard lock(mutex_);
    return longest_sleep_;
  }
  RpcScheduler& scheduler() { return *scheduler_; }

 private:
  std::atomic<Duration::rep> offset_{Duration(1000s).count()};
  std::atomic<std::uint64_t> generation_{1};
  std::uint64_t ticket_ = 1;
  std::promise<void> gate_;
  std::promise<void> entered_;
  mutable std::mutex mutex_;
  std::function<void()> on_sleep_;
  std::vector<Call> calls_;
  Duration longest_sleep_{};
  std::unique_ptr<RpcScheduler> scheduler_;
};

std::string text_of(const NodeReply& reply) {
  if (!reply) return "error " + reply.error();
  return std::string(reply->begin(), reply->end());
}

TEST(RpcScheduler, BackoffDelays) {
  EXPECT_EQ(node_backoff_delay(1), 2s);
  EXPECT_EQ(node_backoff_delay(2), 5s);
  EXPECT_EQ(node_backoff_delay(3), 10s);
  EXPECT_EQ(node_backoff_delay(4), 20s);
  EXPECT_EQ(node_backoff_delay(4'294'967'295u), 20s);
}

TEST(RpcScheduler, LanesTicketOrderAndSpacing) {
  Harness h;
  auto first = h.submit("gate");
  auto f2 = h.submit("f2");
  auto b3 = h.submit("b3", RpcLane::kBackground);
  auto f4 = h.submit("f4");
  auto b5 = h.submit("b5", RpcLane::kBackground);
  h.release_gate();
  // Every caller receives its own result.
  EXPECT_EQ(text_of(first.get()), "gate");
  EXPECT_EQ(text_of(b5.get()), "b5");
  EXPECT_EQ(text_of(b3.get()), "b3");
  EXPECT_EQ(text_of(f4.get()), "f4");
  EXPECT_EQ(text_of(f2.get()), "f2");

  const auto calls = h.calls();
  ASSERT_EQ(calls.size(), 5u);
  std::vector<std::string> order;
  for (const auto& c : calls) order.push_back(c.input);
  EXPECT_EQ(order, (std::vector<std::string>{"gate", "f2", "f4", "b3", "b5"}));
  EXPECT_EQ(calls[0].start, RpcClock::time_point(1000s));  // no gap before the first call
  EXPECT_EQ(calls[1].start - calls[0].end, 50ms);
  EXPECT_EQ(calls[2].start - calls[1].end, 50ms);
  // The background lane's first call waits only the gap after any call; the next one its own
  // gap after it.
  EXPECT_EQ(calls[3].start - calls[2].end, 50ms);
  EXPECT_EQ(calls[4].start - calls[3].end, 2s);
  EXPECT_LE(h.longest_sleep(), Duration(kRpcWaitSlice));
  EXPECT_EQ(h.scheduler().last_request_at(), calls[4].end);
}

// The foreground call goes first; the background job's gap, counted from its lane's own last
// call, is not started again by it.
TEST(RpcScheduler, WaitingBackgroundJobStepsAsideForForeground) {
  Harness h;
  ASSERT_TRUE(h.run("b0", RpcLane::kBackground).has_value());
  std::future<NodeReply> foreground;
  h.on_next_sleep([&] { foreground = h.submit("f1"); });
  auto background = h.submit("b1", RpcLane::kBackground);
  EXPECT_EQ(text_of(background.get()), "b1");
  EXPECT_EQ(text_of(foreground.get()), "f1");
  const auto calls = h.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].input, "f1");
  EXPECT_EQ(calls[1].start - calls[0].end, 50ms);
  EXPECT_EQ(calls[2].input, "b1");
  EXPECT_EQ(calls[2].start - calls[0].end, 2s);
}

// Foreground calls between two background ones run beside the background gap; a background call
// still waits the gap after any call.
TEST(RpcScheduler, BackgroundGapRunsFromTheLanesOwnLastCall) {
  Harness h;
  ASSERT_TRUE(h.run("b0", RpcLane::kBackground).has_value());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(h.run("f").has_value());
  ASSERT_TRUE(h.run("b1", RpcLane::kBackground).has_value());
  auto calls = h.calls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[4].start - calls[0].end, 2s);
  EXPECT_EQ(h.scheduler().last_background_request_at(), calls[4].end);

  // Past the background gap, the next background call follows the last foreground one by the
  // gap after any call.
  while (h.now() - calls[4].end < 2s) ASSERT_TRUE(h.run("f").has_value());
  const auto foreground_end = h.calls().back().end;
  ASSERT_TRUE(h.run("b2", RpcLane::kBackground).has_value());
  calls = h.calls();
  EXPECT_EQ(calls.back().input, "b2");
  EXPECT_EQ(calls.back().start - foreground_end, 50ms);
  EXPECT_EQ(h.scheduler().last_request_at(), calls.back().end);
}

TEST(RpcScheduler, BackoffGrowsAndOneSuccessResetsIt) {
  Harness h;
  const NodeAddress node = node_at(1000);
  EXPECT_FALSE(h.scheduler().node_backoff(node).has_value());
  for (int i = 0; i < 6; ++i) {
    auto reply = h.run("fail");
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), "Lookup failed: boom");
  }
  auto entry = h.scheduler().node_backoff(node);
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->failures, 6u);
  ASSERT_TRUE(entry->retry_at.has_value());
  EXPECT_EQ(*entry->retry_at, h.calls().back().end + 20s);

  ASSERT_TRUE(h.run("ok").has_value());
  entry = h.scheduler().node_backoff(node);
  EXPECT_EQ(entry->failures, 0u);
  EXPECT_FALSE(entry->retry_at.has_value());
  ASSERT_TRUE(h.run("after").has_value());

  const auto calls = h.calls();
  ASSERT_EQ(calls.size(), 8u);
  const std::vector<Duration> expected_gaps = {2s, 5s, 10s, 20s, 20s, 20s, 50ms};
  for (std::size_t i = 1; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].start - calls[i - 1].end, expected_gaps[i - 1]) << "call " << i;
  }
}

TEST(RpcScheduler, HeldBackNodeDelaysEveryQueuedRequest) {
  Harness h;
  ASSERT_FALSE(h.run("fail", RpcLane::kForeground, 1000).has_value());
  const auto failed_at = h.calls().back().end;
  auto gate = h.submit("gate", RpcLane::kForeground, 3000);
  auto held = h.submit("held", RpcLane::kForeground, 1000);
  auto other = h.submit("other", RpcLane::kForeground, 2000);
  h.release_gate();
  ASSERT_TRUE(gate.get() && held.get() && other.get());
  const auto calls = h.calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[2].input, "held");
  EXPECT_EQ(calls[2].start, failed_at + 2s);
  EXPECT_EQ(calls[3].input, "other");
  EXPECT_EQ(calls[3].start - calls[2].end, 50ms);
}

// A transport that throws (no descriptor left, no memory) fails its own request; the worker
// lives on for the next one.
TEST(RpcScheduler, ThrowingTransportFailsOnlyItsRequest) {
  Harness h;
  EXPECT_EQ(text_of(h.run("throw")), "error Lookup failed: Too many open files");
  EXPECT_EQ(h.scheduler().node_backoff(node_at(1000))->failures, 1u);
  EXPECT_EQ(text_of(h.run("next")), "next");
}

// A request the wallet cannot build (a malformed contract hash) fails before the queue: no node
// is asked, none is held back, and the next request goes out without waiting.
TEST(RpcScheduler, RequestTheWalletCannotBuildNeverCountsAgainstTheNode) {
  Harness h;
  ASSERT_TRUE(h.run("first").has_value());
  for (const char* hash : {"zz", "", "00"}) {
    const auto reply =
        h.submit(hash, RpcLane::kForeground, 1000, core::NodeRequestCode::kLoanContract).get();
    ASSERT_FALSE(reply.has_value()) << hash;
    EXPECT_TRUE(reply.error().starts_with("Lookup failed: ")) << reply.error();
    EXPECT_NE(reply.error().find("ontract hash"), std::string::npos) << reply.error();
  }
  EXPECT_EQ(h.calls().size(), 1u);
  EXPECT_EQ(h.scheduler().node_backoff(node_at(1000))->failures, 0u);
  const std::string hash(64, 'a');
  ASSERT_TRUE(h.submit(hash, RpcLane::kForeground, 1000, core::NodeRequestCode::kLoanContract)
                  .get()
                  .has_value());
  const auto calls = h.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].start - calls[0].end, 50ms);
}

TEST(RpcScheduler, OnlyAFailureAfterTheFrameWentOutCarriesTheNote) {
  Harness h;
  EXPECT_EQ(text_of(h.run("fail before")), "error Lookup failed: boom");
  EXPECT_EQ(text_of(h.run("fail after sending")),
            "error Lookup failed: boom (it may have arrived)");
}

// The real transport against a node that never answers: shutting down answers the call on the
// wire and every queued one with the cancellation text, without waiting out the node's limits.
TEST(RpcScheduler, ShutdownAnswersEveryCallerAtOnceWhateverTheNodeDoes) {
  for (const auto& script : {testing::NodeScript{.handshake = testing::HandshakeScript::kSilent},
                             testing::NodeScript{.reply = testing::ReplyScript::kSilent}}) {
    testing::TestNode node(script);
    std::atomic<std::uint64_t> generation{1};
    auto scheduler = std::make_unique<RpcScheduler>();
    std::uint64_t ticket = 1;
    const auto submit = [&](RpcLane lane) {
      RpcJob job;
      job.request.label = "Lookup failed";
      job.request.node = node.endpoint();
      job.request.keys = testing::test_wallet_identity();
      job.ticket = ticket++;
      job.generation = 1;
      job.current_generation = &generation;
      job.lane = lane;
      return scheduler->submit(std::move(job));
    };
    std::vector<std::future<NodeReply>> replies;
    replies.push_back(submit(RpcLane::kForeground));
    while (node.connection_count() == 0) std::this_thread::sleep_for(5ms);
    replies.push_back(submit(RpcLane::kForeground));
    replies.push_back(submit(RpcLane::kBackground));

    const auto start = std::chrono::steady_clock::now();
    scheduler->shutdown();
    replies.push_back(submit(RpcLane::kForeground));
    for (auto& reply : replies) {
      ASSERT_EQ(reply.wait_for(0s), std::future_status::ready);
      EXPECT_EQ(text_of(reply.get()), "error " + std::string(kRpcCancelled));
    }
    scheduler.reset();
    // The node's own limits are 10 and 30 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  }
}

// The person's own call goes out while the automatic worker has a call on the wire and a queue
// held back by the node's 20-second hold-back; its success releases the node for the rest.
TEST(RpcScheduler, PersonCallPassesTheAutomaticQueueAndTheHoldBack) {
  Harness h;
  for (int i = 0; i < 4; ++i) ASSERT_FALSE(h.run("fail").has_value());
  ASSERT_EQ(h.scheduler().node_backoff(node_at(1000))->failures, 4u);
  auto gate = h.submit("gate", RpcLane::kForeground, 2000);
  h.wait_at_gate();
  auto automatic = h.submit("automatic", RpcLane::kForeground, 1000);
  auto background = h.submit("background", RpcLane::kBackground, 1000);

  // Answered while the gate still holds the automatic worker.
  EXPECT_EQ(text_of(h.run("fail by hand", RpcLane::kPerson, 1000)), "error Lookup failed: boom");
  EXPECT_EQ(h.scheduler().node_backoff(node_at(1000))->failures, 5u);
  EXPECT_EQ(text_of(h.run("by hand", RpcLane::kPerson, 1000)), "by hand");
  EXPECT_EQ(h.scheduler().node_backoff(node_at(1000))->failures, 0u);
  EXPECT_EQ(automatic.wait_for(0s), std::future_status::timeout);

  h.release_gate();
  EXPECT_EQ(text_of(automatic.get()), "automatic");
  EXPECT_EQ(text_of(background.get()), "background");
  const auto calls = h.calls();
  std::vector<std::string> order;
  for (const auto& c : calls) order.push_back(c.input);
  ASSERT_EQ(order, (std::vector<std::string>{"fail", "fail", "fail", "fail", "fail by hand",
                                             "by hand", "gate", "automatic", "background"}));
  // The automatic lane keeps its spacing; the hold-back was cleared by the person's success.
  EXPECT_EQ(calls[7].start - calls[6].end, 50ms);
  EXPECT_EQ(calls[8].start - calls[7].end, 50ms);  // the background lane's first call
}

// Choosing another node answers every request for the node that was left at once, in whatever
// step it is: queued on either lane, or taken from the queue and waiting out a hold-back. Requests
// for the chosen node go out as usual; the node left is not counted against.
TEST(RpcScheduler, ChoosingAnotherNodeAnswersTheRequestsForTheNodeLeftAtOnce) {
  Harness h;
  ASSERT_FALSE(h.run("fail", RpcLane::kForeground, 1000).has_value());
  std::vector<std::future<NodeReply>> left;
  // Taken from the queue, waiting out the 2-second hold-back: the choice comes during a slice.
  h.on_next_sleep([&] { h.scheduler().leave_other_nodes(node_at(2000)); });
  left.push_back(h.submit("held back", RpcLane::kForeground, 1000));
  ASSERT_EQ(left.back().wait_for(20s), std::future_status::ready);

  auto gate = h.submit("gate", RpcLane::kForeground, 2000);
  h.wait_at_gate();
  left.push_back(h.submit("queued", RpcLane::kForeground, 1000));
  left.push_back(h.submit("queued background", RpcLane::kBackground, 1000));
  auto chosen = h.submit("chosen", RpcLane::kForeground, 2000);
  h.scheduler().leave_other_nodes(node_at(2000));
  for (auto& reply : left) {
    ASSERT_EQ(reply.wait_for(0s), std::future_status::ready);
    EXPECT_EQ(text_of(reply.get()), "error " + std::string(kRpcNodeLeft));
  }
  EXPECT_EQ(h.scheduler().node_backoff(node_at(1000))->failures, 1u);
  h.release_gate();
  EXPECT_EQ(text_of(chosen.get()), "chosen");
  EXPECT_EQ(text_of(h.run("later", RpcLane::kForeground, 1000)), "later");

  std::vector<std::string> order;
  for (const auto& c : h.calls()) order.push_back(c.input);
  EXPECT_EQ(order, (std::vector<std::string>{"fail", "gate", "chosen", "later"}));
  EXPECT_EQ(h.scheduler().node_backoff(node_at(1000))->failures, 0u);
}

// A call on the wire to the node that was left ends at once against the real transport, whether
// the node is silent in the handshake or after the request frame (then the request's note that
// it may have arrived follows), on the automatic lane and on the person's. The call to the
// chosen node follows on the same lane without waiting out the silent node's limits.
TEST(RpcScheduler, ChoosingAnotherNodeAbandonsTheCallOnTheWireToTheNodeLeft) {
  struct Case {
    const char* name;
    testing::NodeScript script;
    RpcLane lane;
    std::string expected;
  };
  const std::string left(kRpcNodeLeft);
  const std::vector<Case> cases = {
      {"silent handshake",
       {.handshake = testing::HandshakeScript::kSilent},
       RpcLane::kForeground,
       left},
      {"silent after the frame",
       {.reply = testing::ReplyScript::kSilent},
       RpcLane::kForeground,
       left + " (it may have arrived)"},
      {"silent handshake, person's call",
       {.handshake = testing::HandshakeScript::kSilent},
       RpcLane::kPerson,
       left},
  };
  for (const auto& c : cases) {
    testing::TestNode silent(c.script);
    testing::TestNode chosen({.payload = core::Bytes{1}});
    std::atomic<std::uint64_t> generation{1};
    RpcScheduler scheduler;
    std::uint64_t ticket = 1;
    const auto submit = [&](const testing::TestNode& node) {
      RpcJob job;
      job.request.label = "Lookup failed";
      job.request.code = core::NodeRequestCode::kNetworkInfo;
      job.request.node = node.endpoint();
      job.request.keys = testing::test_wallet_identity();
      job.request.sent_note = " (it may have arrived)";
      job.ticket = ticket++;
      job.generation = 1;
      job.current_generation = &generation;
      job.lane = c.lane;
      return scheduler.submit(std::move(job));
    };
    auto on_the_wire = submit(silent);
    if (c.script.reply == testing::ReplyScript::kSilent) {
      // Past the handshake: the frame has reached the node.
      while (silent.connections().empty() || !silent.connections()[0].frame) {
        std::this_thread::sleep_for(5ms);
      }
    } else {
      while (silent.connection_count() == 0) std::this_thread::sleep_for(5ms);
    }
    auto next = submit(chosen);
    scheduler.leave_other_nodes(chosen.endpoint());
    // The silent node's own limits are 10 seconds and more; its timeout texts differ.
    ASSERT_EQ(on_the_wire.wait_for(20s), std::future_status::ready) << c.name;
    EXPECT_EQ(text_of(on_the_wire.get()), "error " + c.expected) << c.name;
    ASSERT_EQ(next.wait_for(20s), std::future_status::ready) << c.name;
    EXPECT_EQ(text_of(next.get()), std::string(1, '\x01')) << c.name;
    EXPECT_FALSE(scheduler.node_backoff(silent.endpoint()).has_value()) << c.name;
  }
}

TEST(RpcScheduler, NodeErrorReplyIsASuccess) {
  Harness h;
  ASSERT_FALSE(h.run("fail").has_value());
  auto reply = h.run("error: not found");
  EXPECT_EQ(text_of(reply), "error: not found");
  EXPECT_EQ(h.scheduler().node_backoff(node_at(1000))->failures, 0u);
}

TEST(RpcScheduler, WalletChangeCancelsQueuedJobsAtPop) {
  Harness h;
  auto gate = h.submit("gate", RpcLane::kForeground, 1000);
  h.wait_at_gate();
  std::vector<std::future<NodeReply>> queued;
  for (int i = 0; i < 5; ++i) {
    queued.push_back(h.submit("fail" + std::to_string(i),
                              i % 2 ? RpcLane::kBackground : RpcLane::kForeground, 2000));
  }
  h.change_wallet();
  h.release_gate();
  ASSERT_TRUE(gate.get().has_value());
  for (auto& job : queued) {
    auto reply = job.get();
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), kRpcCancelled);
  }
  EXPECT_EQ(h.calls().size(), 1u);
  EXPECT_EQ(h.scheduler().last_request_at(), h.calls()[0].end);
  EXPECT_FALSE(h.scheduler().node_backoff(node_at(2000)).has_value());
  // A job submitted under the new wallet goes out.
  EXPECT_EQ(text_of(h.run("new")), "new");
}

// A job taken from the queue still waits out its gap (2 s on the background lane); a wallet
// change meanwhile cancels it, so it never answers for the wallet that is no longer active.
TEST(RpcScheduler, WalletChangeCancelsAJobWaitingOutItsGap) {
  Harness h;
  ASSERT_TRUE(h.run("f0").has_value());
  h.on_next_sleep([&] { h.change_wallet(); });
  auto reply = h.run("f1");
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), kRpcCancelled);
  EXPECT_EQ(h.calls().size(), 1u);
}

TEST(RpcScheduler, BackgroundJobPutBackMeetsTheComparisonAgain) {
  Harness h;
  ASSERT_TRUE(h.run("f0").has_value());
  std::future<NodeReply> foreground;
  h.on_next_sleep([&] {
    h.change_wallet();
    foreground = h.submit("f1");
  });
  auto background = h.run("b1", RpcLane::kBackground);
  ASSERT_FALSE(background.has_value());
  EXPECT_EQ(background.error(), kRpcCancelled);
  EXPECT_EQ(text_of(foreground.get()), "f1");
}

TEST(RpcScheduler, NodeKeysCompareFamilyAddressPortAndScope) {
  Harness h;
  ASSERT_FALSE(h.run("fail", RpcLane::kForeground, 1000).has_value());
  EXPECT_TRUE(h.scheduler().node_backoff(node_at(1000)).has_value());
  EXPECT_FALSE(h.scheduler().node_backoff(node_at(1001)).has_value());
  EXPECT_FALSE(h.scheduler()
                   .node_backoff(NodeAddress(asio::ip::make_address("::ffff:127.0.0.1"), 1000))
                   .has_value());
}

}  // namespace
}  // namespace brevane::app
