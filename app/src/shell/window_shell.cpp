#include "shell/window_shell.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "common/hex.h"
#include "common/json_text.h"
#include "common/random.h"
#include "common/secret.h"
#include "main/embedded_files.h"
#include "shell/window_icon.h"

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

struct ShellState {
  WindowShellConfig config;
  std::string token;
  WebKitWebView* view = nullptr;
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

// Holds the page's pending reply until the command answers; the answer may come from any thread
// and is handed to the window thread.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;  // the sending page's, where the answer's value is made
  std::atomic<bool> answered{false};
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
};

struct ReplyDelivery {
  std::shared_ptr<PendingReply> pending;
  // {"ok":…} JSON text the shim unwraps; it may carry keys (backups), so it is wiped once handed
  // to the page.
  core::SecretString answer;
};

gboolean deliver_reply(gpointer data) {
  std::unique_ptr<ReplyDelivery> delivery(static_cast<ReplyDelivery*>(data));
  JSCValue* value =
      jsc_value_new_string(delivery->pending->context, delivery->answer.str().c_str());
  webkit_script_message_reply_return_value(delivery->pending->reply, value);
  g_object_unref(value);
  return G_SOURCE_REMOVE;
}

std::string error_answer(std::string_view text) {
  nlohmann::ordered_json answer{{"ok", false}, {"error", std::string(text)}};
  return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

BridgeRespond make_respond(WebKitScriptMessageReply* reply, JSCValue* message) {
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
  return [pending](bool ok, std::string text) {
    if (pending->answered.exchange(true)) return;
    auto delivery = std::make_unique<ReplyDelivery>();
    delivery->pending = pending;
    delivery->answer = core::SecretString(
        ok ? core::join_wiping("{\"ok\":true,\"value\":", text, "}") : error_answer(text));
    g_main_context_invoke(nullptr, deliver_reply, delivery.release());
  };
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto* shell = static_cast<ShellState*>(data);
  BridgeRespond respond = make_respond(reply, message);
  const char* page_uri = webkit_web_view_get_uri(shell->view);
  if (!page_uri || !is_app_uri(page_uri) || !jsc_value_is_string(message)) {
    respond(false, "Command bridge refused a message from outside the app.");
    return TRUE;
  }
  char* raw = jsc_value_to_string(message);
  // A key given twice is refused rather than overwritten; the shim's JSON.stringify never writes
  // one.
  auto parsed = core::parse_json_refusing_duplicates(raw);
  // The message may carry a wallet key or a private key: no copy of it outlives the parse.
  core::wipe(raw, std::strlen(raw));
  g_free(raw);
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

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* shell = static_cast<ShellState*>(data);
  if (shell->config.on_close_request) shell->config.on_close_request();
  return FALSE;  // never vetoes the close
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

std::string invoke_shim_script(std::string_view token) {
  std::string script = R"JS((() => {
  "use strict";
  const handler = window.webkit.messageHandlers.brevane;
  const post = handler.postMessage.bind(handler);
  const token = ")JS";
  script += token;
  script += R"JS(";
  const invoke = (cmd, args) =>
    post(JSON.stringify({ token, cmd, args: args === undefined ? null : args })).then(
      (text) => {
        const answer = JSON.parse(text);
        if (answer.ok) return answer.value;
        throw String(answer.error);
      },
      (error) => {
        throw String(error && error.message ? error.message : error);
      });
  Object.defineProperty(globalThis, "invoke", { value: invoke, writable: false, configurable: false });
})();
)JS";
  return script;
}

std::expected<void, std::string> run_window_shell(WindowShellConfig config) {
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    return std::unexpected(std::string("cannot open display: ") +
                           (display && *display ? display : "(DISPLAY is not set)"));
  }
  ShellState shell{std::move(config), new_token(), nullptr};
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

  GObjectPtr<WebKitSettings> settings(new_view_settings());
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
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
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(shell.view, app_uri("/index.html").c_str());
  gtk_widget_show_all(window);
  gtk_main();
  return {};
}

}  // namespace brevane::app::shell
