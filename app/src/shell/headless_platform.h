#pragma once
// The platform without a desktop, for the loopback test bridge and the tests: an in-process
// clipboard, a browser launcher that only records, a queue of scripted dialog answers, a window
// thread of its own, and a log of what was asked of it.
#include <condition_variable>
#include <deque>
#include <expected>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "command_contract/platform.h"

namespace brevane::app {

// One scripted answer: the dialog kind it expects, then a path, a cancel or a failure text.
struct ScriptedDialog {
  DialogKind expect = DialogKind::kOpenFile;
  std::optional<std::filesystem::path> path;  // chosen; none with neither error: cancelled
  std::optional<std::string> error;
};

// Reads {"expect":"open"|"save"|"folder", "path": text} or with "cancel": true or
// "error": text in place of "path"; an array of them reads as several.
std::expected<std::vector<ScriptedDialog>, std::string> parse_scripted_dialogs(
    const nlohmann::ordered_json& value);

class HeadlessPlatform final : public Platform {
 public:
  HeadlessPlatform();
  // Finishes the queued window-thread work, then ends the window thread.
  ~HeadlessPlatform() override;

  std::expected<void, ClipboardFailure> empty_clipboard() override;
  std::expected<void, std::string> open_url(std::string_view url) override;
  DialogOutcome show_dialog(const DialogRequest& request) override;
  void run_on_window_thread(std::function<void()> work) override;

  void push_dialogs(std::vector<ScriptedDialog> answers);
  void set_clipboard_text(std::string text);
  std::string clipboard_text() const;
  // The next `count` attempts to empty the clipboard find it busy.
  void hold_clipboard(int count);
  int clipboard_clears() const;
  std::vector<std::string> opened_urls() const;
  // In order: {"event":"dialog","kind":...,"filter":{"label":...,"extensions":[...]}|null,
  // "folder":...|null,"force_folder":bool,"default_name":...|null}, {"event":"clipboard_clear"},
  // {"event":"open_url","url":...}.
  nlohmann::ordered_json events() const;

 private:
  void window_loop();

  mutable std::mutex mutex_;
  std::deque<ScriptedDialog> dialogs_;
  std::string clipboard_;
  int clipboard_held_ = 0;
  int clipboard_clears_ = 0;
  std::vector<std::string> opened_urls_;
  nlohmann::ordered_json events_ = nlohmann::ordered_json::array();

  std::mutex window_mutex_;
  std::condition_variable window_wake_;
  std::deque<std::function<void()>> window_queue_;
  bool window_stopping_ = false;
  std::thread window_thread_;
};

}  // namespace brevane::app
