#pragma once
// A small logging facade: records carry a level and a target (the emitting module's path, such
// as "brevane::wallets::load_wallets"). No sink is installed by default, so records are dropped;
// tests install a CapturingLogSink. Never log a secret.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace brevane::core {

enum class LogLevel { kError, kWarn, kInfo, kDebug, kTrace };

struct LogRecord {
  LogLevel level;
  std::string target;
  std::string message;
  friend bool operator==(const LogRecord&, const LogRecord&) = default;
};

using LogSink = std::function<void(const LogRecord&)>;

// Replaces the process-wide sink (an empty function removes it) and returns the previous one.
LogSink set_log_sink(LogSink sink);

void log_record(LogLevel level, std::string_view target, std::string_view message);
inline void log_error(std::string_view target, std::string_view message) {
  log_record(LogLevel::kError, target, message);
}

// Collects every record while it lives; restores the previous sink when destroyed.
class CapturingLogSink {
 public:
  CapturingLogSink() {
    previous_ = set_log_sink([this](const LogRecord& r) {
      std::lock_guard lock(mutex_);
      records_.push_back(r);
    });
  }
  ~CapturingLogSink() { set_log_sink(std::move(previous_)); }
  CapturingLogSink(const CapturingLogSink&) = delete;
  CapturingLogSink& operator=(const CapturingLogSink&) = delete;

  std::vector<LogRecord> records() const {
    std::lock_guard lock(mutex_);
    return records_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<LogRecord> records_;
  LogSink previous_;
};

}  // namespace brevane::core
