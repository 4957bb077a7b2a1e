/*
 * Runs posted tasks on threads that start on demand and end after sitting idle. `post` queues a
 * task, then wakes a waiting thread or starts one; `work` is the loop those threads run. One mutex
 * guards the queue, both thread lists and the idle count, and is released while a task runs or a
 * thread is joined.
 */
#include "command_contract/task_pool.h"

#include <utility>

namespace brevane::app {

TaskPool::TaskPool(std::size_t max_threads, std::chrono::milliseconds idle_timeout)
    : max_threads_(max_threads == 0 ? 1 : max_threads), idle_timeout_(idle_timeout) {}

TaskPool::~TaskPool() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  wake_.notify_all();
  // The lock is released around the join because workers need it to drain the queue and return.
  while (!threads_.empty()) {
    auto node = threads_.extract(threads_.begin());
    lock.unlock();
    node.mapped().join();
    lock.lock();
  }
  join_retired(lock);
}

void TaskPool::post(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  join_retired(lock);
  queue_.push_back(std::move(task));
  // A woken thread stays in `idle_` until it gets the lock, so the count is held against the whole
  // queue: with one idle thread, a second quick post sees 1 < 2 and starts another.
  if (idle_ >= queue_.size() || threads_.size() >= max_threads_) {
    wake_.notify_one();
    return;
  }
  // The new thread waits for the mutex held here, so its `threads_` entry exists before it can
  // look itself up.
  std::thread thread([this] { work(); });
  const auto id = thread.get_id();
  threads_.emplace(id, std::move(thread));
}

std::size_t TaskPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void TaskPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!queue_.empty()) {
      auto task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      task();
      task = nullptr;  // the task's captures go before the lock is taken again
      lock.lock();
      continue;
    }
    if (stopping_) return;  // the destructor joins this thread
    ++idle_;
    const bool woken =
        wake_.wait_for(lock, idle_timeout_, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (!woken && !stopping_) {
      // A thread cannot join itself: hand it over to the next post or the destructor.
      auto node = threads_.extract(std::this_thread::get_id());
      if (!node.empty()) retired_.push_back(std::move(node.mapped()));
      return;
    }
  }
}

void TaskPool::join_retired(std::unique_lock<std::mutex>& lock) {
  while (!retired_.empty()) {
    auto thread = std::move(retired_.back());
    retired_.pop_back();
    lock.unlock();
    thread.join();
    lock.lock();
  }
}

}  // namespace brevane::app
