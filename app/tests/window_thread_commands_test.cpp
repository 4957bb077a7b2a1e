/*
 * Sends commands by name and JSON arguments through a Dispatcher over a HeadlessPlatform, then
 * compares the answer with what the platform recorded: opened addresses, dialogs and clipboard
 * clears. An answer is JSON text on success ("null" when there is nothing to report) or an error
 * text. Later tests run the whole program through app_main and program_entry with scripted shells,
 * whose run method makes a command call and raises window events in place of a real window, and
 * check what happens once that loop ends.
 */
#include "main/window_thread_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "command_contract/task_pool.h"
#include "main/app_main.h"
#include "settings_env_fixture.h"
#include "shell/headless_platform.h"

namespace brevane::app {
namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// The dispatcher is built before the constructor body fills the registry, so these tests rely on
// it seeing commands registered after it was made. It is declared last because it is built from
// the other four members, and so it is also destroyed before them.
class WindowThreadCommandsTest : public ::testing::Test {
 protected:
  WindowThreadCommandsTest() { register_all_commands(registry_); }

  // Window-thread commands answer before dispatch returns.
  Answer call(std::string name, Json args = Json()) {
    std::optional<Answer> answer;
    dispatcher_.dispatch({std::move(name), std::move(args), [&](Answer a) { answer = a; }});
    EXPECT_TRUE(answer.has_value());
    // A missing answer becomes an error here, so the caller's comparison fails instead of reading
    // an empty optional.
    return answer.value_or(std::unexpected("no answer"));
  }

  HeadlessPlatform platform_;
  WalletState state_;
  CommandRegistry registry_;
  TaskPool pool_;
  Dispatcher dispatcher_{state_, platform_, registry_, pool_};
};

TEST_F(WindowThreadCommandsTest, OpensOnlyTheFourAllowedAddressesExactly) {
  // Each refused entry is one small change away from an allowed one, apart from the empty text: a
  // slash dropped or added, a space or newline, upper case, another scheme, a longer path. A
  // comparison that trimmed or normalized the address would let some of them through.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://filebase.com/", true},
      {"https://www.pinata.cloud/", true},
      {"https://thirdweb.com/storage", true},
      {"https://www.lighthouse.storage/", true},
      {"https://filebase.com", false},
      {"https://filebase.com/ ", false},
      {" https://filebase.com/", false},
      {"HTTPS://FILEBASE.COM/", false},
      {"https://thirdweb.com/storage/", false},
      {"http://www.pinata.cloud/", false},
      {"https://www.pinata.cloud/x", false},
      {"https://www.pinata.cloud/\n", false},
      {"", false},
  };
  std::vector<std::string> opened;
  for (const auto& [url, allowed] : cases) {
    const Answer answer = call("open_external_url", Json{{"url", url}});
    if (allowed) {
      EXPECT_EQ(answer, Answer("null")) << url;
      opened.push_back(url);
    } else {
      EXPECT_EQ(answer, Answer(std::unexpected("External URL is not allowed."))) << url;
    }
  }
  // Equal lists show that the allowed addresses were opened once each and in order, and that no
  // refused one reached the platform.
  EXPECT_EQ(platform_.opened_urls(), opened);
  // A value of the wrong type fails while the arguments are read, with its own text rather than
  // the refusal above.
  EXPECT_EQ(call("open_external_url", Json{{"url", 1}}).error(),
            "invalid args `url` for command `open_external_url`: invalid type: integer `1`, "
            "expected a string");
}

TEST_F(WindowThreadCommandsTest, LockWalletRaisesTheGenerationWithNoWalletLoaded) {
  EXPECT_EQ(call("lock_wallet"), Answer("null"));
  EXPECT_EQ(call("lock_wallet", Json::object()), Answer("null"));
  // 1 at the start plus two locks. The command accepts both a null argument value and an empty
  // object.
  EXPECT_EQ(state_.session_generation.load(), 3u);
  EXPECT_FALSE(active_wallet_snapshot(state_));
}

// The three texts are fixed; the settings path is where the first start writes the file (beside
// the program until SETTINGS_PATH names one that exists), so an offline start can name it.
class AppStatusTest : public brevane::testing::SettingsEnvTest {
 protected:
  // Asks for "mainnet", while the test below expects "testnet" back: the network in the request
  // does not change the answer. The callback writes to a local, so the command has to answer
  // before dispatch returns.
  Json status() {
    std::optional<Answer> answer;
    dispatcher_.dispatch(
        {"get_app_status", Json{{"network", "mainnet"}}, [&](Answer a) { answer = a; }});
    EXPECT_TRUE(answer.has_value() && answer->has_value());
    return Json::parse(answer.value_or(Answer("null")).value_or("null"));
  }

  HeadlessPlatform platform_;
  WalletState state_;
  // Filled by its own initializer, so it is complete before dispatcher_, declared further down, is
  // built from it.
  CommandRegistry registry_ = [] {
    CommandRegistry r;
    register_all_commands(r);
    return r;
  }();
  TaskPool pool_;
  Dispatcher dispatcher_{state_, platform_, registry_, pool_};
};

TEST_F(AppStatusTest, FixedTextsAndWhereTheSettingsFileGoes) {
  const std::string beside_program = (dir() / "exe" / "settings.ini").string();
  const fs::path chosen = dir() / "chosen.ini";
  struct Case {
    std::optional<std::string> env;
    bool write_env_file;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, false, beside_program},
      {chosen.string(), false, beside_program},  // a SETTINGS_PATH not written yet is not used
      {chosen.string(), true, chosen.string()},
  };
  // The cases build on each other and must keep this order. A case without `env` leaves the
  // variable as it is, so it has to come before the two that set it, and the file written by the
  // third would change the result of the second.
  for (const auto& c : cases) {
    if (c.env) core::env_set(core::kSettingsPathVariable, *c.env);
    // The temporary stream closes at the end of this statement, so the file exists before status()
    // looks for it.
    if (c.write_env_file) std::ofstream(chosen) << "x";
    EXPECT_EQ(status(), (Json{{"app_name", "Brevane Wallet"},
                              {"network", "testnet"},
                              {"bridge", "ready"},
                              {"settings_path", c.expected}}))
        << c.expected;
  }
}

TEST_F(WindowThreadCommandsTest, SettingsPickerStartsWhereTheCurrentPathPoints) {
  const fs::path folder = fs::path(::testing::TempDir()) / "picker_start";
  fs::create_directories(folder);
  const fs::path file = folder / "settings.ini";
  std::ofstream(file) << "x";
  struct Case {
    std::string kind;
    std::string current;
    std::string dialog;  // the kind the dialog was asked as
    // JSON rather than a string, so that null can stand for a dialog opened with no starting
    // folder.
    Json folder;
  };
  // The kind is matched without regard to case or outer spaces, and the current path is trimmed
  // too. A file leads to the folder holding it; for "missing/deeper" the search climbs two levels,
  // back to picker_start.
  const std::vector<Case> cases = {
      {" Folder ", folder.string(), "folder", folder.string()},
      {"file", file.string(), "open", folder.string()},
      {"FILE", "  " + file.string() + " ", "open", folder.string()},
      {"folder", "", "folder", nullptr},
      // A folder not made yet: the nearest folder of it that exists.
      {"folder", (folder / "missing" / "deeper").string(), "folder", folder.string()},
  };
  for (const auto& c : cases) {
    // A dialog takes its result from this queue, so one entry of the matching kind is needed
    // before each call that opens one.
    platform_.push_dialogs({{c.dialog == "folder" ? DialogKind::kFolder : DialogKind::kOpenFile,
                             fs::path("/chosen"), std::nullopt}});
    EXPECT_EQ(call("select_settings_path", Json{{"kind", c.kind}, {"currentPath", c.current}}),
              Answer("\"/chosen\""))
        << c.kind << " " << c.current;
    const Json last = platform_.events().back();
    EXPECT_EQ(last["kind"], c.dialog);
    EXPECT_EQ(last["folder"], c.folder) << c.current;
    EXPECT_EQ(last["force_folder"], false);
  }
  const auto before = platform_.events().size();
  EXPECT_EQ(call("select_settings_path", Json{{"kind", "directory"}, {"currentPath", ""}}).error(),
            "Settings path picker kind must be folder or file.");
  EXPECT_EQ(platform_.events().size(), before);  // no dialog was shown

  // A result with neither path nor error is a cancelled dialog, which answers "null" and not an
  // error. The third member is an error text, which the command passes on behind its own prefix.
  platform_.push_dialogs({{DialogKind::kFolder, std::nullopt, std::nullopt},
                          {DialogKind::kOpenFile, std::nullopt, "the dialog broke"}});
  EXPECT_EQ(call("select_settings_path", Json{{"kind", "folder"}, {"currentPath", ""}}),
            Answer("null"));
  EXPECT_EQ(call("select_settings_path", Json{{"kind", "file"}, {"currentPath", ""}}).error(),
            "Unable to open file picker: the dialog broke");
  // A scripted answer for another kind, or none at all, fails behind the command's prefix.
  platform_.push_dialogs({{DialogKind::kSaveFile, fs::path("/x"), std::nullopt}});
  EXPECT_EQ(call("select_settings_path", Json{{"kind", "folder"}, {"currentPath", ""}}).error(),
            "Unable to open folder picker: the scripted dialog answer expects a save dialog, not "
            "a folder dialog");
  // The mismatched answer above was used up although it did not fit, so this call finds the queue
  // empty.
  EXPECT_EQ(call("select_settings_path", Json{{"kind", "folder"}, {"currentPath", ""}}).error(),
            "Unable to open folder picker: no scripted dialog answer is queued");
}

TEST_F(WindowThreadCommandsTest, ClearsTheClipboardAndOnlyPrintsAFailure) {
  platform_.set_clipboard_text("secret");
  EXPECT_EQ(call("clear_system_clipboard"), Answer("null"));
  // Clearing an empty clipboard still counts as a clear, hence the 2 below.
  EXPECT_EQ(call("clear_system_clipboard"), Answer("null"));
  EXPECT_EQ(platform_.clipboard_text(), "");
  EXPECT_EQ(platform_.clipboard_clears(), 2);

  // Held for ten attempts: the eleventh succeeds.
  platform_.set_clipboard_text("secret");
  platform_.hold_clipboard(10);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(call("clear_system_clipboard"), Answer("null"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(platform_.clipboard_clears(), 3);

  // Held for all eleven: one line, the clipboard unchanged.
  platform_.set_clipboard_text("secret");
  platform_.hold_clipboard(11);
  ::testing::internal::CaptureStderr();
  // The answer stays "null" even though all the attempts failed: the caller is not told, and only
  // the line on stderr shows it.
  EXPECT_EQ(call("clear_system_clipboard"), Answer("null"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Failed to clear system clipboard: the clipboard is held by another program\n");
  EXPECT_EQ(platform_.clipboard_text(), "secret");
  EXPECT_EQ(platform_.clipboard_clears(), 3);
}

// The list includes kDestroyed, so the clear is tied to the request to close and not to the window
// going away.
TEST(CloseListener, ClearsTheClipboardOnlyOnACloseRequest) {
  HeadlessPlatform platform;
  for (auto event :
       {WindowEvent::kResized, WindowEvent::kMoved, WindowEvent::kFocused, WindowEvent::kDestroyed,
        WindowEvent::kScaleChanged, WindowEvent::kDragDrop, WindowEvent::kThemeChanged}) {
    clear_clipboard_on_close(platform, event);
  }
  EXPECT_EQ(platform.clipboard_clears(), 0);
  clear_clipboard_on_close(platform, WindowEvent::kCloseRequested);
  EXPECT_EQ(platform.clipboard_clears(), 1);
}

// A window shell that delivers a scripted set of calls and events, then ends its loop.
class FakeShell : public WindowShell {
 public:
  Platform& platform() override { return platform_; }
  std::expected<void, std::string> run(const ApplicationContext& context, Dispatcher& dispatcher,
                                       const std::function<void(WindowEvent)>& on_event) override {
    files = context.files.size();
    hashes = context.script_hashes.size();
    // Waiting on the future works whichever thread answers, and it keeps the promise alive until
    // the callback has used it. No event is sent before the answer is in.
    std::promise<Answer> answer;
    dispatcher.dispatch({"get_app_status", Json(), [&](Answer a) { answer.set_value(a); }});
    status = answer.get_future().get();
    on_event(WindowEvent::kResized);
    on_event(WindowEvent::kCloseRequested);
    // Checked after the events, so a failing shell has already gone through its close request.
    if (failure) return std::unexpected(*failure);
    return {};
  }

  HeadlessPlatform platform_;
  std::size_t files = 0;
  std::size_t hashes = 0;
  std::optional<Answer> status;
  std::optional<std::string> failure;
};

TEST(AppMain, RunsTheShellWithTheEmbeddedPageAndClearsTheClipboardOnClose) {
  FakeShell shell;
  ASSERT_TRUE(app_main(shell));
  EXPECT_EQ(shell.files, embedded_files().size());
  EXPECT_EQ(shell.hashes, embedded_script_hashes().size());
  ASSERT_TRUE(shell.status.has_value() && shell.status->has_value());
  Json status = Json::parse(shell.status->value());
  status.erase("settings_path");  // where depends on the environment; AppStatusTest pins it
  EXPECT_EQ(status,
            Json::parse(R"({"app_name":"Brevane Wallet","network":"testnet","bridge":"ready"})"));
  // The shell raised two events; only the close request cleared the clipboard.
  EXPECT_EQ(shell.platform_.clipboard_clears(), 1);
}

// program_entry gets a function that makes the shell. An error from run is printed behind a fixed
// prefix and becomes status 101, while the same shell without a failure ends with 0.
TEST(AppMain, AFailingShellEndsWithStatus101) {
  ::testing::internal::CaptureStderr();
  const int status = program_entry(0, nullptr, [] {
    auto shell = std::make_unique<FakeShell>();
    shell->failure = "the web view cannot be created";
    return shell;
  });
  EXPECT_EQ(status, 101);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "error while running Brevane Wallet: the web view cannot be created\n");
  EXPECT_EQ(program_entry(0, nullptr, [] { return std::make_unique<FakeShell>(); }), 0);
}

// A shell whose window closes while a wallet is being created: the page's call is made and the
// loop ends at once, long before the key is made.
class ClosesWhileCreating : public WindowShell {
 public:
  Platform& platform() override { return platform_; }
  std::expected<void, std::string> run(const ApplicationContext&, Dispatcher& dispatcher,
                                       const std::function<void(WindowEvent)>& on_event) override {
    // Returns without waiting for the answer; a wait here would defeat the test. The callback
    // stores into this shell, so the shell must outlive the task, and the test reads `answer` only
    // after app_main has returned.
    dispatcher.dispatch({"create_wallet",
                         Json{{"network", "testnet"},
                              {"walletName", "made at quit"},
                              {"walletKey", "a wallet key long enough to use"}},
                         [this](Answer a) { answer = std::move(a); }});
    on_event(WindowEvent::kCloseRequested);
    return {};
  }

  HeadlessPlatform platform_;
  std::optional<Answer> answer;
};

class AppMainFiles : public brevane::testing::SettingsEnvTest {};

// What the quit question tells the person of a wallet being created holds: it is still saved,
// and the program ends only once its file is written.
TEST_F(AppMainFiles, AWalletBeingCreatedWhenTheWindowClosesIsWrittenBeforeTheProgramEnds) {
  ClosesWhileCreating shell;
  ASSERT_TRUE(app_main(shell));
  ASSERT_TRUE(shell.answer.has_value()) << "the program ended before the wallet was made";
  ASSERT_TRUE(shell.answer->has_value()) << shell.answer->error();
  const auto made = Json::parse(shell.answer->value()).at("wallet_path").get<std::string>();
  EXPECT_TRUE(made.ends_with("made at quit.wallet")) << made;
  EXPECT_TRUE(fs::is_regular_file(made)) << made;
  // A size above zero tells a written wallet from a file that was only created.
  EXPECT_GT(fs::file_size(made), 0u) << made;
}

TEST(AppMain, RegistersTheStateOnceAndBuildsTheContextOnItsOwnThread) {
  ManagedState managed;
  ASSERT_TRUE(managed.manage(std::make_unique<WalletState>(), "brevane_wallet::WalletState"));
  // The second call passes a different object, yet it is refused: the type may be registered once,
  // whatever the instance.
  EXPECT_EQ(managed.manage(std::make_unique<WalletState>(), "brevane_wallet::WalletState").error(),
            "state for type 'brevane_wallet::WalletState' is already being managed");

  const auto caller = std::this_thread::get_id();
  // Written by the builder on its own thread and read below only after the call has handed back
  // the context, by which time the builder has finished.
  std::thread::id builder_thread;
  auto context = build_application_context_on_thread([&] {
    builder_thread = std::this_thread::get_id();
    return build_application_context();
  });
  ASSERT_TRUE(context);
  EXPECT_NE(builder_thread, caller);
}

}  // namespace
}  // namespace brevane::app
