/*
 * Plays the desktop without showing anything: the clipboard is a string, dialogs are answered from
 * a queue, and opened addresses are recorded. Successful clears and openings, and each dialog
 * request, are appended to one JSON log. Two locks divide the state: mutex_ covers the clipboard,
 * dialogs, addresses and log, while window_mutex_ covers the work queue and its stop flag. Posted
 * work runs on a thread of the platform's own, one item at a time in the order it was queued.
 */
#include "shell/headless_platform.h"

#include "main/window_thread_commands.h"

namespace brevane::app {
namespace {

using Json = nlohmann::ordered_json;

std::string_view kind_word(DialogKind kind) {
  switch (kind) {
    case DialogKind::kOpenFile:
      return "open";
    case DialogKind::kSaveFile:
      return "save";
    case DialogKind::kFolder:
      return "folder";
  }
  // Reached only by a value outside the enumerators; the switch has no default, which lets a
  // compiler warn when a kind is added.
  return "open";
}

std::expected<ScriptedDialog, std::string> parse_one(const Json& value) {
  if (!value.is_object()) return std::unexpected("A scripted dialog must be a JSON object.");
  ScriptedDialog answer;
  const auto expect = value.find("expect");
  if (expect == value.end() || !expect->is_string()) {
    return std::unexpected("A scripted dialog needs \"expect\": open, save or folder.");
  }
  const auto& word = expect->get_ref<const std::string&>();
  if (word == "open") {
    answer.expect = DialogKind::kOpenFile;
  } else if (word == "save") {
    answer.expect = DialogKind::kSaveFile;
  } else if (word == "folder") {
    answer.expect = DialogKind::kFolder;
  } else {
    return std::unexpected("A scripted dialog needs \"expect\": open, save or folder.");
  }
  const auto path = value.find("path");
  const auto error = value.find("error");
  const auto cancel = value.find("cancel");
  // Each test adds 0 or 1, and "cancel" counts only when it is true. A "path" with "cancel": false
  // gives 1 and passes; "cancel": false alone gives 0, and "path" with "error" gives 2, so both
  // are refused.
  const int outcomes =
      (path != value.end()) + (error != value.end()) + (cancel != value.end() && *cancel == true);
  if (outcomes != 1) {
    return std::unexpected(
        "A scripted dialog needs exactly one of \"path\", \"cancel\" or \"error\".");
  }
  // A cancelled dialog takes neither branch: show_dialog later returns the path just as
  // ScriptedDialog initialised it.
  if (path != value.end()) {
    if (!path->is_string()) return std::unexpected("A scripted dialog's \"path\" must be text.");
    answer.path = std::filesystem::path(path->get<std::string>());
  } else if (error != value.end()) {
    if (!error->is_string()) return std::unexpected("A scripted dialog's \"error\" must be text.");
    answer.error = error->get<std::string>();
  }
  return answer;
}

Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json();
}

}  // namespace

std::expected<std::vector<ScriptedDialog>, std::string> parse_scripted_dialogs(const Json& value) {
  std::vector<ScriptedDialog> answers;
  // A lone object is read as a list of one. In an array, the first bad element fails the whole
  // parse, so a partial list is never returned.
  if (!value.is_array()) {
    auto one = parse_one(value);
    if (!one) return std::unexpected(one.error());
    answers.push_back(std::move(*one));
    return answers;
  }
  for (const auto& element : value) {
    auto one = parse_one(element);
    if (!one) return std::unexpected(one.error());
    answers.push_back(std::move(*one));
  }
  return answers;
}

// The thread may enter window_loop at once, so the lock, condition variable, queue and flag it
// uses must be declared before window_thread_: members are built in declaration order.
HeadlessPlatform::HeadlessPlatform() : window_thread_([this] { window_loop(); }) {}

HeadlessPlatform::~HeadlessPlatform() {
  {
    std::lock_guard lock(window_mutex_);
    // Set under the lock, so the loop cannot miss it between testing its condition and going to
    // sleep.
    window_stopping_ = true;
  }
  window_wake_.notify_all();
  window_thread_.join();
}

std::expected<void, ClipboardFailure> HeadlessPlatform::empty_clipboard() {
  std::lock_guard lock(mutex_);
  // Each failed call uses up one hold: after hold_clipboard(2) two calls answer busy and the third
  // clears the text. Busy calls are not logged.
  if (clipboard_held_ > 0) {
    --clipboard_held_;
    return std::unexpected(ClipboardFailure{true, "the clipboard is held by another program"});
  }
  clipboard_.clear();
  ++clipboard_clears_;
  events_.push_back(Json{{"event", "clipboard_clear"}});
  return {};
}

std::expected<void, std::string> HeadlessPlatform::open_url(std::string_view url) {
  // Checked again here, so that no path around the command can record another address.
  if (!is_allowed_external_url(url)) return std::unexpected("the address is not allowed");
  std::lock_guard lock(mutex_);
  opened_urls_.emplace_back(url);
  events_.push_back(Json{{"event", "open_url"}, {"url", std::string(url)}});
  return {};
}

DialogOutcome HeadlessPlatform::show_dialog(const DialogRequest& request) {
  std::lock_guard lock(mutex_);
  Json filter;
  if (request.filter) {
    filter = Json{{"label", request.filter->label}, {"extensions", request.filter->extensions}};
  }
  // Logged before an answer is looked up, so a dialog that goes on to fail still shows in
  // events().
  events_.push_back(Json{
      {"event", "dialog"},
      {"kind", kind_word(request.kind)},
      {"filter", filter},
      {"folder", request.folder ? Json(request.folder->string()) : Json()},
      {"force_folder", request.force_folder},
      {"default_name", optional_text(request.default_name)},
  });
  if (dialogs_.empty()) return std::unexpected("no scripted dialog answer is queued");
  // The answer leaves the queue before its kind is checked, so a mismatch uses it up and the next
  // dialog gets the one behind it.
  ScriptedDialog answer = std::move(dialogs_.front());
  dialogs_.pop_front();
  if (answer.expect != request.kind) {
    return std::unexpected("the scripted dialog answer expects a " +
                           std::string(kind_word(answer.expect)) + " dialog, not a " +
                           std::string(kind_word(request.kind)) + " dialog");
  }
  if (answer.error) return std::unexpected(*answer.error);
  return answer.path;
}

void HeadlessPlatform::run_on_window_thread(std::function<void()> work) {
  {
    std::lock_guard lock(window_mutex_);
    window_queue_.push_back(std::move(work));
  }
  window_wake_.notify_one();
}

void HeadlessPlatform::window_loop() {
  std::unique_lock lock(window_mutex_);
  for (;;) {
    window_wake_.wait(lock, [this] { return window_stopping_ || !window_queue_.empty(); });
    // Stopping takes effect only on an empty queue: with two items left, both still run before the
    // thread ends and the destructor's join returns.
    if (window_queue_.empty()) return;
    auto work = std::move(window_queue_.front());
    window_queue_.pop_front();
    // Work runs without the lock, so it may itself call run_on_window_thread without a deadlock.
    lock.unlock();
    work();
    // Destroys the captures on this thread while the lock is still free, since their destructors
    // may run code of their own.
    work = nullptr;
    lock.lock();
  }
}

void HeadlessPlatform::push_dialogs(std::vector<ScriptedDialog> answers) {
  std::lock_guard lock(mutex_);
  for (auto& answer : answers) dialogs_.push_back(std::move(answer));
}

void HeadlessPlatform::set_clipboard_text(std::string text) {
  std::lock_guard lock(mutex_);
  clipboard_ = std::move(text);
}

std::string HeadlessPlatform::clipboard_text() const {
  std::lock_guard lock(mutex_);
  return clipboard_;
}

void HeadlessPlatform::hold_clipboard(int count) {
  std::lock_guard lock(mutex_);
  // Replaces the holds left over instead of adding to them; 0 frees the clipboard.
  clipboard_held_ = count;
}

int HeadlessPlatform::clipboard_clears() const {
  std::lock_guard lock(mutex_);
  return clipboard_clears_;
}

std::vector<std::string> HeadlessPlatform::opened_urls() const {
  std::lock_guard lock(mutex_);
  return opened_urls_;
}

Json HeadlessPlatform::events() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, which later calls do not change.
  return events_;
}

}  // namespace brevane::app
