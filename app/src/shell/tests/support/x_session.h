#pragma once
// Test scaffolding for the desktop window: child processes with captured output, a private Xvfb
// server, and an X client that reads what a window manager would see and sends what it would send.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace brevane::test {

using Clock = std::chrono::steady_clock;
// WebKit starts slowly on a small, busy machine.
inline constexpr std::chrono::seconds kStartTimeout{120};

// A folder under /tmp removed with everything in it when destroyed.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct SpawnOptions {
  std::vector<std::string> argv;
  std::vector<std::string> env;  // the whole environment, "NAME=value"
  bool capture_stdout = false;
  std::optional<std::filesystem::path> stdin_file;
  std::optional<std::filesystem::path> stderr_file;  // else the test's own stderr
  int fd3 = -1;                                      // handed to the child as descriptor 3
};

// A child process; killed (SIGKILL) and reaped when destroyed if it still runs.
class Child {
 public:
  static std::expected<Child, std::string> spawn(const SpawnOptions& options);
  Child(Child&& other) noexcept;
  Child& operator=(Child&&) = delete;
  ~Child();

  // The next line of standard output without its line end, or nothing at end of output or when
  // the deadline passes.
  std::optional<std::string> read_line(Clock::time_point deadline);
  // Everything the child writes to standard output until it closes it or the deadline passes.
  std::string read_rest(Clock::time_point deadline);
  // The exit status once the child has ended, or nothing when the deadline passes first.
  // A child ended by a signal reports 128 + the signal number.
  std::optional<int> wait_exit(Clock::time_point deadline);
  pid_t pid() const { return pid_; }

 private:
  Child(pid_t pid, int out) : pid_(pid), out_(out) {}
  pid_t pid_ = -1;
  int out_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  std::string buffer_;
  bool fill(Clock::time_point deadline);
};

// Runs a program to its end and answers its exit status and standard output.
struct Finished {
  int status = -1;
  std::string out;
};
std::expected<Finished, std::string> run_to_end(const SpawnOptions& options,
                                                std::chrono::seconds timeout);

// A private Xvfb server (no TCP listener) on a display number it picks itself.
class XServer {
 public:
  static std::expected<XServer, std::string> start();
  const std::string& display_name() const { return name_; }

 private:
  XServer(Child child, std::string name) : child_(std::move(child)), name_(std::move(name)) {}
  Child child_;
  std::string name_;
};

struct WindowFacts {
  unsigned long id = 0;
  int width = 0;
  int height = 0;
  std::optional<std::pair<int, int>> minimum_size;
  std::optional<std::pair<int, int>> icon_size;  // first image of _NET_WM_ICON
  bool accepts_delete = false;                   // WM_DELETE_WINDOW listed in WM_PROTOCOLS
};

// An Xlib connection to one display.
class XClient {
 public:
  static std::expected<XClient, std::string> open(const std::string& display_name);
  XClient(XClient&& other) noexcept : display_(other.display_) { other.display_ = nullptr; }
  XClient& operator=(XClient&&) = delete;
  ~XClient();

  // Mapped top-level windows with exactly this title.
  std::vector<unsigned long> windows_titled(const std::string& title);
  // Mapped top-level windows of any title.
  std::vector<unsigned long> mapped_windows();
  WindowFacts facts(unsigned long window);
  // The number of distinct pixel values in the window's current picture.
  std::size_t distinct_colours(unsigned long window);
  // A window manager's close request: a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW.
  void send_close_request(unsigned long window);
  // Destroys the window that owns the CLIPBOARD selection now, as any client of the display may;
  // answers whether there was one.
  bool destroy_clipboard_owner();
  // Gives the window the keyboard focus, as a window manager does for the window clicked.
  void focus(unsigned long window);
  // Presses and releases the keys, as a person at the keyboard does: each entry one key symbol
  // name ("5", "BackSpace"), or several held together ("Control_L+q").
  void press_keys(const std::vector<std::string>& keys);

 private:
  explicit XClient(Display* display) : display_(display) {}
  Display* display_;
};

// Polls fn every 20 ms until it answers true or the deadline passes; answers the last result.
template <typename Fn>
bool poll_until(Clock::time_point deadline, Fn&& fn) {
  while (true) {
    if (fn()) return true;
    if (Clock::now() >= deadline) return false;
    struct timespec pause {
      0, 20'000'000
    };
    nanosleep(&pause, nullptr);
  }
}

}  // namespace brevane::test
