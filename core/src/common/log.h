#pragma once
// A small logging facade: records carry a level and a target (the emitting module's path, such
// as "brevane::wallets::load_wallets"). No sink is installed by default, so records are dropped;
// tests install a capturing sink. Never log a secret.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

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

// The few lines the program itself prints as part of its behaviour (not diagnostics): the line
// and its line end go to standard output or standard error in one piece, then the stream is
// flushed, so lines from concurrent callers never interleave.
enum class ConsoleStream { kStdout, kStderr };
void print_console_line(ConsoleStream stream, std::string_view line);

}  // namespace brevane::core
