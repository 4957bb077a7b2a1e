/*
 * Hands log records to one process-wide, replaceable sink, whose pointer is read and swapped under
 * a mutex, and prints console lines under a separate one.
 */
#include "common/log.h"

#include <iostream>
#include <memory>
#include <utility>

namespace brevane::core {
namespace {

std::mutex& sink_mutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<const LogSink>& current_sink() {
  static std::shared_ptr<const LogSink> sink;
  return sink;
}

}  // namespace

LogSink set_log_sink(LogSink sink) {
  std::shared_ptr<const LogSink> next;
  if (sink) next = std::make_shared<const LogSink>(std::move(sink));
  std::lock_guard lock(sink_mutex());
  auto previous = std::exchange(current_sink(), std::move(next));
  return previous ? *previous : LogSink{};
}

void log_record(LogLevel level, std::string_view target, std::string_view message) {
  std::shared_ptr<const LogSink> sink;
  {
    // The lock covers only the pointer copy, so a sink may itself log or replace the sink without
    // deadlock, and the shared pointer keeps it alive if it is replaced meanwhile. Several threads
    // can therefore be inside a sink at once.
    std::lock_guard lock(sink_mutex());
    sink = current_sink();
  }
  if (sink) (*sink)(LogRecord{level, std::string(target), std::string(message)});
}

void print_console_line(ConsoleStream stream, std::string_view line) {
  static std::mutex console_mutex;
  std::lock_guard lock(console_mutex);
  std::ostream& out = stream == ConsoleStream::kStdout ? std::cout : std::cerr;
  out << line << '\n';
  out.flush();
}

}  // namespace brevane::core
