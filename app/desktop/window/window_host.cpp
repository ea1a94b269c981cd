#include "window_host.h"

#include <dlfcn.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <JavaScriptCore/JSBase.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "app_config.h"
#include "page_files.h"
#include "secrets.h"
#include "window_icon.h"

namespace vault_shell {

struct WindowHost::State {
  CommandPort* port = nullptr;
  WindowOptions options;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitWebContext* context = nullptr;
  int exit_code = 0;
};

namespace {

// Runs `fn` on the main loop's thread: at once when called there, queued otherwise.
template <class Fn>
void on_main_thread(Fn fn) {
  auto* task = new Fn(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Fn*>(data))();
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<Fn*>(data); });
}

// ---- page files ---------------------------------------------------------------------------

using PageTable = std::span<const EmbeddedFile>;

// `data` is the table of extra files (WindowOptions::extra_page_files).
void answer_page_request(WebKitURISchemeRequest* request, gpointer data) {
  const PageTable extra = *static_cast<const PageTable*>(data);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  if (!uri.starts_with(config::page_origin_prefix)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not a page address");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const char* asked = webkit_uri_scheme_request_get_path(request);
  const std::string_view path = asked ? asked : "";
  // Only an exact match answers from the extra files: every other path falls back to the page.
  auto answer = find_entry(extra, page_key(path)) ? find_page_file(extra, path)
                                                  : find_page_file(embedded_page_files(), path);
  if (!answer) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, answer.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const gsize size = answer->body.size();
  auto* body = new std::string(std::move(answer->body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), size,
                                             [](gpointer p) { delete static_cast<std::string*>(p); },
                                             body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  // The type goes both ways: headers without Content-Type make WebKit drop the type it was given
  // and refuse the style sheet.
  webkit_uri_scheme_response_set_content_type(response, answer->media_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", answer->media_type.c_str());
  if (answer->policy)
    soup_message_headers_append(headers, "Content-Security-Policy", answer->policy->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// ---- commands from the page ---------------------------------------------------------------

// One page message waiting for its answer. Settled exactly once: by the command's reply, or, if
// the reply is dropped unanswered, with an error, so the page's promise never hangs. The WebKit
// objects are only touched and released on the main thread.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(static_cast<JSCContext*>(g_object_ref(context))) {}
  ~PendingReply() { settle({false, nullptr, "the command ended without an answer"}); }

  // The answer may carry a recovery code: its value and its text are wiped once handed on.
  void settle(CommandResult result) {
    if (settled_.exchange(true)) return;
    WebKitScriptMessageReply* reply = reply_;
    JSCContext* context = context_;
    std::string text = result.ok ? vault_core::json::dump(result.value) : std::move(result.error);
    wipe(result.value);
    on_main_thread([reply, context, ok = result.ok, text = std::move(text)]() mutable {
      if (ok) {
        JSCValue* value = jsc_value_new_from_json(context, text.c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
      } else {
        webkit_script_message_reply_return_error_message(reply, text.c_str());
      }
      wipe(text);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::atomic<bool> settled_{false};
};

void collect_page_garbage_soon(const std::shared_ptr<WindowHost::State>& state,
                               JSCContext* messages = nullptr);

// The message's text and everything parsed from it are wiped before they are let go: a
// passphrase or a recovery code may be among them. (The router wipes the payload once the
// command has ended.)
gboolean on_page_message(WebKitUserContentManager*, JSCValue* message,
                         WebKitScriptMessageReply* reply, gpointer data) {
  auto& state = *static_cast<std::shared_ptr<WindowHost::State>*>(data);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
  gchar* text = jsc_value_to_json(message, 0);
  auto parsed = vault_core::json::parse(text ? text : "");
  if (text) wipe(text, std::char_traits<char>::length(text));
  g_free(text);
  if (!parsed || !parsed->is_object() || !parsed->contains("cmd") ||
      !(*parsed)["cmd"].is_string()) {
    if (parsed) wipe(*parsed);
    pending->settle({false, nullptr, "the page's message names no command"});
    return TRUE;
  }
  if (!state->port) {
    wipe(*parsed);
    pending->settle({false, nullptr, "Corvelle is still starting; try again"});
    return TRUE;
  }
  std::string name = (*parsed)["cmd"].get<std::string>();
  Json payload = parsed->contains("payload") ? std::move((*parsed)["payload"]) : Json::object();
  wipe(*parsed);
  // Once the records are locked, the page's scripts drop what they showed; WebKit is then
  // asked to collect it.
  // The messages' own context in this process is collected then too.
  const bool locking = name == "lock";
  std::weak_ptr<WindowHost::State> weak = state;
  std::shared_ptr<JSCContext> messages(
      static_cast<JSCContext*>(g_object_ref(jsc_value_get_context(message))), g_object_unref);
  state->port->invoke(std::move(name), std::move(payload),
                      [pending, locking, weak, messages](CommandResult result) {
                        const bool locked = locking && result.ok;
                        pending->settle(std::move(result));
                        if (locked) {
                          on_main_thread([weak, messages] {
                            if (auto st = weak.lock()) collect_page_garbage_soon(st, messages.get());
                          });
                        }
                      });
  return TRUE;
}

// ---- what the page may do -----------------------------------------------------------------

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri && std::string_view(uri).starts_with(config::page_origin_prefix))
        webkit_policy_decision_use(decision);
      else
        webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// The window cannot go on without the process that draws it: the user is told so, and the
// program ends once the message is closed.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  auto* state = static_cast<WindowHost::State*>(data);
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                        ? "it used more memory than allowed"
                        : "it crashed";
  std::fprintf(stderr,
               "Corvelle stopped: the web component that draws its window ended (%s). Your "
               "records are safe; start Corvelle again.\n",
               why);
  state->exit_code = 1;
  if (!state->window) {
    if (gtk_main_level() > 0) gtk_main_quit();
    return;
  }
  GtkWidget* dialog = gtk_message_dialog_new(
      GTK_WINDOW(state->window),
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", config::stopped_message.data());
  gtk_window_set_title(GTK_WINDOW(dialog), config::product_name.data());
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint, gpointer) {
                     gtk_widget_destroy(GTK_WIDGET(d));
                     if (gtk_main_level() > 0) gtk_main_quit();
                   }),
                   nullptr);
  gtk_widget_show_all(dialog);
}

// ---- automation (test build) --------------------------------------------------------------

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<WindowHost::State*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "corvelle");
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
  auto& started = static_cast<WindowHost::State*>(data)->options.automation_started;
  if (started) std::exchange(started, nullptr)();
}

// Runs before any page script, in every frame: no script can add or change members of the
// prototype every plain object shares.
constexpr const char* freeze_script = "Object.freeze(Object.prototype);";

// WebKit's default store is a folder named after the program in the user's data folder, beside
// the records, and another among the caches. Ours is a folder we are given, or memory alone.
WebKitWebsiteDataManager* new_data_manager(const std::filesystem::path& dir) {
  if (dir.empty()) return webkit_website_data_manager_new_ephemeral();
  const std::string data = dir.string();
  const std::string cache = (dir / "cache").string();
  return WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER,
                                                  "base-data-directory", data.c_str(),
                                                  "base-cache-directory", cache.c_str(), nullptr));
}

// The page's background in the look it will most likely open in: its "auto" theme follows the
// desktop's dark preference as WebKit reads it from GTK.
std::string_view page_background() {
  gboolean prefer_dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark,
               "gtk-theme-name", &theme, nullptr);
  const bool dark_theme = theme && g_str_has_suffix(theme, "-dark");
  g_free(theme);
  return prefer_dark || dark_theme ? config::page_background_dark : config::page_background_light;
}

// Until the page draws, GTK would show its own grey window and WebKit a white view: both wear
// the page's background instead, so the first thing seen is the lock screen's colour.
void paint_page_background(WebKitWebView* view) {
  GdkRGBA rgba{};
  gdk_rgba_parse(&rgba, std::string(page_background()).c_str());
  webkit_web_view_set_background_color(view, &rgba);
}

void paint_page_background(GtkWidget* window) {
  const std::string colour(page_background());
  GtkCssProvider* css = gtk_css_provider_new();
  const std::string rule = "window { background-color: " + colour + "; }";
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

// The folder the program is in ("" when unknown).
std::string program_dir() {
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe) return {};
  gchar* dir = g_path_get_dirname(exe);
  std::string out = dir;
  g_free(dir);
  g_free(exe);
  return out;
}

// Every process WebKit starts for the window is kept as private as the program: not
// dumpable, so no other process of the same user can attach to it or read its memory (the
// page holds the passphrase while it is typed). WebKit loads the libraries in "web-process"
// beside the program into each web process, and ours makes it not dumpable as it starts; the
// network process loads none, so "corvelle-private-process.so" is preloaded into every
// process WebKit starts (they inherit the environment; no one else is started after this
// but the device check, which it does no harm).
void keep_web_processes_private(WebKitWebContext* context) {
  const std::string dir = program_dir();
  if (dir.empty()) return;
  webkit_web_context_set_web_extensions_directory(context, (dir + "/web-process").c_str());
  const std::string preload = dir + "/corvelle-private-process.so";
  if (!g_file_test(preload.c_str(), G_FILE_TEST_IS_REGULAR)) return;
  const std::string before = g_getenv("LD_PRELOAD") ? g_getenv("LD_PRELOAD") : "";
  if (before.find(preload) != std::string::npos) return;
  g_setenv("LD_PRELOAD", (before.empty() ? preload : preload + ":" + before).c_str(), TRUE);
}

// The script engine's context that holds the page's messages in this process (and our answers
// to them) is let go only after it has been idle for some seconds; until then, what the
// messages carried (a passphrase among them) is garbage that nothing collects. A full
// collection frees it, and freed memory is cleared (clear_on_free.c). The engine exports both
// calls but has them outside its API, so they are looked up, and skipped when missing.
void collect_message_garbage(JSCContext* context) {
  using Inner = JSGlobalContextRef (*)(JSCContext*);
  using Collect = void (*)(JSContextRef);
  static const auto inner =
      reinterpret_cast<Inner>(dlsym(RTLD_DEFAULT, "_Z22jscContextGetJSContextP11_JSCContext"));
  static const auto collect =
      reinterpret_cast<Collect>(dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging"));
  if (inner == nullptr || collect == nullptr) return;
  if (JSGlobalContextRef js = inner(context)) collect(js);
}

// The page's unused script objects collected once the page has had time to react to the lock,
// and again for what its first re-render still held. (WebKit has no call of its own for
// this any more; our web-process library does it on a message.) The messages' context in this
// process, when given, is collected at the same times.
void collect_page_garbage_soon(const std::shared_ptr<WindowHost::State>& state,
                               JSCContext* messages) {
  struct Soon {
    std::weak_ptr<WindowHost::State> state;
    JSCContext* messages;
  };
  for (guint ms : {1000u, 3000u}) {
    auto* soon = new Soon{state, messages ? static_cast<JSCContext*>(g_object_ref(messages)) : nullptr};
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, ms,
        [](gpointer data) -> gboolean {
          auto* soon = static_cast<Soon*>(data);
          auto st = soon->state.lock();
          // Our web-process library (web-process/) collects on this message. It carries
          // blank bytes besides: the web process reads the messages it gets into a buffer it
          // keeps and reuses, where the last long one (an answer that carried a recovery code)
          // stays until a longer one comes.
          if (st && st->view) {
            static const std::array<guint8, 2048> blank{};
            GVariant* padding =
                g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, blank.data(), blank.size(), 1);
            webkit_web_view_send_message_to_page(
                st->view, webkit_user_message_new("collect-garbage", padding), nullptr, nullptr,
                nullptr);
          }
          if (soon->messages) collect_message_garbage(soon->messages);
          return G_SOURCE_REMOVE;
        },
        soon, [](gpointer data) {
          auto* soon = static_cast<Soon*>(data);
          if (soon->messages) g_object_unref(soon->messages);
          delete soon;
        });
  }
}

}  // namespace

WindowHost::WindowHost(WindowOptions options, CommandPort* port)
    : state_(std::make_shared<State>()) {
  State& s = *state_;
  s.port = port;
  s.options = options;

  // The files chosen in our dialogs are the user's statements and backups: GTK would list each
  // in the desktop's Recent list (recently-used.xbel), where every other program sees it. Set by
  // the program, this wins over the desktop's own setting.
  g_object_set(gtk_settings_get_default(), "gtk-recent-files-enabled", FALSE, nullptr);

  WebKitWebsiteDataManager* data = new_data_manager(options.web_data_dir);
  s.context = WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
  g_object_unref(data);
  // Before the first process of WebKit's starts.
  keep_web_processes_private(s.context);
  webkit_web_context_register_uri_scheme(
      s.context, config::scheme.data(), answer_page_request, new PageTable(options.extra_page_files),
      [](gpointer table) { delete static_cast<PageTable*>(table); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(s.context);
  webkit_security_manager_register_uri_scheme_as_secure(security, config::scheme.data());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, config::scheme.data());
  if (options.automation) {
    webkit_web_context_set_automation_allowed(s.context, TRUE);
    g_signal_connect(s.context, "automation-started", G_CALLBACK(on_automation_started), &s);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* freeze = webkit_user_script_new(
      freeze_script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, freeze);
  webkit_user_script_unref(freeze);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, config::message_handler.data(), nullptr);
  const std::string signal =
      "script-message-with-reply-received::" + std::string(config::message_handler);
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_page_message), &state_);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, options.developer_tools);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, options.developer_tools);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // A page of forms and tables gains nothing from GPU compositing, and setting up GL in both
  // processes (in software, where there is no GPU) delays the first paint of the lock screen by
  // a second or more. A window driven by WebDriver keeps it: without it this WebKit fails the
  // driver's screenshots of a page taller than the window.
  if (!options.automation)
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  s.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", s.context,
                                        "user-content-manager", content, "settings", settings,
                                        "is-controlled-by-automation",
                                        options.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  g_signal_connect(s.view, "decide-policy", G_CALLBACK(on_decide_policy), &s);
  g_signal_connect(s.view, "create", G_CALLBACK(on_create), &s);
  g_signal_connect(s.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &s);
  // The page starts loading before the window is made: starting the process that draws it takes
  // longest, and goes on meanwhile.
  paint_page_background(s.view);
  webkit_web_view_load_uri(s.view, config::start_page.data());

  s.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(s.window), config::product_name.data());
  if (GdkPixbuf* icon = window_icon()) {
    gtk_window_set_icon(GTK_WINDOW(s.window), icon);
    // The messages the window shows carry it too.
    gtk_window_set_default_icon(icon);
    g_object_unref(icon);
  }
  gtk_window_set_default_size(GTK_WINDOW(s.window), config::window_width, config::window_height);
  GdkGeometry hints{};
  hints.min_width = config::window_min_width;
  hints.min_height = config::window_min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(s.window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(s.window), GTK_WIDGET(s.view));
  paint_page_background(s.window);
  // The window owns the view; once it is destroyed, queued events and replies find nothing.
  g_signal_connect(s.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* st = static_cast<State*>(data);
                     st->window = nullptr;
                     st->view = nullptr;
                     if (gtk_main_level() > 0) gtk_main_quit();
                   }),
                   &s);
}

WindowHost::~WindowHost() {
  if (state_->window) gtk_widget_destroy(state_->window);
  g_clear_object(&state_->context);
}

namespace {

void emit_to(std::weak_ptr<WindowHost::State> weak, const std::string& name, const Json& payload) {
  on_main_thread([weak = std::move(weak), name, text = vault_core::json::dump(payload)] {
    auto state = weak.lock();
    if (!state || !state->view || !g_utf8_validate(name.data(), name.size(), nullptr)) return;
    if (name == "vault-locked") collect_page_garbage_soon(state);
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&args, "{sv}", "name", g_variant_new_string(name.c_str()));
    g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(text.c_str()));
    // Name and payload travel as arguments, never as script text.
    const std::string body = "window.dispatchEvent(new CustomEvent('" +
                             std::string(config::page_event) +
                             "', {detail: {name: name, payload: JSON.parse(payload)}}));";
    webkit_web_view_call_async_javascript_function(state->view, body.c_str(), -1,
                                                   g_variant_builder_end(&args), nullptr, nullptr,
                                                   nullptr, nullptr, nullptr);
  });
}

class HostEvents final : public EventSink {
 public:
  explicit HostEvents(std::weak_ptr<WindowHost::State> state) : state_(std::move(state)) {}
  void emit(const std::string& name, const Json& payload) override {
    emit_to(state_, name, payload);
  }

 private:
  std::weak_ptr<WindowHost::State> state_;
};

}  // namespace

void WindowHost::emit(const std::string& name, const Json& payload) {
  emit_to(state_, name, payload);
}

std::shared_ptr<EventSink> WindowHost::events() const {
  return std::make_shared<HostEvents>(state_);
}

void WindowHost::connect(CommandPort& port) { state_->port = &port; }

void WindowHost::minimise() {
  if (state_->window) gtk_window_iconify(GTK_WINDOW(state_->window));
}

GtkWindow* WindowHost::window() const { return GTK_WINDOW(state_->window); }
WebKitWebView* WindowHost::view() const { return state_->view; }
int WindowHost::exit_code() const { return state_->exit_code; }

int run_window(WindowHost& host) {
  gtk_widget_show_all(GTK_WIDGET(host.window()));
  gtk_main();
  return host.exit_code();
}

}  // namespace vault_shell
