/*
 * Lets a test read back what was logged: the constructor swaps in a sink that appends under a
 * mutex, and records() copies under the same mutex.
 */
#pragma once
// Collects every log record while it lives; restores the previous sink when destroyed.
#include <mutex>
#include <utility>
#include <vector>

#include "common/log.h"

namespace brevane::testing {

class CapturingLogSink {
 public:
  CapturingLogSink() {
    previous_ = core::set_log_sink([this](const core::LogRecord& r) {
      std::lock_guard lock(mutex_);
      records_.push_back(r);
    });
  }
  // Nested instances must end in reverse order, or a sink pointing at a dead object is
  // reinstalled.
  ~CapturingLogSink() { core::set_log_sink(std::move(previous_)); }
  CapturingLogSink(const CapturingLogSink&) = delete;
  CapturingLogSink& operator=(const CapturingLogSink&) = delete;

  std::vector<core::LogRecord> records() const {
    std::lock_guard lock(mutex_);
    return records_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<core::LogRecord> records_;
  core::LogSink previous_;
};

}  // namespace brevane::testing
