#include "shell/window_shell.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/hex.h"
#include "common/json_text.h"
#include "common/random.h"
#include "common/secret.h"
#include "main/embedded_files.h"
#include "shell/message_mask.h"
#include "shell/page_scripts.h"
#include "shell/window_icon.h"
#include "shell/window_thread.h"

namespace brevane::app::shell {
namespace {

constexpr const char* kMessageHandler = "brevane";
constexpr int kInitialWidth = 1180;
constexpr int kInitialHeight = 760;
constexpr int kMinimumWidth = 360;
constexpr int kMinimumHeight = 620;

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct ReplyBook;

struct ShellState {
  WindowShellConfig config;
  std::string token;
  std::shared_ptr<ReplyBook> replies;
  WebKitWebView* view = nullptr;
  GtkWidget* window = nullptr;
  // Closing: asked (the page is asked for typed input, or the question is shown), and allowed
  // (the next close request closes).
  bool close_asked = false;
  bool close_allowed = false;
  // A close request came while the print dialog was open: the dialog was cancelled, and the
  // request is made again once it has gone.
  bool close_after_print = false;
  guint close_timeout = 0;
  GObjectPtr<GCancellable> close_cancel{g_cancellable_new()};
  // Once the close goes on: the web view's process is being ended (`ending`), and the window goes
  // once it has ended or the wait has run out.
  bool ending = false;
  guint end_timeout = 0;
};

std::string uri_of_request(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

void serve_app_file(WebKitURISchemeRequest* request, gpointer data) {
  auto* shell = static_cast<ShellState*>(data);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<PageFile> file;
  if (is_app_uri(uri) && path) file = shell->config.find_file(*path ? path : "/");
  if (!file) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found: %s", uri.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const auto size = static_cast<gint64>(file->bytes.size());
  GBytes* bytes = g_bytes_new(file->bytes.data(), file->bytes.size());
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_content_type(response.get(), file->mime_type.c_str());
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  // The response takes the headers over.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy",
                              std::string(kContentSecurityPolicy).c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto* shell = static_cast<ShellState*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = uri_of_request(action);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    if (shell->config.on_new_window_request) shell->config.on_new_window_request(uri);
    return TRUE;
  }
  if (is_app_uri(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // A dropped file, a link or a script asking for another scheme or origin: the view stays put.
  webkit_policy_decision_ignore(decision);
  if (shell->config.on_navigation_refused) shell->config.on_navigation_refused(uri);
  return TRUE;
}

// window.open reaches here without a new-window decision first; no view is ever made.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* shell = static_cast<ShellState*>(data);
  if (shell->config.on_new_window_request)
    shell->config.on_new_window_request(uri_of_request(action));
  return nullptr;
}

// The reply and the script contexts are the web engine's objects and live on the window thread;
// a command answers, and lets its responder go, on a thread of its own. Releasing them there
// tears down engine state, a message's context even a whole script engine, off its thread.
gboolean release_reply(gpointer reply) {
  webkit_script_message_reply_unref(static_cast<WebKitScriptMessageReply*>(reply));
  return G_SOURCE_REMOVE;
}

// Runs `work` on the window thread: at once when called there while the loop runs, else queued
// to the loop. Never invoked directly from another thread: a thread that finds the loop's context
// free (before the loop starts, or after the window has closed, while the engine is torn down)
// would otherwise run the engine's code itself.
void on_window_thread(GSourceFunc work, gpointer data) {
  if (g_main_context_is_owner(g_main_context_default())) {
    work(data);
  } else {
    post_to_window_thread(work, data);
  }
}

struct PendingReply;

// The replies the page still waits for, so that the window can let each go before the view does.
struct ReplyBook {
  std::mutex mutex;
  std::unordered_set<PendingReply*> pending;
};

// Holds the page's pending reply until the command answers; the answer takes the reply over and
// hands it to the window thread with the answer.
struct PendingReply {
  std::atomic<WebKitScriptMessageReply*> reply;
  std::shared_ptr<ReplyBook> book;
  PendingReply(WebKitScriptMessageReply* r, std::shared_ptr<ReplyBook> b)
      : reply(webkit_script_message_reply_ref(r)), book(std::move(b)) {
    std::lock_guard lock(book->mutex);
    book->pending.insert(this);
  }
  ~PendingReply() {
    {
      std::lock_guard lock(book->mutex);
      book->pending.erase(this);
    }
    // A responder let go unanswered: the engine answers undefined once the reply is released.
    if (auto* left = reply.exchange(nullptr)) on_window_thread(release_reply, left);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
};

// On the window thread, before the view goes: every reply still pending is let go (the engine
// answers undefined to a page that is closing), and a command answering later finds it taken.
void drop_pending_replies(ReplyBook& book) {
  std::lock_guard lock(book.mutex);
  for (PendingReply* pending : book.pending) {
    if (auto* left = pending->reply.exchange(nullptr)) release_reply(left);
  }
}

std::string error_answer(std::string_view text) {
  nlohmann::ordered_json answer{{"ok", false}, {"error", std::string(text)}};
  return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// An answer of a command's value is this, the value, then kValueEnd.
constexpr std::string_view kValueStart = "{\"ok\":true,\"value\":";
constexpr std::string_view kValueEnd = "}";

struct ReplyDelivery {
  WebKitScriptMessageReply* reply;  // owned; released on the window thread once answered
  // The {"ok":…} JSON text the shim unwraps, or for a sealed answer of a command's value that
  // value alone (`value_only`), sealed as one with the text around it. It may carry keys
  // (backups), so it is wiped once handed to the page.
  core::SecretString answer;
  bool value_only = false;
  // A message that came sealed (from the shim) is answered sealed; anything else gets its refusal
  // in the clear.
  bool sealed = false;
};

// Every answer goes back as the reply's error message, a plain C string the engine copies:
// no script value of ours ever reaches the engine. A value made in a context of our own belongs
// to another script engine than the page's (the documentation of JavaScriptCore says values
// cannot pass between them), and strings crossing their tables corrupted the engine. The shim
// tells an answer from an error of the engine's by its form.
gboolean deliver_reply(gpointer data) {
  std::unique_ptr<ReplyDelivery> delivery(static_cast<ReplyDelivery*>(data));
  const std::string_view answer = delivery->answer.view();
  std::string sealed;
  if (delivery->sealed) {
    auto done = delivery->value_only ? seal({kValueStart, answer, kValueEnd}) : seal({answer});
    // A refusal holds no secret: when even it cannot be sealed it goes in the clear.
    if (!done) {
      const std::string refusal =
          error_answer("Command bridge could not seal the answer: " + done.error());
      done = seal({refusal}).value_or(refusal);
    }
    sealed = std::move(*done);
  }
  // A page that has reloaded or gone meanwhile is no longer waiting: the engine drops the answer.
  webkit_script_message_reply_return_error_message(
      delivery->reply, delivery->sealed ? sealed.c_str() : delivery->answer.str().c_str());
  release_reply(delivery->reply);
  return G_SOURCE_REMOVE;
}

BridgeRespond make_respond(WebKitScriptMessageReply* reply, std::shared_ptr<ReplyBook> book,
                           std::shared_ptr<std::atomic<bool>> sealed) {
  auto pending = std::make_shared<PendingReply>(reply, std::move(book));
  return [pending, sealed](bool ok, std::string text) {
    WebKitScriptMessageReply* taken = pending->reply.exchange(nullptr);
    if (!taken) return;
    auto delivery = std::make_unique<ReplyDelivery>();
    delivery->reply = taken;
    delivery->sealed = sealed->load();
    delivery->value_only = ok && delivery->sealed;
    delivery->answer = core::SecretString(delivery->value_only ? std::move(text)
                                          : ok ? core::join_wiping(kValueStart, text, kValueEnd)
                                               : error_answer(text));
    // A short text moved from keeps its bytes in its inline buffer.
    core::wipe(text);
    on_window_thread(deliver_reply, delivery.release());
  };
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto* shell = static_cast<ShellState*>(data);
  // The view is ending: the reply is not kept, and the engine answers undefined.
  if (shell->ending) return TRUE;
  auto sealed = std::make_shared<std::atomic<bool>>(false);
  BridgeRespond respond = make_respond(reply, shell->replies, sealed);
  const char* page_uri = webkit_web_view_get_uri(shell->view);
  if (!page_uri || !is_app_uri(page_uri) || !jsc_value_is_string(message)) {
    respond(false, "Command bridge refused a message from outside the app.");
    return TRUE;
  }
  char* raw = jsc_value_to_string(message);
  std::optional<core::SecretString> text = unseal(raw);
  core::wipe(raw, std::strlen(raw));
  g_free(raw);
  if (!text) {
    respond(false, "Command bridge refused a message from outside the app.");
    return TRUE;
  }
  sealed->store(true);
  // A key given twice is refused rather than overwritten; the shim's JSON.stringify never writes
  // one. The message may carry a wallet key or a private key: no copy of it outlives the parse.
  auto parsed = core::parse_json_refusing_duplicates(text->view());
  text.reset();
  // Only the shim in the app's top frame knows the token.
  if (!parsed || !parsed->is_object() || !parsed->contains("token") ||
      (*parsed)["token"] != shell->token || !parsed->contains("cmd") ||
      !(*parsed)["cmd"].is_string()) {
    respond(false, "Command bridge refused a message from outside the app.");
    return TRUE;
  }
  nlohmann::ordered_json args;
  if (auto found = parsed->find("args"); found != parsed->end()) args = std::move(*found);
  shell->config.call((*parsed)["cmd"].get<std::string>(), std::move(args), std::move(respond));
  return TRUE;
}

// The script world where the window's close guard runs, out of reach of the page's scripts.
constexpr const char* kGuardWorld = "brevane-close-guard";
// How long the page may take to say whether a form holds typed input before the person is asked
// anyway (a page that hangs must not keep the window open, nor lose what was typed).
constexpr guint kTypedInputWaitMs = 3000;

void close_now(ShellState* shell) {
  shell->close_allowed = true;
  gtk_window_close(GTK_WINDOW(shell->window));
}

void on_close_question_answered(GtkDialog* dialog, gint response, gpointer data) {
  auto* shell = static_cast<ShellState*>(data);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  shell->close_asked = false;
  if (response == GTK_RESPONSE_ACCEPT) close_now(shell);
}

void ask_before_closing(ShellState* shell) {
  GtkWidget* dialog = gtk_message_dialog_new(
      GTK_WINDOW(shell->window),
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "Quit Brevane Wallet?");
  // The commands still running end before the program does: a wallet being made is written.
  const bool making = shell->config.wallet_in_making && shell->config.wallet_in_making();
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog), "%s",
      making ? "A form holds typed input that quitting now would lose. The wallet being created "
               "is still saved: the program ends once its file is written."
             : "A form holds typed input that quitting now would lose.");
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL, "_Quit",
                         GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  g_signal_connect(dialog, "response", G_CALLBACK(on_close_question_answered), shell);
  gtk_widget_show(dialog);
}

void on_typed_input_known(ShellState* shell, bool typed) {
  if (shell->close_timeout) g_source_remove(shell->close_timeout);
  shell->close_timeout = 0;
  if (typed) {
    ask_before_closing(shell);
  } else {
    shell->close_asked = false;
    close_now(shell);
  }
}

void on_typed_input_answer(GObject* view, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  // Cancelled: the window is gone, and with it the shell.
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  // A page without the guard (still loading, or failed) holds nothing typed.
  const bool typed = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  if (value) g_object_unref(value);
  if (error) g_error_free(error);
  auto* shell = static_cast<ShellState*>(data);
  if (cancelled || !shell->close_timeout) return;  // the wait ran out and the person was asked
  on_typed_input_known(shell, typed);
}

gboolean on_typed_input_late(gpointer data) {
  auto* shell = static_cast<ShellState*>(data);
  shell->close_timeout = 0;
  ask_before_closing(shell);
  return G_SOURCE_REMOVE;
}

// How long the close waits for the web view's process to end before the window goes anyway.
constexpr guint kViewEndWaitMs = 5000;

void view_ended(ShellState* shell) {
  if (shell->end_timeout) g_source_remove(shell->end_timeout);
  shell->end_timeout = 0;
  gtk_widget_destroy(shell->window);
}

gboolean on_view_end_due(gpointer data) {
  auto* shell = static_cast<ShellState*>(data);
  shell->end_timeout = 0;
  view_ended(shell);
  return G_SOURCE_REMOVE;
}

// The view is not destroyed inside its own signal: the window goes from the main loop.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  auto* shell = static_cast<ShellState*>(data);
  if (shell->end_timeout) g_source_remove(shell->end_timeout);
  shell->end_timeout = post_to_window_thread(on_view_end_due, shell);
}

// The close, in order: every reply the page still waits for is let go, the web view's process is
// ended, and once it has ended the window goes with the view, then the user content manager and
// the web context. Left to end by itself when this process exits, the engine's page process runs
// its own exit path while the view and its replies are being torn down here; ended first, it
// holds nothing of the page any more (the page keeps nothing: its website data is ephemeral).
void end_view_then_close(ShellState* shell) {
  shell->ending = true;
  drop_pending_replies(*shell->replies);
  g_signal_connect(shell->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                   shell);
  shell->end_timeout = g_timeout_add(kViewEndWaitMs, on_view_end_due, shell);
  webkit_web_view_terminate_web_process(shell->view);
}

// A close request (the window manager's, or Ctrl+Q) closes at once unless a form holds typed
// input; then the person is asked first, and may cancel.
gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* shell = static_cast<ShellState*>(data);
  if (shell->close_allowed) {
    if (!shell->ending) {
      if (shell->config.on_close_request) shell->config.on_close_request();
      end_view_then_close(shell);
    }
    return TRUE;
  }
  if (shell->close_asked) return TRUE;
  shell->close_asked = true;
  shell->close_timeout = g_timeout_add(kTypedInputWaitMs, on_typed_input_late, shell);
  webkit_web_view_evaluate_javascript(shell->view, "typedInputPending()", -1, kGuardWorld, nullptr,
                                      shell->close_cancel.get(), on_typed_input_answer, shell);
  return TRUE;
}

// The print dialog of the page's window.print() is the engine's, run modal in a loop of its own;
// GTK drops a close request for any other window of the group while it holds the grab, so the
// main window would not close. Such a request cancels the dialog (the page learns it as a
// cancelled print) and is made again once the dialog has gone, where it asks as any close does.
// The type is looked up by name: its header is not among GTK's common ones.
bool is_print_dialog(GtkWidget* widget) {
  const GType type = g_type_from_name("GtkPrintUnixDialog");
  return widget && type && G_TYPE_CHECK_INSTANCE_TYPE(widget, type) && GTK_IS_DIALOG(widget);
}

gboolean close_again(gpointer data) {
  auto* shell = static_cast<ShellState*>(data);
  shell->close_after_print = false;
  gtk_window_close(GTK_WINDOW(shell->window));
  return G_SOURCE_REMOVE;
}

void on_print_dialog_gone(GtkWidget*, gpointer data) {
  // Still inside the engine's print call: the request is made from the main loop.
  post_to_window_thread(close_again, data);
}

// Ctrl+Q, the desktop's quit key.
bool is_quit_key(const GdkEventKey& key) {
  const guint modifiers = key.state & gtk_accelerator_get_default_mod_mask();
  return modifiers == GDK_CONTROL_MASK && gdk_keyval_to_lower(key.keyval) == GDK_KEY_q;
}

// A close request of the main window, or Ctrl+Q in the print dialog itself (where the main
// window's key handler never sees it), while that dialog holds the grab.
void on_gdk_event(GdkEvent* event, gpointer data) {
  auto* shell = static_cast<ShellState*>(data);
  const bool close_request =
      shell->window &&
      ((event->type == GDK_DELETE && event->any.window == gtk_widget_get_window(shell->window)) ||
       (event->type == GDK_KEY_PRESS && is_quit_key(event->key)));
  if (close_request) {
    GtkWidget* grab =
        gtk_window_group_get_current_grab(gtk_window_get_group(GTK_WINDOW(shell->window)));
    if (is_print_dialog(grab)) {
      if (!shell->close_after_print) {
        shell->close_after_print = true;
        g_signal_connect(grab, "unmap", G_CALLBACK(on_print_dialog_gone), shell);
      }
      gtk_dialog_response(GTK_DIALOG(grab), GTK_RESPONSE_CANCEL);
      return;
    }
  }
  gtk_main_do_event(event);
}

// The cups print backend looks for network printers through the system bus and warns on every
// print dialog when there is none (a session without it, such as a container's). Without that
// bus there is nothing for it to find, and the printers of the print service itself are listed
// all the same: only that one warning is kept off the terminal.
constexpr std::string_view kNoSystemBusWarning = "Couldn't connect to D-Bus system bus";

// Messages reach the writer both from the structured log and through the default handler.
GLogWriterOutput write_log(GLogLevelFlags level, const GLogField* fields, gsize count,
                           gpointer data) {
  if (level & G_LOG_LEVEL_WARNING) {
    for (gsize i = 0; i < count; ++i) {
      if (std::strcmp(fields[i].key, "MESSAGE") != 0 || !fields[i].value) continue;
      const auto* text = static_cast<const char*>(fields[i].value);
      const std::string_view message =
          fields[i].length < 0 ? std::string_view(text)
                               : std::string_view(text, static_cast<std::size_t>(fields[i].length));
      if (message.starts_with(kNoSystemBusWarning)) return G_LOG_WRITER_HANDLED;
    }
  }
  return g_log_writer_default(level, fields, count, data);
}

void keep_no_system_bus_warning_off() {
  // GLib takes one writer per process, once.
  static const bool set = [] {
    g_log_set_writer_func(write_log, nullptr, nullptr);
    return true;
  }();
  (void)set;
}

// Ctrl+Q quits as desktop programs do, through the same close request.
gboolean on_key_press(GtkWidget* window, GdkEventKey* event, gpointer) {
  if (!is_quit_key(*event)) return FALSE;
  gtk_window_close(GTK_WINDOW(window));
  return TRUE;
}

void on_window_destroyed(GtkWidget*, gpointer data) {
  auto* shell = static_cast<ShellState*>(data);
  g_cancellable_cancel(shell->close_cancel.get());
  if (shell->close_timeout) g_source_remove(shell->close_timeout);
  shell->close_timeout = 0;
  if (shell->end_timeout) g_source_remove(shell->end_timeout);
  shell->end_timeout = 0;
  // The view goes with the window; what it leaves waiting is let go first.
  drop_pending_replies(*shell->replies);
  shell->ending = true;
  shell->window = nullptr;
  gtk_main_quit();
}

std::string new_token() {
  std::array<std::uint8_t, 32> bytes{};
  if (!core::os_random_bytes(bytes)) return {};
  return core::hex_encode(bytes);
}

GdkPixbuf* new_icon_pixbuf() {
  auto* pixels = new std::vector<std::uint8_t>(window_icon_rgba());
  return gdk_pixbuf_new_from_data(
      pixels->data(), GDK_COLORSPACE_RGB, TRUE, 8, kWindowIconSize, kWindowIconSize,
      kWindowIconSize * 4,
      [](guchar*, gpointer owner) { delete static_cast<std::vector<std::uint8_t>*>(owner); },
      pixels);
}

WebKitSettings* new_view_settings() {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // window.open must reach the create handler also after an await (the page falls back to it when
  // opening a link natively failed); that handler never makes a window and hands only the allowed
  // links to the browser.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  // The page is flat (no video, canvas or WebGL): it is drawn without the engine's compositor,
  // which kept layers for the sticky bars and their blur and, without a GPU, drew them through a
  // GL emulated on the processor. Without it a view's style and layout took half the time and
  // its frames less.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

}  // namespace

std::string app_uri(std::string_view path) {
  std::string uri(kAppOrigin);
  if (path.empty() || path.front() != '/') uri += '/';
  uri += path;
  return uri;
}

bool is_app_uri(std::string_view uri) {
  if (!uri.starts_with(kAppOrigin)) return false;
  const std::string_view rest = uri.substr(kAppOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

// The shim's stand-in for the bridge token, replaced by the token of this window.
constexpr std::string_view kShimTokenMark = "@TOKEN@";

std::string invoke_shim_script(std::string_view token) {
  std::string script(shell_page_script("/invoke_shim.js"));
  const auto at = script.find(kShimTokenMark);
  if (at != std::string::npos) script.replace(at, kShimTokenMark.size(), token);
  return script;
}

std::expected<void, std::string> run_window_shell(WindowShellConfig config) {
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    return std::unexpected(std::string("cannot open display: ") +
                           (display && *display ? display : "(DISPLAY is not set)"));
  }
  ShellState shell{std::move(config), new_token(), std::make_shared<ReplyBook>()};
  keep_no_system_bus_warning_off();
  if (shell.token.empty()) return std::unexpected(std::string("no random source for the bridge"));
  g_set_application_name(std::string(kWindowTitle).c_str());

  // Ephemeral website data: the page keeps nothing between runs.
  GObjectPtr<WebKitWebContext> context(webkit_web_context_new_ephemeral());
  webkit_web_context_register_uri_scheme(context.get(), std::string(kAppScheme).c_str(),
                                         serve_app_file, &shell, nullptr);
  // A secure context lets the page use the asynchronous clipboard.
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context.get()), std::string(kAppScheme).c_str());

  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(
          content.get(), kMessageHandler, nullptr)) {
    return std::unexpected(std::string("cannot register the command bridge"));
  }
  g_signal_connect(content.get(), "script-message-with-reply-received::brevane",
                   G_CALLBACK(on_script_message), &shell);
  const std::string allowed = std::string(kAppOrigin) + "/*";
  const char* const allow_list[] = {allowed.c_str(), nullptr};
  WebKitUserScript* shim = webkit_user_script_new(
      invoke_shim_script(shell.token).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content.get(), shim);
  webkit_user_script_unref(shim);
  WebKitUserScript* guard = webkit_user_script_new_for_world(
      std::string(shell_page_script("/typed_input_guard.js")).c_str(),
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      kGuardWorld, allow_list, nullptr);
  webkit_user_content_manager_add_script(content.get(), guard);
  webkit_user_script_unref(guard);

  GObjectPtr<WebKitSettings> settings(new_view_settings());
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  shell.window = window;
  gtk_widget_set_name(window, "main");
  gtk_window_set_role(GTK_WINDOW(window), "main");
  gtk_window_set_title(GTK_WINDOW(window), std::string(kWindowTitle).c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), kInitialWidth, kInitialHeight);
  GdkGeometry limits{};
  limits.min_width = kMinimumWidth;
  limits.min_height = kMinimumHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &limits, GDK_HINT_MIN_SIZE);
  GObjectPtr<GdkPixbuf> icon(new_icon_pixbuf());
  gtk_window_set_icon(GTK_WINDOW(window), icon.get());

  GtkWidget* view_widget = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager",
                   content.get(), "settings", settings.get(), nullptr));
  shell.view = WEBKIT_WEB_VIEW(view_widget);
  g_signal_connect(view_widget, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
  g_signal_connect(view_widget, "create", G_CALLBACK(on_create), &shell);
  gtk_container_add(GTK_CONTAINER(window), view_widget);

  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), &shell);
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), &shell);
  gdk_event_handler_set(on_gdk_event, &shell, nullptr);
  webkit_web_view_load_uri(shell.view, app_uri("/index.html").c_str());
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view_widget);
  gtk_main();
  gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr,
                        nullptr);
  return {};
}

}  // namespace brevane::app::shell
