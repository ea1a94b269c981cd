#include "page_bridge.h"

#include <dlfcn.h>

#include <JavaScriptCore/JSBase.h>

#include <array>
#include <atomic>
#include <functional>
#include <string_view>
#include <utility>

#include "announcer.h"
#include "app_config.h"
#include "base/wipe.h"
#include "file_drops.h"
#include "keep_input_order.h"

namespace vault_shell {

namespace {

// Runs `fn` on the main loop's thread: at once when called there inside the loop, queued
// otherwise. (g_main_context_invoke would run it on the calling thread whenever no thread holds
// the loop's context: while the main thread waits between iterations, before the loop starts
// and once it has ended. WebKit's and the script engine's objects must never be touched there.)
template <class Fn>
void on_main_thread(Fn fn) {
  GMainContext* main = g_main_context_default();
  if (g_main_context_is_owner(main)) {
    fn();
    return;
  }
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<Fn*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Fn(std::move(fn)), [](gpointer data) { delete static_cast<Fn*>(data); });
  g_source_attach(source, main);
  g_source_unref(source);
}

// One page message waiting for its answer. Settled exactly once: by the command's reply, or, if
// the reply is dropped unanswered, with an error, so the page's promise never hangs. The WebKit
// objects (the reply and the script engine's context it was made in) are only touched and
// released on the main thread: the last reference to a context may be the one that ends its
// engine, which must not happen beside the main thread's own use of it. The reply may be
// settled and let go on any thread.
class PendingReply {
 public:
  // Called on the main thread once the answer has gone, with the context still held.
  using Then = std::function<void(JSCContext*)>;

  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(static_cast<JSCContext*>(g_object_ref(context))) {}
  ~PendingReply() { settle({false, nullptr, "the command ended without an answer"}); }

  // The answer may carry a recovery code: its value and its text are wiped once handed on.
  void settle(CommandResult result, Then then = {}) {
    if (settled_.exchange(true)) return;
    WebKitScriptMessageReply* reply = reply_;
    JSCContext* context = context_;
    std::string text = result.ok ? vault_core::json::dump(result.value) : std::move(result.error);
    vault_core::wipe(result.value);
    on_main_thread([reply, context, ok = result.ok, text = std::move(text),
                    then = std::move(then)]() mutable {
      if (ok) {
        JSCValue* value = jsc_value_new_from_json(context, text.c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
      } else {
        webkit_script_message_reply_return_error_message(reply, text.c_str());
      }
      vault_core::wipe(text);
      webkit_script_message_reply_unref(reply);
      if (then) then(context);
      g_object_unref(context);
    });
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::atomic<bool> settled_{false};
};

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

// Asks the page's web process to collect its unused script objects. (WebKit has no call of its
// own for this any more; our web-process library does it on this message.) The message carries
// blank bytes besides: the web process reads the messages it gets into a buffer it keeps and
// reuses, where the last long one (an answer that carried a recovery code) stays until a longer
// one comes.
void ask_to_collect(WebKitWebView* view) {
  static const std::array<guint8, 2048> blank{};
  GVariant* padding = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, blank.data(), blank.size(), 1);
  webkit_web_view_send_message_to_page(view, webkit_user_message_new("collect-garbage", padding),
                                       nullptr, nullptr, nullptr);
}

// The page's unused script objects collected once the page has had time to react to the lock,
// and again for what its first re-render still held. The messages' context in this process,
// when given, is collected at the same times.
void collect_page_garbage_soon(const std::shared_ptr<WindowState>& state,
                               JSCContext* messages = nullptr) {
  struct Soon {
    std::weak_ptr<WindowState> state;
    JSCContext* messages;
  };
  for (guint ms : {1000u, 3000u}) {
    auto* soon = new Soon{state, messages ? static_cast<JSCContext*>(g_object_ref(messages)) : nullptr};
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, ms,
        [](gpointer data) -> gboolean {
          auto* soon = static_cast<Soon*>(data);
          auto st = soon->state.lock();
          if (st && st->view) ask_to_collect(st->view);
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

// The records were just locked (by the user, or after a time without activity when `idle`).
// Unless the page is kept across locks, what WebKit kept of the session outside the page's
// scripts (fields' editing buffers, script objects not yet collected, the messages between the
// processes) ends with the page's web process: the page waiting on the lock screen is shown in
// its place (and told so), or the page is started afresh. Answers whether the page was
// replaced; if not, the page's process is asked to collect what its scripts dropped. The
// messages' context in this process is collected either way.
bool page_locked(const std::shared_ptr<WindowState>& state, JSCContext* messages, bool idle) {
  const PageAtLock at_lock = replace_page_at_lock(state, idle);
  collect_page_garbage_soon(state, messages);
  return at_lock != PageAtLock::kept;
}

// Commands that, once done, change what the lock screen shows: whether there are records (and
// where), and whether the device check is on. A page on standby shows the lock screen as it
// was when it loaded, so it is renewed after them.
bool changes_lock_screen(std::string_view command) {
  return command == "create_vault" || command == "open_existing_vault" ||
         command == "restore_backup" || command == "enable_keychain" ||
         command == "disable_keychain";
}

// What a page on standby may ask: the lock screen's own questions, which carry nothing of the
// records. It shows the lock screen whatever they answer, until it is shown.
bool standby_may_ask(std::string_view command) {
  return command == "status" || command == "keychain_status";
}

// The message's text and everything parsed from it are wiped before they are let go: a
// passphrase or a recovery code may be among them. (The router wipes the payload once the
// command has ended.)
gboolean on_page_message(WebKitUserContentManager* content, JSCValue* message,
                         WebKitScriptMessageReply* reply, gpointer data) {
  const auto state = static_cast<std::weak_ptr<WindowState>*>(data)->lock();
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
  gchar* text = jsc_value_to_json(message, 0);
  auto parsed = vault_core::json::parse(text ? text : "");
  if (text) vault_core::wipe(text, std::char_traits<char>::length(text));
  g_free(text);
  if (!parsed || !parsed->is_object() || !parsed->contains("cmd") ||
      !(*parsed)["cmd"].is_string()) {
    if (parsed) vault_core::wipe(*parsed);
    pending->settle({false, nullptr, "the page's message names no command"});
    return TRUE;
  }
  if (!state || !state->port) {
    vault_core::wipe(*parsed);
    pending->settle({false, nullptr, "Corvelle is still starting; try again"});
    return TRUE;
  }
  std::string name = (*parsed)["cmd"].get<std::string>();
  // The window's own: a page's first screen, the lock screen, is drawn. A page on standby may be
  // shown at a lock from now on (what it made and dropped on the way is collected now rather
  // than as the user types); a page started afresh at a lock is shown.
  if (name == config::lock_screen_drawn_command) {
    vault_core::wipe(*parsed);
    if (WebKitWebView* ready = lock_screen_drawn(state, content)) ask_to_collect(ready);
    pending->settle({true, nullptr, ""});
    return TRUE;
  }
  if (!is_shown_page(*state, content) && !standby_may_ask(name)) {
    vault_core::wipe(*parsed);
    pending->settle({false, nullptr, "the page is not shown"});
    return TRUE;
  }
  Json payload = parsed->contains("payload") ? std::move((*parsed)["payload"]) : Json::object();
  vault_core::wipe(*parsed);
  // The window's own: words the shown page says, for a screen reader.
  if (name == config::announce_command) {
    if (payload.is_object() && payload.contains("text") && payload["text"].is_string())
      announce(state->announcer, payload["text"].get<std::string>());
    vault_core::wipe(payload);
    pending->settle({true, nullptr, ""});
    return TRUE;
  }
  // The window's own: the files of a drop on the page.
  if (is_drop_message(name)) {
    answer_drop_message(*state, content, name, payload,
                        [pending](CommandResult result) { pending->settle(std::move(result)); });
    return TRUE;
  }
  // Once the records are locked, nothing the page showed or was told may stay behind: the
  // page's web process ends, the page on standby shown in its place or the page started afresh
  // (or, where it is kept, the page is asked to collect what its scripts dropped), and the
  // messages' own context in this process is collected.
  const bool locking = name == "lock";
  const bool renews = changes_lock_screen(name);
  std::weak_ptr<WindowState> weak = state;
  state->port->invoke(std::move(name), std::move(payload),
                      [pending, locking, renews, weak](CommandResult result) {
                        PendingReply::Then then;
                        if (result.ok && locking) {
                          then = [weak](JSCContext* messages) {
                            if (auto st = weak.lock()) page_locked(st, messages, false);
                          };
                        } else if (result.ok && renews) {
                          then = [weak](JSCContext*) {
                            if (auto st = weak.lock()) renew_standby(st);
                          };
                        }
                        pending->settle(std::move(result), std::move(then));
                      });
  return TRUE;
}

// How many keys the page took: a small number, as the page sends it, or nothing.
void on_keys_taken(WebKitUserContentManager* content, WebKitJavascriptResult* result, gpointer data) {
  const auto state = static_cast<std::weak_ptr<WindowState>*>(data)->lock();
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!state || !jsc_value_is_number(value)) return;
  const int n = jsc_value_to_int32(value);
  if (n >= 0 && n <= 64) page_took_keys(state, content, n);
}

class PageEventSink final : public EventSink {
 public:
  explicit PageEventSink(std::weak_ptr<WindowState> state) : state_(std::move(state)) {}
  void emit(const std::string& name, const Json& payload) override {
    send_page_event(state_, name, payload);
  }

 private:
  std::weak_ptr<WindowState> state_;
};

}  // namespace

void connect_page_messages(WebKitUserContentManager* content, std::weak_ptr<WindowState> state) {
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, config::message_handler.data(), nullptr);
  const std::string signal =
      "script-message-with-reply-received::" + std::string(config::message_handler);
  g_signal_connect_data(content, signal.c_str(), G_CALLBACK(on_page_message),
                        new std::weak_ptr<WindowState>(state),
                        +[](gpointer data, GClosure*) {
                          delete static_cast<std::weak_ptr<WindowState>*>(data);
                        },
                        GConnectFlags{});
  webkit_user_content_manager_register_script_message_handler(content, config::keys_taken_handler.data());
  const std::string keys = "script-message-received::" + std::string(config::keys_taken_handler);
  g_signal_connect_data(content, keys.c_str(), G_CALLBACK(on_keys_taken),
                        new std::weak_ptr<WindowState>(state),
                        +[](gpointer data, GClosure*) {
                          delete static_cast<std::weak_ptr<WindowState>*>(data);
                        },
                        GConnectFlags{});
}

void send_page_event(std::weak_ptr<WindowState> weak, const std::string& name,
                     const Json& payload) {
  on_main_thread([weak = std::move(weak), name, text = vault_core::json::dump(payload)] {
    auto state = weak.lock();
    if (!state || !state->view || !g_utf8_validate(name.data(), name.size(), nullptr)) return;
    if (name == "vault-locked" && page_locked(state, nullptr, true)) return;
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

std::shared_ptr<EventSink> page_event_sink(std::weak_ptr<WindowState> state) {
  return std::make_shared<PageEventSink>(std::move(state));
}

}  // namespace vault_shell
