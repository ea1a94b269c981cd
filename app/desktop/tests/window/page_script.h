// Driving the main loop and the page from a test that holds the window in its own process.
#pragma once

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace window_test {

// Turns the main loop until `done` holds or `seconds` pass. (A minute by default: a page's load
// in a build with sanitizers, on two cores with other work on them, takes many seconds.)
template <class Pred>
bool spin_until(Pred done, double seconds = 60) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Runs `body` as an async function in the page and answers its result as JSON text. WebKit
// runs it as if the user had acted, so it may open what only the user may (a file picker).
inline std::string page_script(WebKitWebView* view, const std::string& body) {
  struct Out {
    bool done = false;
    std::string text;
  };
  // Held by the call as well: an answer that comes after this has given up lands in it, not in a
  // stack frame that is gone.
  auto out = std::make_shared<Out>();
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Out>> held(static_cast<std::shared_ptr<Out>*>(data));
        Out& o = **held;
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (value) {
          gchar* json = jsc_value_to_json(value, 0);
          o.text = json ? json : "undefined";
          g_free(json);
          g_object_unref(value);
        } else {
          o.text = std::string("script failed: ") + error->message;
          g_error_free(error);
        }
        o.done = true;
      },
      new std::shared_ptr<Out>(out));
  EXPECT_TRUE(spin_until([&] { return out->done; }));
  return out->text;
}

}  // namespace window_test
