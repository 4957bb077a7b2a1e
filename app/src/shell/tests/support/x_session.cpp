/*
 * Gives window tests a private X server, child processes to run against it and an X client that
 * inspects and drives their windows. Spawning a process yields an owner of its pid and output
 * pipe; reads go through one buffer, and destruction kills a child not yet reaped. The server is
 * itself such a child, and its display name is what the client opens. Waits on a child take an
 * absolute deadline, so several steps can share one time budget.
 */
#include "support/x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

namespace brevane::test {
namespace {

// Clamped to zero because poll takes a negative timeout as "wait for ever"; a passed deadline thus
// becomes a single immediate check.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Windows come and go while the test looks at them; a stale id is not a failure of the test.
int ignore_x_error(Display*, XErrorEvent*) {
  // Xlib's default handler ends the process. Returning instead lets the failed request come back
  // to its caller as a zero or null result.
  return 0;
}

// Call it directly after the failing call, before anything else can overwrite errno.
std::string errno_text(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

TempFolder::TempFolder() {
  // mkdtemp replaces the six X characters in place. If it fails, path_ stays empty and the
  // destructor removes nothing.
  std::string pattern = "/tmp/brevane-window-XXXXXX";
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

// Starts argv[0], looked up on this process's PATH, with its standard streams redirected by file
// actions that run in the child. Standard error is inherited unless a file is given.
std::expected<Child, std::string> Child::spawn(const SpawnOptions& options) {
  int out[2] = {-1, -1};
  // Close-on-exec keeps both pipe ends out of other children; the duplicate made on descriptor 1
  // does not carry the flag, so it survives the exec.
  if (options.capture_stdout && pipe2(out, O_CLOEXEC) != 0)
    return std::unexpected(errno_text("pipe"));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.capture_stdout) {
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  if (options.stdin_file) {
    posix_spawn_file_actions_addopen(&actions, 0, options.stdin_file->c_str(), O_RDONLY, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (options.stderr_file) {
    posix_spawn_file_actions_addopen(&actions, 2, options.stderr_file->c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
  }
  if (options.fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, options.fd3, 3);
  // The argument and environment arrays borrow the strings in options, which must stay unchanged
  // until the spawn call returns.
  std::vector<char*> argv;
  for (const auto& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // This is the child's entire environment; nothing is inherited from the test process.
  std::vector<char*> envp;
  for (const auto& e : options.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawnp returns the error number itself, so the message below is built from that value
  // and not from errno.
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or reading would never reach end of output after the child
  // exits.
  if (options.capture_stdout) close(out[1]);
  if (failed != 0) {
    if (options.capture_stdout) close(out[0]);
    return std::unexpected("cannot start " + options.argv[0] + ": " + std::strerror(failed));
  }
  return Child(pid, options.capture_stdout ? out[0] : -1);
}

Child::Child(Child&& other) noexcept
    : pid_(other.pid_),
      out_(other.out_),
      reaped_(other.reaped_),
      status_(other.status_),
      buffer_(std::move(other.buffer_)) {
  // The moved-from object gives up the pid and descriptor, so its destructor neither kills the
  // child nor closes the pipe.
  other.pid_ = -1;
  other.out_ = -1;
}

Child::~Child() {
  // Once reaped, the pid may belong to another process and must not be signalled.
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
}

// Buffered lines are answered before the pipe is touched. With "a\nb" as the whole output, the
// first call gives "a", the second gives nothing, and "b" stays in the buffer for read_rest.
std::optional<std::string> Child::read_line(Clock::time_point deadline) {
  while (true) {
    const auto end = buffer_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return line;
    }
    if (!fill(deadline)) return std::nullopt;
  }
}

// Collects until end of output or the deadline and returns what has arrived either way, so the
// result alone does not tell the two apart.
std::string Child::read_rest(Clock::time_point deadline) {
  while (fill(deadline)) {
  }
  return std::exchange(buffer_, {});
}

// Reads one chunk into the buffer; false at end of output or when the deadline passed.
bool Child::fill(Clock::time_point deadline) {
  if (out_ < 0) return false;
  pollfd p{out_, POLLIN, 0};
  if (poll(&p, 1, remaining_ms(deadline)) <= 0) return false;
  char chunk[4096];
  const ssize_t got = read(out_, chunk, sizeof chunk);
  if (got <= 0) {
    // Closing at end of output sets out_ to -1, which makes later calls return false at once.
    close(out_);
    out_ = -1;
    return false;
  }
  buffer_.append(chunk, static_cast<std::size_t>(got));
  return true;
}

// The status is kept after the first successful wait, so a repeated call returns it again instead
// of waiting on a pid that is gone.
std::optional<int> Child::wait_exit(Clock::time_point deadline) {
  const bool ended = poll_until(deadline, [this] {
    if (reaped_) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    reaped_ = true;
    // A child ended by a signal is reported the way a shell does: SIGKILL, 9, gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  });
  if (!ended) return std::nullopt;
  return status_;
}

std::expected<Finished, std::string> run_to_end(const SpawnOptions& options,
                                                std::chrono::seconds timeout) {
  SpawnOptions capturing = options;
  capturing.capture_stdout = true;
  auto child = Child::spawn(capturing);
  if (!child) return std::unexpected(child.error());
  const auto deadline = Clock::now() + timeout;
  Finished finished;
  // Output is drained before waiting, since a child blocked on a full pipe could not exit. Both
  // steps share one deadline; on a timeout the Child's destructor kills the process.
  finished.out = child->read_rest(deadline);
  auto status = child->wait_exit(deadline);
  if (!status) return std::unexpected(options.argv[0] + " did not end in time");
  finished.status = *status;
  return finished;
}

std::expected<XServer, std::string> XServer::start() {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return std::unexpected(errno_text("pipe"));
  SpawnOptions options;
  // With -displayfd the server picks a free display number itself and writes it to descriptor 3,
  // so parallel runs need not agree on one.
  options.argv = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1600x1000x24"};
  options.env = {"PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin")};
  options.stderr_file = "/dev/null";
  options.fd3 = ready[1];
  auto child = Child::spawn(options);
  // With the parent's write end closed, a server that dies early shows up as end of file below
  // instead of using up the 30 seconds.
  close(ready[1]);
  if (!child) {
    close(ready[0]);
    return std::unexpected(child.error());
  }
  // Xvfb writes its display number once it accepts clients.
  std::string number;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  // The number may arrive in pieces, so only the newline marks it as complete.
  while (number.find('\n') == std::string::npos) {
    pollfd p{ready[0], POLLIN, 0};
    if (poll(&p, 1, remaining_ms(deadline)) <= 0) break;
    char chunk[32];
    const ssize_t got = read(ready[0], chunk, sizeof chunk);
    if (got <= 0) break;
    number.append(chunk, static_cast<std::size_t>(got));
  }
  close(ready[0]);
  if (number.find('\n') == std::string::npos) return std::unexpected("Xvfb did not start");
  number.erase(number.find('\n'));
  // "99\n" becomes the display name ":99". The returned object takes over the child, and with it
  // the server's lifetime.
  return XServer(std::move(*child), ":" + number);
}

std::expected<XClient, std::string> XClient::open(const std::string& display_name) {
  // The handler is set for the whole process, not just this connection, and before any request is
  // made.
  XSetErrorHandler(ignore_x_error);
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return std::unexpected("cannot open display " + display_name);
  return XClient(display);
}

XClient::~XClient() {
  if (display_) XCloseDisplay(display_);
}

// Looks only at direct children of the root window. Override-redirect windows, such as menus and
// tooltips, are left out, as is a window that vanishes between the query and the attribute call.
std::vector<unsigned long> XClient::mapped_windows() {
  std::vector<unsigned long> found;
  Window root_return = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children,
                  &count)) {
    return found;
  }
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, children[i], &attributes) &&
        attributes.map_state == IsViewable && !attributes.override_redirect) {
      found.push_back(children[i]);
    }
  }
  if (children) XFree(children);
  return found;
}

std::vector<unsigned long> XClient::windows_titled(const std::string& title) {
  std::vector<unsigned long> found;
  for (const unsigned long window : mapped_windows()) {
    char* name = nullptr;
    if (XFetchName(display_, window, &name) && name) {
      if (title == name) found.push_back(window);
      XFree(name);
    }
  }
  return found;
}

// A property that is absent or unreadable leaves its field at the default, so one missing hint
// does not hide the others.
WindowFacts XClient::facts(unsigned long window) {
  WindowFacts facts;
  facts.id = window;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display_, window, &attributes)) {
    facts.width = attributes.width;
    facts.height = attributes.height;
  }
  XSizeHints hints{};
  long supplied = 0;
  // The hints can exist without a minimum size; the flag tells whether those two members were set.
  if (XGetWMNormalHints(display_, window, &hints, &supplied) && (hints.flags & PMinSize)) {
    facts.minimum_size = std::pair{hints.min_width, hints.min_height};
  }
  const Atom icon_atom = XInternAtom(display_, "_NET_WM_ICON", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  // Length 2 asks for just the first two 32-bit items, the width and height that precede the first
  // icon's pixels.
  if (XGetWindowProperty(display_, window, icon_atom, 0, 2, False, XA_CARDINAL, &type, &format,
                         &items, &after, &data) == Success &&
      data) {
    if (items == 2) {
      // Xlib hands out format 32 items as long, even where long has 64 bits, so reading them as
      // int would misplace the second value.
      const auto* values = reinterpret_cast<const long*>(data);
      facts.icon_size = std::pair{static_cast<int>(values[0]), static_cast<int>(values[1])};
    }
    XFree(data);
  }
  Atom* protocols = nullptr;
  int protocol_count = 0;
  const Atom delete_atom = XInternAtom(display_, "WM_DELETE_WINDOW", False);
  if (XGetWMProtocols(display_, window, &protocols, &protocol_count)) {
    for (int i = 0; i < protocol_count; ++i) facts.accepts_delete |= protocols[i] == delete_atom;
    XFree(protocols);
  }
  return facts;
}

// Samples every fourth pixel in both directions and stops at 16 colours, enough to tell a drawn
// page from a blank one. The result is therefore 0 to 16, with 0 meaning the window could not be
// read.
std::size_t XClient::distinct_colours(unsigned long window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display_, window, &attributes)) return 0;
  XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return 0;
  std::set<unsigned long> colours;
  for (int y = 0; y < attributes.height && colours.size() < 16; y += 4) {
    for (int x = 0; x < attributes.width && colours.size() < 16; x += 4) {
      colours.insert(XGetPixel(image, x, y));
    }
  }
  XDestroyImage(image);
  return colours.size();
}

// Sends the message a window manager sends when the user clicks close; the program receives it and
// decides what to do, and the window is not destroyed here.
void XClient::send_close_request(unsigned long window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &event);
  // No reply is awaited, so the request must be pushed out of Xlib's buffer explicitly.
  XFlush(display_);
}

bool XClient::destroy_clipboard_owner() {
  const Window owner = XGetSelectionOwner(display_, XInternAtom(display_, "CLIPBOARD", False));
  if (owner == None) return false;
  // Destroying the owner window makes the X server clear the selection's ownership. The XSync
  // waits until that has been processed, so a caller sees the result on return.
  XDestroyWindow(display_, owner);
  XSync(display_, False);
  return true;
}

void XClient::focus(unsigned long window) {
  XRaiseWindow(display_, window);
  XSetInputFocus(display_, window, RevertToParent, CurrentTime);
  XSync(display_, False);
}

// Each string is a chord of keysym names joined by '+', typed into whichever window has the focus.
void XClient::press_keys(const std::vector<std::string>& keys) {
  for (const std::string& chord : keys) {
    std::vector<unsigned int> codes;
    for (std::size_t at = 0; at <= chord.size();) {
      const std::size_t plus = chord.find('+', at + 1);
      // For "Control_L+v" the first pass finds the plus at 9 and takes "Control_L"; the second
      // starts at 10, finds none and takes "v".
      const std::string name = chord.substr(at, plus == std::string::npos ? plus : plus - at);
      // A keycode names a physical key, so "A" presses the same key as "a"; a capital needs Shift
      // in the chord.
      codes.push_back(XKeysymToKeycode(display_, XStringToKeysym(name.c_str())));
      if (plus == std::string::npos) break;
      at = plus + 1;
    }
    for (const unsigned int code : codes) XTestFakeKeyEvent(display_, code, True, CurrentTime);
    // Releasing in reverse order keeps the modifiers held until the last key is up.
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
      XTestFakeKeyEvent(display_, *code, False, CurrentTime);
    }
    XSync(display_, False);
  }
}

}  // namespace brevane::test
