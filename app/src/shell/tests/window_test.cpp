// The desktop window under a private Xvfb server, driven as a user and a window manager would:
// its X window, the page's command bridge, the navigation lock, the clipboard on close.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "build_paths.h"
#include "shell/window_shell.h"
#include "support/x_session.h"

namespace brevane::test {
namespace {

using nlohmann::json;

std::string env_or(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value ? value : fallback;
}

// What the probe printed until the page reported "done" (or the output ended).
struct ProbeOutput {
  std::map<std::string, json> reports;
  std::vector<std::string> refused;
  std::vector<std::string> opened;
  bool done = false;
};

// The runs of pages of [start, end) that hold memory (in RAM or swapped out), from the process's
// page map: the web engine reserves tens of gigabytes it never touches.
std::vector<std::pair<unsigned long, unsigned long>> pages_in_use(int pagemap, unsigned long start,
                                                                  unsigned long end) {
  constexpr unsigned long kPage = 4096;
  constexpr std::uint64_t kPresent = std::uint64_t{1} << 63;
  constexpr std::uint64_t kSwapped = std::uint64_t{1} << 62;
  std::vector<std::pair<unsigned long, unsigned long>> runs;
  std::vector<std::uint64_t> entries(512);
  for (unsigned long page = start / kPage; page < end / kPage;) {
    const std::size_t count = std::min<unsigned long>(entries.size(), end / kPage - page);
    const ssize_t got = ::pread(pagemap, entries.data(), count * 8, static_cast<off_t>(page * 8));
    if (got <= 0) break;
    for (std::size_t i = 0; i < static_cast<std::size_t>(got) / 8; ++i, ++page) {
      if (!(entries[i] & (kPresent | kSwapped))) continue;
      if (!runs.empty() && runs.back().second == page * kPage) {
        runs.back().second += kPage;
      } else {
        runs.emplace_back(page * kPage, (page + 1) * kPage);
      }
    }
  }
  return runs;
}

// Every place where one of the needles lies in the memory of a running process, as "<needle
// index> in <mapping> +<offset>". Mappings of files that cannot be written (programs, libraries,
// fonts) are skipped: they hold what is on disk, never what the process was sent. `bytes_read`
// tells how much was looked at.
std::vector<std::string> find_in_memory(pid_t pid, const std::vector<std::string>& needles,
                                        std::size_t& bytes_read) {
  std::vector<std::string> found;
  bytes_read = 0;
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream maps(proc + "/maps");
  const int mem = ::open((proc + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  const int pagemap = ::open((proc + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
  if (!maps || mem < 0 || pagemap < 0) return {"cannot read the process's memory"};
  std::size_t longest = 0;
  for (const std::string& needle : needles) longest = std::max(longest, needle.size());
  std::vector<std::pair<std::string, std::pair<unsigned long, unsigned long>>> regions;
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode, name;
    fields >> range >> perms >> offset >> device >> inode;
    std::getline(fields >> std::ws, name);
    if (perms.size() < 2 || perms[0] != 'r') continue;
    const bool file_on_disk =
        name.starts_with('/') && !name.starts_with("/memfd:") && !name.ends_with("(deleted)");
    if (file_on_disk && perms[1] != 'w') continue;
    const auto dash = range.find('-');
    regions.emplace_back(name.empty() ? "[anonymous]" : name,
                         std::pair{std::stoul(range.substr(0, dash), nullptr, 16),
                                   std::stoul(range.substr(dash + 1), nullptr, 16)});
  }
  std::vector<char> chunk;
  for (const auto& [name, region] : regions) {
    for (const auto& [start, end] : pages_in_use(pagemap, region.first, region.second)) {
      constexpr std::size_t kChunk = std::size_t{16} << 20;
      for (unsigned long at = start; at < end; at += kChunk) {
        const std::size_t want = std::min<std::size_t>(kChunk + longest, end - at);
        chunk.resize(want);
        const ssize_t got = ::pread(mem, chunk.data(), want, static_cast<off_t>(at));
        if (got <= 0) break;  // [vvar] and the like cannot be read
        bytes_read += static_cast<std::size_t>(got);
        for (std::size_t i = 0; i < needles.size(); ++i) {
          const char* from = chunk.data();
          const char* last = chunk.data() + got;
          while (const void* hit = ::memmem(from, static_cast<std::size_t>(last - from),
                                            needles[i].data(), needles[i].size())) {
            const auto* place = static_cast<const char*>(hit);
            // A hit inside the overlap is found again by the next chunk.
            if (place - chunk.data() < static_cast<std::ptrdiff_t>(kChunk)) {
              std::ostringstream where;
              where << i << " in " << name << " +0x" << std::hex
                    << (at + static_cast<unsigned long>(place - chunk.data()) - region.first);
              found.push_back(where.str());
            }
            from = place + 1;
          }
        }
      }
    }
  }
  ::close(pagemap);
  ::close(mem);
  return found;
}

// The text as UTF-16LE, the other form the web engine keeps strings in.
std::string utf16le(std::string_view ascii) {
  std::string out;
  for (const char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

class DesktopWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_.path().empty());
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(temp_.path() / "run");
    std::filesystem::permissions(temp_.path() / "run", std::filesystem::perms::owner_all);
    auto server = XServer::start();
    ASSERT_TRUE(server) << server.error();
    server_.emplace(std::move(*server));
    auto client = XClient::open(server_->display_name());
    ASSERT_TRUE(client) << client.error();
    x_.emplace(std::move(*client));
  }

  std::filesystem::path home() const { return temp_.path() / "home"; }
  std::filesystem::path stderr_path() const { return temp_.path() / "stderr.txt"; }

  // The environment of a fresh user session on this display: its own HOME and settings path,
  // no session bus, no accessibility bus.
  std::vector<std::string> session_env(bool with_display = true) const {
    std::vector<std::string> env = {
        "PATH=" + env_or("PATH", "/usr/bin:/bin"),
        "HOME=" + home().string(),
        "SETTINGS_PATH=" + (temp_.path() / "settings.ini").string(),
        "XDG_RUNTIME_DIR=" + (temp_.path() / "run").string(),
        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (temp_.path() / "no-bus").string(),
        "NO_AT_BRIDGE=1",
        "GSETTINGS_BACKEND=memory",
        // GTK and WebKit keep caches alive until exit; only our own faults matter here.
        "ASAN_OPTIONS=detect_leaks=0",
    };
    if (with_display) env.push_back("DISPLAY=" + server_->display_name());
    return env;
  }

  // The probe on the test page, its dialogs answered by one scripted open-file answer; or, with
  // another start page, with the desktop's own dialogs.
  Child start_probe(const std::string& start_page = "/index.html",
                    const std::string& folder = brevane::testing::test_page_dir()) {
    SpawnOptions options;
    options.argv = {brevane::testing::window_probe(), folder, start_page};
    options.env = session_env();
    if (start_page == "/index.html") {
      const auto dialogs = temp_.path() / "dialogs.json";
      std::ofstream(dialogs) << R"([{"expect":"open","path":"/srv/chosen/settings.ini"}])";
      options.env.push_back("BREVANE_TEST_DIALOGS=" + dialogs.string());
    }
    options.capture_stdout = true;
    options.stderr_file = stderr_path();
    auto child = Child::spawn(options);
    EXPECT_TRUE(child) << child.error();
    return std::move(*child);
  }

  unsigned long wait_for_main_window() {
    std::vector<unsigned long> found;
    poll_until(Clock::now() + kStartTimeout, [&] {
      found = x_->windows_titled("Brevane Wallet");
      return !found.empty();
    });
    EXPECT_EQ(found.size(), 1u) << "main windows mapped: " << found.size();
    return found.empty() ? 0 : found.front();
  }

  // What the probe printed until the page reported `until` (or the output ended).
  ProbeOutput read_until_done(Child& probe, const std::string& until = "done") {
    ProbeOutput output;
    const auto deadline = Clock::now() + kStartTimeout;
    while (!output.done) {
      auto line = probe.read_line(deadline);
      if (!line) break;
      const auto space = line->find(' ');
      const std::string kind = line->substr(0, space);
      const std::string rest = space == std::string::npos ? "" : line->substr(space + 1);
      if (kind == "report") {
        const json report = json::parse(rest);
        output.reports[report.at("key").get<std::string>()] = report.at("value");
        output.done = report.at("key") == until;
      } else if (kind == "refused") {
        output.refused.push_back(rest);
      } else if (kind == "opened") {
        output.opened.push_back(rest);
      }
    }
    return output;
  }

  std::string probe_stderr() const {
    std::ifstream in(stderr_path());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::expected<Finished, std::string> xclip(std::vector<std::string> args) {
    SpawnOptions options;
    options.argv = {"xclip", "-selection", "clipboard"};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.env = session_env();
    options.stderr_file = "/dev/null";
    return run_to_end(options, std::chrono::seconds(30));
  }

  // What a paste of the clipboard's text gets now ("" when nothing can be pasted).
  std::string pasted() {
    auto read = xclip({"-o"});
    return read ? read->out : "";
  }

  // A copy of the wallet's own page as `name`, with `script` (from the test page folder) loaded
  // before the page's own scripts so that it sees them all run; answers the copy's folder.
  std::filesystem::path wallet_page_with(const std::string& script, const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path page = temp_.path() / "page";
    fs::remove_all(page);
    fs::copy(brevane::testing::frontend_dir(), page, fs::copy_options::recursive);
    fs::copy_file(fs::path(brevane::testing::test_page_dir()) / script, page / script);
    std::ifstream in(page / "index.html");
    std::string html{std::istreambuf_iterator<char>(in), {}};
    const auto first_script = html.find("<script");
    EXPECT_NE(first_script, std::string::npos);
    if (first_script != std::string::npos) {
      html.insert(first_script, "<script src=\"" + script + "\"></script>\n    ");
    }
    std::ofstream(page / name) << html;
    return page;
  }

  // The reports of a page that must reach "done" without reporting a failure; else a failure that
  // says how the probe ended.
  void read_page_reports(Child& probe, ProbeOutput& out) {
    out = read_until_done(probe);
    ASSERT_TRUE(out.done) << "exit status " << probe.wait_exit(Clock::now()).value_or(-1) << "\n"
                          << probe_stderr();
    ASSERT_FALSE(out.reports.contains("failed")) << out.reports.at("failed");
  }

  // Runs the probe on `page` until the page reports done, then closes the window: it must end
  // with status 0.
  void run_page_then_close(const std::string& page, ProbeOutput& out) {
    Child probe = start_probe(page);
    const unsigned long window = wait_for_main_window();
    ASSERT_NE(window, 0u) << probe_stderr();
    ASSERT_NO_FATAL_FAILURE(read_page_reports(probe, out));
    x_->send_close_request(window);
    EXPECT_EQ(probe.wait_exit(Clock::now() + kStartTimeout), 0) << probe_stderr();
  }

  // The one mapped window other than `window`, once there is exactly one.
  unsigned long wait_for_other_window(unsigned long window) {
    std::vector<unsigned long> others;
    poll_until(Clock::now() + kStartTimeout, [&] {
      others = x_->mapped_windows();
      std::erase(others, window);
      return others.size() == 1;
    });
    return others.size() == 1 ? others.front() : 0;
  }

  TempFolder temp_;
  std::optional<XServer> server_;
  std::optional<XClient> x_;
};

TEST_F(DesktopWindow, OpensOneFramedMainWindowWithItsSizesIconAndPage) {
  Child probe = start_probe();
  const unsigned long window = wait_for_main_window();
  ASSERT_NE(window, 0u) << probe_stderr();
  const WindowFacts facts = x_->facts(window);
  EXPECT_EQ(facts.width, 1180);
  EXPECT_EQ(facts.height, 760);
  EXPECT_EQ(facts.minimum_size, (std::pair{360, 620}));
  EXPECT_EQ(facts.icon_size, (std::pair{147, 147}));
  EXPECT_TRUE(facts.accepts_delete);

  ASSERT_TRUE(read_until_done(probe).done) << probe_stderr();
  // The page paints a coloured background, a light heading and text: a blank or failed view
  // shows one or two colours.
  std::size_t colours = 0;
  EXPECT_TRUE(poll_until(Clock::now() + kStartTimeout,
                         [&] {
                           colours = x_->distinct_colours(window);
                           return colours >= 3;
                         }))
      << "distinct colours: " << colours;
}

// The wallet's own page in the window's web engine: all its scripts run, and every view and every
// transaction form opens, with no script error and no unhandled rejection (no wallet is loaded,
// so each screen shows its empty state).
TEST_F(DesktopWindow, WalletPageOpensEveryViewAndFormWithoutAScriptError) {
  namespace fs = std::filesystem;
  const fs::path page = temp_.path() / "page";
  fs::copy(brevane::testing::frontend_dir(), page, fs::copy_options::recursive);
  fs::copy_file(fs::path(brevane::testing::test_page_dir()) / "real_page_views.js",
                page / "real_page_views.js");
  // The checker runs first, so that it sees every script of the page run.
  std::ifstream in(page / "index.html");
  std::string html{std::istreambuf_iterator<char>(in), {}};
  const auto first_script = html.find("<script");
  ASSERT_NE(first_script, std::string::npos);
  html.insert(first_script, "<script src=\"real_page_views.js\"></script>\n    ");
  std::ofstream(page / "views.html") << html;

  Child probe = start_probe("/views.html", page.string());
  ASSERT_NE(wait_for_main_window(), 0u) << probe_stderr();
  const ProbeOutput output = read_until_done(probe);
  ASSERT_TRUE(output.done) << probe_stderr();
  EXPECT_EQ(output.reports.at("errors"), json::array());
  const json views = json::parse(R"([
      ["dashboard", ["dashboard-view"]], ["send", ["transaction-view"]],
      ["receive", ["receive-view"]], ["history", ["history-view"]], ["assets", ["assets-view"]],
      ["nfts", ["nfts-view"]], ["loans", ["loans-view"]], ["marketing", ["marketing-view"]],
      ["addressdata", ["address-data-view"]], ["addressbook", ["addressbook-view"]],
      ["settings", ["settings-view"]]])");
  EXPECT_EQ(output.reports.at("views"), views);
  const json& forms = output.reports.at("forms");
  ASSERT_EQ(forms.size(), 12u) << forms.dump();
  for (const auto& form : forms) EXPECT_EQ(form[1], json::array({form[0]})) << form.dump();
}

TEST_F(DesktopWindow, PageReachesCommandsOnlyThroughTheBridgeAndStaysInItsOrigin) {
  Child probe = start_probe();
  const ProbeOutput out = read_until_done(probe);
  ASSERT_TRUE(out.done) << probe_stderr();

  EXPECT_EQ(out.reports.at("invoke_type"), "function");
  json status = out.reports.at("status");
  EXPECT_TRUE(status.value("settings_path", "").ends_with("settings.ini")) << status;
  status.erase("settings_path");
  EXPECT_EQ(status,
            json::parse(R"({"app_name":"Brevane Wallet","network":"testnet","bridge":"ready"})"));
  // A refused command rejects with the plain error text, not an Error object.
  EXPECT_EQ(out.reports.at("unknown"),
            json::parse(R"({"type":"string","text":"Command no_such_command not found"})"));
  // The policy allows only the page's own scripts: the inline one never ran.
  EXPECT_FALSE(out.reports.contains("inline_script_ran"));
  // A subframe of the app's own origin gets no invoke, and its message without the top frame's
  // token is refused.
  EXPECT_EQ(out.reports.at("subframe"), json::parse(R"({"has_invoke":"undefined","answer":
      {"ok":false,"error":"Command bridge refused a message from outside the app."}})"));
  // The settings path picker's open-file dialog took the scripted answer.
  EXPECT_EQ(out.reports.at("dialog"), "/srv/chosen/settings.ini");

  EXPECT_NE(std::ranges::find(out.refused, "http://127.0.0.1:65000/outside"), out.refused.end());
  EXPECT_EQ(out.reports.at("location"), "brevane://app/index.html");
  EXPECT_EQ(out.reports.at("window_open"), true);
  // Only the allowed link reaches the browser; neither open made a window.
  EXPECT_EQ(out.opened, (std::vector<std::string>{"https://filebase.com/"}));
  EXPECT_EQ(x_->mapped_windows().size(), 1u);
}

TEST_F(DesktopWindow, CloseRequestEmptiesTheClipboardAndEndsWithStatusZero) {
  Child probe = start_probe();
  const unsigned long window = wait_for_main_window();
  ASSERT_NE(window, 0u) << probe_stderr();
  ASSERT_TRUE(read_until_done(probe).done) << probe_stderr();

  // Another program holds copied text on the clipboard, as after the user copied a key.
  const auto copied = temp_.path() / "copied.txt";
  std::ofstream(copied) << "copied private key";
  SpawnOptions holder;
  holder.argv = {"xclip", "-selection", "clipboard", "-quiet", "-i", copied.string()};
  holder.env = session_env();
  holder.stderr_file = "/dev/null";
  auto clip_owner = Child::spawn(holder);
  ASSERT_TRUE(clip_owner) << clip_owner.error();
  std::string pasted;
  ASSERT_TRUE(poll_until(Clock::now() + std::chrono::seconds(30), [&] {
    auto read = xclip({"-o"});
    pasted = read ? read->out : "";
    return pasted == "copied private key";
  })) << pasted;

  x_->send_close_request(window);
  EXPECT_EQ(probe.wait_exit(Clock::now() + kStartTimeout), 0) << probe_stderr();
  // The window took the clipboard over with an empty text, so the holder let go of it.
  EXPECT_TRUE(clip_owner->wait_exit(Clock::now() + std::chrono::seconds(30)).has_value());
  auto after = xclip({"-o"});
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(after->out, "");
  EXPECT_EQ(probe_stderr().find("Failed to clear system clipboard"), std::string::npos)
      << probe_stderr();
}

// Text copied through the wallet's own copy road is taken off the clipboard when the window
// closes, whether the wallet still owns the clipboard then, another program has taken it since, or
// another client destroyed the toolkit's window that held it: the toolkit reports no fault, the
// close reports no failure, and the text can no longer be pasted.
TEST_F(DesktopWindow, CloseTakesTheWalletsCopiedTextOffTheClipboard) {
  enum class After { kNothing, kOtherProgramTakesIt, kOwnerWindowDestroyed };
  const std::pair<After, const char*> cases[] = {
      {After::kNothing, "the wallet owns it"},
      {After::kOtherProgramTakesIt, "another program took the clipboard"},
      {After::kOwnerWindowDestroyed, "the window that held it was destroyed"},
  };
  for (const auto& [after, name] : cases) {
    SCOPED_TRACE(name);
    std::ofstream(stderr_path(), std::ios::trunc).close();
    Child probe = start_probe("/copy.html", wallet_page_with("copy_text.js", "copy.html").string());
    const unsigned long window = wait_for_main_window();
    ASSERT_NE(window, 0u) << probe_stderr();
    ASSERT_TRUE(read_until_done(probe).done) << probe_stderr();
    x_->focus(window);
    x_->press_keys({"F4"});
    const ProbeOutput copied = read_until_done(probe, "copied");
    ASSERT_TRUE(copied.done) << probe_stderr();
    ASSERT_EQ(copied.reports.at("copied"), true);
    ASSERT_TRUE(poll_until(Clock::now() + std::chrono::seconds(30), [&] {
      return pasted() == "wallet copied address";
    })) << pasted();

    std::optional<Child> other;
    if (after == After::kOwnerWindowDestroyed) {
      ASSERT_TRUE(x_->destroy_clipboard_owner());
      ASSERT_TRUE(poll_until(Clock::now() + std::chrono::seconds(30), [&] {
        return probe_stderr().find("unexpectedly destroyed") != std::string::npos;
      })) << probe_stderr();
    }
    if (after == After::kOtherProgramTakesIt) {
      const auto text = temp_.path() / "other.txt";
      std::ofstream(text) << "text of another program";
      SpawnOptions holder;
      holder.argv = {"xclip", "-selection", "clipboard", "-quiet", "-i", text.string()};
      holder.env = session_env();
      holder.stderr_file = "/dev/null";
      auto spawned = Child::spawn(holder);
      ASSERT_TRUE(spawned) << spawned.error();
      other.emplace(std::move(*spawned));
      ASSERT_TRUE(poll_until(Clock::now() + std::chrono::seconds(30), [&] {
        return pasted() == "text of another program";
      })) << pasted();
    }

    x_->send_close_request(window);
    EXPECT_EQ(probe.wait_exit(Clock::now() + kStartTimeout), 0) << probe_stderr();
    EXPECT_EQ(pasted(), "");
    const std::string errors = probe_stderr();
    EXPECT_EQ(errors.find("CRITICAL"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Failed to clear system clipboard"), std::string::npos) << errors;
  }
}

// With text typed into a form, a close request and Ctrl+Q ask first: the person may cancel and
// keep the window, or quit. (With nothing typed the window closes at once: see the clipboard test.)
TEST_F(DesktopWindow, ClosingWithTypedInputAsksFirstAndCtrlQQuitsOnConfirmation) {
  Child probe = start_probe("/close.html");
  const unsigned long window = wait_for_main_window();
  ASSERT_NE(window, 0u) << probe_stderr();
  ASSERT_TRUE(read_until_done(probe).done) << probe_stderr();
  x_->focus(window);
  x_->press_keys({"5"});
  const ProbeOutput typed = read_until_done(probe, "typed");
  ASSERT_TRUE(typed.done) << probe_stderr();
  EXPECT_EQ(typed.reports.at("typed"), "5");

  x_->send_close_request(window);
  const unsigned long question = wait_for_other_window(window);
  ASSERT_NE(question, 0u) << "no question shown\n" << probe_stderr();
  EXPECT_FALSE(probe.wait_exit(Clock::now()).has_value());
  // Dismissing the question cancels: the window stays.
  x_->send_close_request(question);
  EXPECT_TRUE(
      poll_until(Clock::now() + kStartTimeout, [&] { return x_->mapped_windows().size() == 1; }));
  EXPECT_FALSE(probe.wait_exit(Clock::now() + std::chrono::seconds(1)).has_value());
  EXPECT_EQ(x_->windows_titled("Brevane Wallet"), std::vector<unsigned long>{window});

  x_->focus(window);
  x_->press_keys({"Control_L+q"});
  const unsigned long again = wait_for_other_window(window);
  ASSERT_NE(again, 0u) << "Ctrl+Q asked nothing\n" << probe_stderr();
  x_->focus(again);
  x_->press_keys({"Alt_L+q"});
  EXPECT_EQ(probe.wait_exit(Clock::now() + kStartTimeout), 0) << probe_stderr();
}

TEST_F(DesktopWindow, NativeFolderDialogOpensBesideTheWindowAndAnswersNullWhenClosed) {
  Child probe = start_probe("/dialog.html");
  const unsigned long window = wait_for_main_window();
  ASSERT_NE(window, 0u) << probe_stderr();
  std::vector<unsigned long> others;
  ASSERT_TRUE(poll_until(Clock::now() + kStartTimeout, [&] {
    others.clear();
    for (const unsigned long w : x_->mapped_windows()) {
      if (w != window) others.push_back(w);
    }
    return !others.empty();
  })) << probe_stderr();
  ASSERT_EQ(others.size(), 1u);
  // Closing the dialog as a window manager would is a cancel: the command answers null.
  x_->send_close_request(others.front());
  const ProbeOutput out = read_until_done(probe);
  ASSERT_TRUE(out.done) << probe_stderr();
  EXPECT_EQ(out.reports.at("dialog"), nullptr);
  // The dialog's window goes once the toolkit has handled the close, which may come after the
  // answer: the main window is left, alone.
  EXPECT_TRUE(poll_until(Clock::now() + kStartTimeout,
                         [&] { return x_->windows_titled("Brevane Wallet").size() == 1u; }))
      << x_->windows_titled("Brevane Wallet").size() << " windows titled Brevane Wallet";
}

// A wallet key and a private key sent through the bridge both ways leave no copy in the desktop
// program's own memory once the wallet is locked (the web engine's processes aside).
TEST_F(DesktopWindow, KeysThroughTheBridgeLeaveNoCopyInTheProgramAfterALock) {
#ifdef __SANITIZE_ADDRESS__
  // Under the sanitizer the allocator is its runtime's (a quarantine of freed blocks, terabytes
  // of shadow mappings), so the scan would measure that runtime; the normal build runs this test.
  GTEST_SKIP() << "needs a process without sanitizer runtimes";
#endif
  Child probe = start_probe("/secrets.html");
  const ProbeOutput out = read_until_done(probe);
  ASSERT_TRUE(out.done) << probe_stderr();
  ASSERT_FALSE(out.reports.contains("failed")) << out.reports.at("failed");
  const json& secrets = out.reports.at("secrets");
  EXPECT_EQ(secrets.at("same_key"), true);
  std::string wallet_key = secrets.at("wallet_key").get<std::string>();
  std::string private_key = secrets.at("private_key").get<std::string>();
  std::ranges::reverse(wallet_key);
  std::ranges::reverse(private_key);
  ASSERT_EQ(wallet_key.size(), 30u);
  ASSERT_GE(private_key.size(), 1000u);

  // The key's first 16 characters are the cipher key; slices of the private key's hex catch a
  // part of it left behind. Both as bytes and as UTF-16.
  std::vector<std::string> needles = {wallet_key.substr(0, 16)};
  for (std::size_t at = 0; at + 32 <= private_key.size(); at += private_key.size() / 5) {
    needles.push_back(private_key.substr(at, 32));
  }
  needles.push_back(private_key.substr(private_key.size() - 32));
  const std::size_t plain = needles.size();
  for (std::size_t i = 0; i < plain; ++i) needles.push_back(utf16le(needles[i]));
  // What the scan must find: the probe's environment, on its stack.
  const std::string home_entry = "HOME=" + home().string();
  needles.push_back(home_entry);

  std::size_t bytes_read = 0;
  std::vector<std::string> found = find_in_memory(probe.pid(), needles, bytes_read);
  const std::string home_index = std::to_string(needles.size() - 1) + " in ";
  const auto home_hits = std::ranges::count_if(
      found, [&](const std::string& hit) { return hit.starts_with(home_index); });
  std::erase_if(found, [&](const std::string& hit) { return hit.starts_with(home_index); });
  EXPECT_GT(home_hits, 0) << "the scan did not see the process's memory (" << bytes_read
                          << " bytes read)";
  EXPECT_GT(bytes_read, std::size_t{1} << 20);
  EXPECT_EQ(found, std::vector<std::string>{})
      << "needles 0 and " << plain << ": the wallet key; the others: the private key";
}

// Commands that answer long after they were called, as against a node that accepts and never
// answers, from the threads they ran on: the window stays up, answers to a page that has since
// locked and reloaded are dropped, and the reloaded page's own calls are answered.
TEST_F(DesktopWindow, LateAnswersFromOtherThreadsLeaveTheWindowUp) {
  Child probe = start_probe("/late.html");
  const unsigned long window = wait_for_main_window();
  ASSERT_NE(window, 0u) << probe_stderr();
  ProbeOutput out;
  ASSERT_NO_FATAL_FAILURE(read_page_reports(probe, out));
  json expected = json::array();
  for (int n = 0; n < 20; ++n) expected.push_back(n);
  EXPECT_EQ(out.reports.at("answers"), expected);
  EXPECT_EQ(x_->windows_titled("Brevane Wallet").size(), 1u);
  x_->send_close_request(window);
  EXPECT_EQ(probe.wait_exit(Clock::now() + kStartTimeout), 0) << probe_stderr();
}

// Thousands of answers, each a text of its own, across pauses in which the engine lets its script
// engine of that time go, and across reloads: the window lives and every answer arrives intact.
TEST_F(DesktopWindow, ThousandsOfAnswersAcrossEngineTeardownsLeaveTheWindowUp) {
  ProbeOutput out;
  ASSERT_NO_FATAL_FAILURE(run_page_then_close("/strings.html", out));
  EXPECT_EQ(out.reports.at("rounds"), 3);
}

// Answers of every size arrive whole: the empty text, characters of several UTF-8 bytes across
// the seal's buffers, and an answer of megabytes.
TEST_F(DesktopWindow, AnswersOfEverySizeArriveAsSent) {
  ProbeOutput out;
  ASSERT_NO_FATAL_FAILURE(run_page_then_close("/sizes.html", out));
  EXPECT_EQ(out.reports.at("answers"), 23);
}

// While the window thread always has a frame to draw (a page's loading animation on a machine that
// cannot keep up), every answer still reaches the page, from whichever thread it comes: none
// waits for the window thread to have nothing else to do.
TEST_F(DesktopWindow, AnswersReachThePageWhileTheWindowKeepsDrawing) {
  ProbeOutput out;
  ASSERT_NO_FATAL_FAILURE(run_page_then_close("/busy.html", out));
  const json& first = out.reports.at("first");
  EXPECT_EQ(first.size(), 4u) << first.dump();
  for (const auto& [where, what] : first.items()) {
    EXPECT_EQ(what, json("the answer")) << "the call answered on " << where;
  }
}

TEST_F(DesktopWindow, WalletWithoutADisplayFailsWithStatus101) {
  SpawnOptions options;
  options.argv = {brevane::testing::wallet_exe()};
  options.env = session_env(/*with_display=*/false);
  options.stderr_file = stderr_path();
  auto finished = run_to_end(options, kStartTimeout);
  ASSERT_TRUE(finished) << finished.error();
  EXPECT_EQ(finished->status, 101);
  EXPECT_TRUE(probe_stderr().starts_with("error while running Brevane Wallet: cannot open display"))
      << probe_stderr();
}

// The navigation lock and the bridge accept exactly the app's own origin; a dropped file arrives
// as a file address, a look-alike host or scheme must not pass as the app.
TEST(AppOrigin, AcceptsOnlyTheAppsOwnOrigin) {
  const std::pair<std::string_view, bool> cases[] = {
      {"brevane://app/index.html", true},
      {"brevane://app/js/app_state.js?x=1", true},
      {"brevane://app", true},
      {"brevane://app#top", true},
      {"file:///home/ann/gui-wallets/testnet/a.wallet", false},
      {"http://127.0.0.1:65000/", false},
      {"https://filebase.com/", false},
      {"brevane://app.example/index.html", false},
      {"brevane://application/index.html", false},
      {"brevane://app:80/index.html", false},
      {"brevane://other/index.html", false},
      {"about:blank", false},
      {"data:text/html,hi", false},
      {"", false},
  };
  for (const auto& [uri, accepted] : cases) {
    EXPECT_EQ(app::shell::is_app_uri(uri), accepted) << uri;
  }
}

// The print dialog of the page (the engine's, modal: it holds the window's grab). A close request
// of the main window while it is open cancels it, and the close then goes on as any close does:
// with typed input in a form, it asks first. No warning of a missing system bus reaches stderr.
TEST_F(DesktopWindow, CloseRequestWhilePrintingCancelsThePrintDialogThenAsks) {
  Child probe = start_probe("/print_typed.html");
  const unsigned long window = wait_for_main_window();
  ASSERT_NE(window, 0u) << probe_stderr();
  ASSERT_TRUE(read_until_done(probe).done) << probe_stderr();
  x_->focus(window);
  x_->press_keys({"5"});
  ASSERT_TRUE(read_until_done(probe, "typed").done) << probe_stderr();
  x_->press_keys({"F2"});
  ASSERT_TRUE(read_until_done(probe, "printing").done) << probe_stderr();
  const unsigned long dialog = wait_for_other_window(window);
  ASSERT_NE(dialog, 0u) << "no print dialog\n" << probe_stderr();

  x_->send_close_request(window);
  // The page's print call returns, as after Cancel, and the question takes the dialog's place.
  ASSERT_TRUE(read_until_done(probe, "printed").done) << probe_stderr();
  std::vector<unsigned long> others;
  ASSERT_TRUE(poll_until(Clock::now() + kStartTimeout,
                         [&] {
                           others = x_->mapped_windows();
                           std::erase(others, window);
                           return others.size() == 1 && others.front() != dialog;
                         }))
      << "no question after the print dialog\n"
      << probe_stderr();
  EXPECT_FALSE(probe.wait_exit(Clock::now()).has_value());
  x_->focus(others.front());
  x_->press_keys({"Alt_L+q"});
  EXPECT_EQ(probe.wait_exit(Clock::now() + kStartTimeout), 0) << probe_stderr();
  EXPECT_EQ(probe_stderr().find("Couldn't connect to D-Bus system bus"), std::string::npos)
      << probe_stderr();
}

// Ctrl+Q pressed in the print dialog (it has the focus) is the same close request: the dialog is
// cancelled, then the question is asked.
TEST_F(DesktopWindow, CtrlQInThePrintDialogCancelsItThenAsks) {
  Child probe = start_probe("/print_typed.html");
  const unsigned long window = wait_for_main_window();
  ASSERT_NE(window, 0u) << probe_stderr();
  ASSERT_TRUE(read_until_done(probe).done) << probe_stderr();
  x_->focus(window);
  x_->press_keys({"5"});
  ASSERT_TRUE(read_until_done(probe, "typed").done) << probe_stderr();
  x_->press_keys({"F2"});
  ASSERT_TRUE(read_until_done(probe, "printing").done) << probe_stderr();
  const unsigned long dialog = wait_for_other_window(window);
  ASSERT_NE(dialog, 0u) << "no print dialog\n" << probe_stderr();

  x_->focus(dialog);
  x_->press_keys({"Control_L+q"});
  ASSERT_TRUE(read_until_done(probe, "printed").done) << "Ctrl+Q left the print dialog open\n"
                                                      << probe_stderr();
  std::vector<unsigned long> others;
  ASSERT_TRUE(poll_until(Clock::now() + kStartTimeout,
                         [&] {
                           others = x_->mapped_windows();
                           std::erase(others, window);
                           return others.size() == 1 && others.front() != dialog;
                         }))
      << "no question after the print dialog\n"
      << probe_stderr();
  x_->focus(others.front());
  x_->press_keys({"Alt_L+q"});
  EXPECT_EQ(probe.wait_exit(Clock::now() + kStartTimeout), 0) << probe_stderr();
}

// The processes descended from `root` (the web engine's, for the window), from /proc.
std::vector<pid_t> descendants_of(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...: the name may hold spaces and parentheses.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    children.emplace(parent, std::stoi(name));
  }
  std::vector<pid_t> found;
  std::vector<pid_t> next = {root};
  while (!next.empty()) {
    const pid_t at = next.back();
    next.pop_back();
    for (auto [it, end] = children.equal_range(at); it != end; ++it) {
      found.push_back(it->second);
      next.push_back(it->second);
    }
  }
  return found;
}

bool process_alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// A session as a person has it before quitting: print dialogs cancelled, each round with a burst of
// calls answered from other threads, a lock and a fresh load of the page; then a close request
// while the last dialog is open and calls are still pending. The window closes, the program ends
// with status 0, and neither it nor the web engine's processes report a heap fault.
TEST_F(DesktopWindow, ClosesAfterPrintRoundsWithAnswersStillPending) {
  Child probe = start_probe("/print.html");
  const unsigned long window = wait_for_main_window();
  ASSERT_NE(window, 0u) << probe_stderr();
  ASSERT_TRUE(read_until_done(probe).done) << probe_stderr();
  constexpr int kRounds = 4;
  std::vector<pid_t> engine;
  for (int round = 1; round <= kRounds; ++round) {
    x_->focus(window);
    x_->press_keys({"F2"});
    const ProbeOutput printing = read_until_done(probe, "printing");
    ASSERT_TRUE(printing.done) << "round " << round << "\n" << probe_stderr();
    EXPECT_EQ(printing.reports.at("printing"), round);
    const unsigned long dialog = wait_for_other_window(window);
    ASSERT_NE(dialog, 0u) << "no print dialog in round " << round << "\n" << probe_stderr();
    if (round == kRounds) {
      engine = descendants_of(probe.pid());
      x_->send_close_request(window);
      break;
    }
    x_->send_close_request(dialog);
    ASSERT_TRUE(read_until_done(probe, "printed").done) << probe_stderr();
    // Locked and loaded again.
    ASSERT_TRUE(read_until_done(probe).done) << probe_stderr();
    ASSERT_TRUE(
        poll_until(Clock::now() + kStartTimeout, [&] { return x_->mapped_windows().size() == 1; }));
  }
  EXPECT_EQ(probe.wait_exit(Clock::now() + kStartTimeout), 0) << probe_stderr();
  EXPECT_FALSE(engine.empty());
  // The engine's processes write to the same stderr, until they have ended.
  EXPECT_TRUE(poll_until(Clock::now() + kStartTimeout,
                         [&] { return std::ranges::none_of(engine, process_alive); }));
  const std::string errors = probe_stderr();
  for (const char* fault : {"double free", "corruption", "free(): ", "malloc(): "}) {
    EXPECT_EQ(errors.find(fault), std::string::npos) << errors;
  }
}

// The page's own fills are no typing: with a field the page filled by script (and told its
// listeners of with input events of its own), a close request closes the window at once.
TEST_F(DesktopWindow, ClosingAfterThePageFilledAFieldItselfAsksNothing) {
  Child probe = start_probe("/fill.html");
  const unsigned long window = wait_for_main_window();
  ASSERT_NE(window, 0u) << probe_stderr();
  const ProbeOutput out = read_until_done(probe);
  ASSERT_TRUE(out.done) << probe_stderr();
  EXPECT_EQ(out.reports.at("done"), "12.5");
  x_->send_close_request(window);
  EXPECT_EQ(probe.wait_exit(Clock::now() + kStartTimeout), 0)
      << "the window did not close (" << x_->mapped_windows().size() << " windows mapped)\n"
      << probe_stderr();
}

// The processes whose parent is `parent` and whose name starts with `name`.
std::vector<pid_t> children_named(pid_t parent, std::string_view name) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat_file(entry.path() / "stat");
    std::string stat_line;
    std::getline(stat_file, stat_line);
    // "<pid> (<name>) <state> <parent> ...": the name may hold spaces, so it is cut at its ')'.
    const auto open = stat_line.find('(');
    const auto close = stat_line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(stat_line.substr(close + 2));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent && stat_line.substr(open + 1, close - open - 1).starts_with(name)) {
      found.push_back(std::stoi(pid));
    }
  }
  return found;
}

// A page that does not answer whether a form holds typed input (its web process stopped) can
// neither keep the window open nor lose what may have been typed: the person is asked once the
// page has had its three seconds, and may quit.
TEST_F(DesktopWindow, ClosingAPageThatDoesNotAnswerAsksAfterItsWait) {
  Child probe = start_probe("/close.html");
  const unsigned long window = wait_for_main_window();
  ASSERT_NE(window, 0u) << probe_stderr();
  ASSERT_TRUE(read_until_done(probe).done) << probe_stderr();
  const std::vector<pid_t> engines = children_named(probe.pid(), "WebKitWebProces");
  ASSERT_FALSE(engines.empty()) << "no web process found";
  for (const pid_t engine : engines) ::kill(engine, SIGSTOP);
  const auto asked = Clock::now();
  x_->send_close_request(window);
  const unsigned long question = wait_for_other_window(window);
  const auto waited = Clock::now() - asked;
  for (const pid_t engine : engines) ::kill(engine, SIGCONT);
  ASSERT_NE(question, 0u) << "no question shown (" << x_->mapped_windows().size()
                          << " windows mapped)\n"
                          << probe_stderr();
  EXPECT_GE(waited, std::chrono::seconds(3));
  EXPECT_FALSE(probe.wait_exit(Clock::now()).has_value());
  EXPECT_EQ(x_->windows_titled("Brevane Wallet"), std::vector<unsigned long>{window});
  x_->focus(question);
  x_->press_keys({"Alt_L+q"});
  EXPECT_EQ(probe.wait_exit(Clock::now() + kStartTimeout), 0) << probe_stderr();
}

// In the window's web engine Shift+Tab reaches the page as a key of its own (not always named
// "Tab"): inside the wallet-key prompt Tab moves the focus forward and Shift+Tab back, both going
// round the prompt's elements without leaving it.
TEST_F(DesktopWindow, TabAndShiftTabGoRoundTheKeyPromptInBothDirections) {
  namespace fs = std::filesystem;
  const fs::path page = temp_.path() / "page";
  fs::copy(brevane::testing::frontend_dir(), page, fs::copy_options::recursive);
  fs::copy_file(fs::path(brevane::testing::test_page_dir()) / "tab_dialog.js",
                page / "tab_dialog.js");
  std::ifstream in(page / "index.html");
  std::string html{std::istreambuf_iterator<char>(in), {}};
  const auto first_script = html.find("<script");
  ASSERT_NE(first_script, std::string::npos);
  html.insert(first_script, "<script src=\"tab_dialog.js\"></script>\n    ");
  std::ofstream(page / "tab.html") << html;

  Child probe = start_probe("/tab.html", page.string());
  const unsigned long window = wait_for_main_window();
  ASSERT_NE(window, 0u) << probe_stderr();
  const ProbeOutput ready = read_until_done(probe);
  ASSERT_TRUE(ready.done) << probe_stderr();
  // The prompt's elements in order: its close button, the key field (focused), Cancel, Continue.
  ASSERT_EQ(ready.reports.at("done"), 1);
  x_->focus(window);
  const std::pair<std::string, int> presses[] = {
      {"Tab", 2}, {"Shift_L+Tab", 1}, {"Shift_L+Tab", 0}, {"Shift_L+Tab", 3}, {"Tab", 0}};
  int step = 0;
  for (const auto& [keys, expected] : presses) {
    x_->press_keys({keys});
    const std::string key = "step" + std::to_string(++step);
    const ProbeOutput after = read_until_done(probe, key);
    ASSERT_TRUE(after.done) << keys << "\n" << probe_stderr();
    const json& seen = after.reports.at(key);
    EXPECT_EQ(seen.at("at"), expected) << keys << ": " << seen.dump();
    EXPECT_EQ(seen.at("inside"), true) << keys << ": " << seen.dump();
  }
  x_->send_close_request(window);
  EXPECT_EQ(probe.wait_exit(Clock::now() + kStartTimeout), 0) << probe_stderr();
}

}  // namespace
}  // namespace brevane::test
