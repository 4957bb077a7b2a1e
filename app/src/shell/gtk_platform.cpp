#include "shell/gtk_platform.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include "shell/window_thread.h"

namespace brevane::app::shell {
namespace {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

std::string take_error_text(GError* error, std::string_view fallback) {
  std::string text = error && error->message ? error->message : std::string(fallback);
  if (error) g_error_free(error);
  return text;
}

void answer_empty_text(GtkWidget*, GtkSelectionData* data, guint, guint, gpointer) {
  gtk_selection_data_set_text(data, "", 0);
}

void forget_owner(GtkWidget*, gpointer data) {
  *static_cast<GtkWidget**>(data) = nullptr;
}

// How long a clipboard manager may take to keep the empty text, as the toolkit allows it.
constexpr guint kClipboardStoreWaitSeconds = 10;

// The wait for a clipboard manager's answer: ended by the answer or by the timeout.
struct StoreWait {
  GMainLoop* loop = nullptr;
  guint timeout = 0;
};

gboolean end_store_wait(gpointer data) {
  auto* wait = static_cast<StoreWait*>(data);
  wait->timeout = 0;
  g_main_loop_quit(wait->loop);
  return G_SOURCE_REMOVE;
}

gboolean on_store_answered(GtkWidget*, GdkEventSelection* event, gpointer data) {
  if (event->selection != gdk_atom_intern_static_string("CLIPBOARD_MANAGER")) return FALSE;
  g_main_loop_quit(static_cast<StoreWait*>(data)->loop);
  return TRUE;
}

// With a clipboard manager running, asks it to keep the empty text after the program ends and
// waits for its answer (a bounded wait), as the toolkit's own clipboard store does.
void ask_manager_to_keep(GdkDisplay* display, GtkWidget* owner) {
  if (!gdk_display_supports_clipboard_persistence(display)) return;
  GdkAtom targets[] = {gdk_atom_intern_static_string("UTF8_STRING"),
                       gdk_atom_intern_static_string("STRING")};
  StoreWait wait{g_main_loop_new(nullptr, TRUE), 0};
  g_object_ref(owner);
  const gulong answered =
      g_signal_connect(owner, "selection-notify-event", G_CALLBACK(on_store_answered), &wait);
  wait.timeout = g_timeout_add_seconds(kClipboardStoreWaitSeconds, end_store_wait, &wait);
  gdk_display_store_clipboard(display, gtk_widget_get_window(owner), GDK_CURRENT_TIME, targets,
                              G_N_ELEMENTS(targets));
  g_main_loop_run(wait.loop);
  if (wait.timeout) g_source_remove(wait.timeout);
  if (g_signal_handler_is_connected(owner, answered)) g_signal_handler_disconnect(owner, answered);
  g_object_unref(owner);
  g_main_loop_unref(wait.loop);
}

bool on_window_thread() {
  return g_main_context_is_owner(g_main_context_default());
}

GtkFileChooserAction chooser_action(DialogKind kind) {
  switch (kind) {
    case DialogKind::kSaveFile:
      return GTK_FILE_CHOOSER_ACTION_SAVE;
    case DialogKind::kFolder:
      return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    case DialogKind::kOpenFile:
      break;
  }
  return GTK_FILE_CHOOSER_ACTION_OPEN;
}

// A glob that matches an extension in any case: "png" -> "*.[pP][nN][gG]".
std::string case_insensitive_glob(std::string_view extension) {
  std::string glob = "*.";
  for (const char c : extension) {
    const char lower = g_ascii_tolower(c);
    const char upper = g_ascii_toupper(c);
    if (lower == upper) {
      if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') glob += '\\';
      glob += c;
    } else {
      glob += '[';
      glob += lower;
      glob += upper;
      glob += ']';
    }
  }
  return glob;
}

bool is_folder(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

// Where a dialog given no folder starts, as the desktop's own dialogs do: the user's documents
// folder, else home; never the process's working folder (a backup saved there would land in
// whatever folder the program was started from).
std::filesystem::path default_dialog_folder() {
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  if (documents && *documents && is_folder(documents)) return documents;
  return g_get_home_dir();
}

// A native dialog without title or owner window, set up as the request asks.
GtkFileChooserNative* new_chooser(const DialogRequest& request) {
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(nullptr, nullptr, chooser_action(request.kind), nullptr, nullptr);
  GtkFileChooser* as_chooser = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_local_only(as_chooser, TRUE);
  if (request.kind == DialogKind::kSaveFile) {
    gtk_file_chooser_set_do_overwrite_confirmation(as_chooser, TRUE);
  }
  if (request.filter) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.filter->label.c_str());
    for (const std::string& extension : request.filter->extensions) {
      gtk_file_filter_add_pattern(filter, case_insensitive_glob(extension).c_str());
    }
    gtk_file_chooser_add_filter(as_chooser, filter);  // takes the floating reference
  }
  const std::filesystem::path folder =
      request.folder && is_folder(*request.folder) ? *request.folder : default_dialog_folder();
  gtk_file_chooser_set_current_folder(as_chooser, folder.c_str());
  if (request.default_name && request.kind == DialogKind::kSaveFile) {
    gtk_file_chooser_set_current_name(as_chooser, request.default_name->c_str());
  }
  return chooser;
}

DialogOutcome chosen_path(GtkFileChooserNative* chooser, gint response) {
  if (response != GTK_RESPONSE_ACCEPT) return std::optional<std::filesystem::path>{};
  char* file_name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
  if (!file_name) return std::unexpected(std::string("the dialog returned no local file"));
  std::filesystem::path path(file_name);
  g_free(file_name);
  return std::optional<std::filesystem::path>(std::move(path));
}

}  // namespace

// A dialog asked for by a task thread: shown on the window thread, answered once, either by the
// user or by the end of the event loop.
struct PendingDialog {
  DialogRequest request;
  std::promise<DialogOutcome> outcome;
  std::once_flag answered;
  std::unique_ptr<GtkFileChooserNative, GObjectUnref> chooser;

  void answer(DialogOutcome result) {
    std::call_once(answered, [&] { outcome.set_value(std::move(result)); });
  }
};

namespace {

// The response handler's hold on its dialog; freed with the chooser's signal closure.
struct ResponseLink {
  std::shared_ptr<PendingDialog> dialog;
};

void on_async_response(GtkNativeDialog*, gint response, gpointer data) {
  auto* link = static_cast<ResponseLink*>(data);
  link->dialog->answer(chosen_path(link->dialog->chooser.get(), response));
}

gboolean run_posted_work(gpointer data) {
  std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(data));
  (*work)();
  return G_SOURCE_REMOVE;
}

}  // namespace

GtkPlatform::GtkPlatform() = default;

GtkPlatform::GtkPlatform(std::vector<ScriptedDialog> scripted_dialogs)
    : scripted_(std::make_unique<HeadlessPlatform>()) {
  scripted_->push_dialogs(std::move(scripted_dialogs));
}

GtkPlatform::~GtkPlatform() {
  end_window_thread();
  if (clipboard_owner_) gtk_widget_destroy(clipboard_owner_);
}

void GtkPlatform::end_window_thread() {
  std::set<std::shared_ptr<PendingDialog>> pending;
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
    pending.swap(pending_);
  }
  for (const auto& dialog : pending) dialog->answer(std::optional<std::filesystem::path>{});
}

// The clipboard is taken by a window of this platform's own, not through the toolkit's shared
// clipboard object: that object keeps one window per display for its whole life, and once that
// window is gone (destroyed by any client of the display) every later take fails with a critical
// of the toolkit. A window of our own that goes is made again at the next clear. The time is the
// server's current time, so the take never loses to a program that took the clipboard after the
// event being handled.
std::expected<void, ClipboardFailure> GtkPlatform::empty_clipboard() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::unexpected(ClipboardFailure{false, "no display"});
  if (!clipboard_owner_) {
    clipboard_owner_ = gtk_invisible_new_for_screen(gdk_display_get_default_screen(display));
    g_signal_connect(clipboard_owner_, "destroy", G_CALLBACK(forget_owner), &clipboard_owner_);
    g_signal_connect(clipboard_owner_, "selection-get", G_CALLBACK(answer_empty_text), nullptr);
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_text_targets(list, 0);
    gint count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    gtk_target_list_unref(list);
    gtk_selection_add_targets(clipboard_owner_, GDK_SELECTION_CLIPBOARD, targets,
                              static_cast<guint>(count));
    gtk_target_table_free(targets, count);
  }
  if (!gtk_selection_owner_set_for_display(display, clipboard_owner_, GDK_SELECTION_CLIPBOARD,
                                           GDK_CURRENT_TIME)) {
    return std::unexpected(ClipboardFailure{true, "the clipboard selection could not be taken"});
  }
  ask_manager_to_keep(display, clipboard_owner_);
  return {};
}

std::expected<void, std::string> GtkPlatform::open_url(std::string_view url) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(std::string(url).c_str(), nullptr, &error)) {
    return std::unexpected(take_error_text(error, "no application handles the address"));
  }
  return {};
}

DialogOutcome GtkPlatform::show_dialog(const DialogRequest& request) {
  if (scripted_) return scripted_->show_dialog(request);
  if (on_window_thread()) {
    std::unique_ptr<GtkFileChooserNative, GObjectUnref> chooser(new_chooser(request));
    const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser.get()));
    return chosen_path(chooser.get(), response);
  }
  auto dialog = std::make_shared<PendingDialog>();
  dialog->request = request;
  std::future<DialogOutcome> outcome = dialog->outcome.get_future();
  {
    std::lock_guard lock(mutex_);
    if (ended_) return std::unexpected(std::string("the window has closed"));
    pending_.insert(dialog);
  }
  run_on_window_thread([dialog] {
    dialog->chooser.reset(new_chooser(dialog->request));
    g_signal_connect_data(
        dialog->chooser.get(), "response", G_CALLBACK(on_async_response), new ResponseLink{dialog},
        [](gpointer data, GClosure*) { delete static_cast<ResponseLink*>(data); }, GConnectFlags{});
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog->chooser.get()), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog->chooser.get()));
  });
  DialogOutcome result = outcome.get();
  {
    std::lock_guard lock(mutex_);
    pending_.erase(dialog);
  }
  // The chooser is a GObject of the window thread; it is released there.
  run_on_window_thread([dialog] { dialog->chooser.reset(); });
  return result;
}

void GtkPlatform::run_on_window_thread(std::function<void()> work) {
  post_to_window_thread(run_posted_work, new std::function<void()>(std::move(work)));
}

}  // namespace brevane::app::shell
