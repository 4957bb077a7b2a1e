#pragma once
// fork() for a test whose child runs the program's own code while the test process has threads
// of its own (the headless window thread, the command pool). A thread inside the allocator at the
// moment of the fork leaves the allocator's lock held in the child for good: the C library takes
// its allocator's locks around a fork, but the sanitizers' allocator of GCC 12 does not, and such
// a child hung at its first allocation. So the fork waits (up to a few seconds) until every other
// thread of the process is asleep; they wake only for work this thread gives them.
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace brevane::testing {

// True when every thread of this process but the caller is asleep (state S in its stat line).
inline bool other_threads_asleep() {
  const std::string self = std::to_string(::gettid());
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    if (task.path().filename() == self) continue;
    std::ifstream in(task.path() / "stat");
    std::string line;
    if (!std::getline(in, line)) continue;  // the thread ended meanwhile
    const auto end_of_name = line.rfind(") ");
    if (end_of_name == std::string::npos || end_of_name + 2 >= line.size()) return false;
    if (line[end_of_name + 2] != 'S') return false;
  }
  return !error;
}

inline pid_t fork_with_other_threads_asleep() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!other_threads_asleep() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return ::fork();
}

}  // namespace brevane::testing
