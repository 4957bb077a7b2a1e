#pragma once
// The pool that runs task commands. Command bodies block (files, dialogs, the node scheduler's
// answer), so a task never waits for a free thread while fewer than `max_threads` exist: a post
// that finds no idle thread starts a new one. Threads idle for `idle_timeout` end.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace brevane::app {

class TaskPool {
 public:
  explicit TaskPool(std::size_t max_threads = 512,
                    std::chrono::milliseconds idle_timeout = std::chrono::seconds(30));
  // Runs what is queued, then joins every thread.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Queues `task`; returns at once. At the cap, tasks wait for a thread to come free.
  void post(std::function<void()> task);

  std::size_t thread_count() const;

 private:
  void work();
  void join_retired(std::unique_lock<std::mutex>& lock);

  const std::size_t max_threads_;
  const std::chrono::milliseconds idle_timeout_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::map<std::thread::id, std::thread> threads_;
  std::vector<std::thread> retired_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace brevane::app
