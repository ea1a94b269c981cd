// The program's one window: a GTK window holding one web view that shows the embedded page under
// the content-security policy, and the page bridge.
//
// The bridge: the page sends {"cmd": name, "payload": {...}} to the script message handler
// "corvelle" (window.webkit.messageHandlers.corvelle.postMessage) and gets a promise that
// resolves with the command's JSON answer, or rejects with an Error whose message is the
// command's error text (the page's client passes on that text, not the Error, so that the page
// shows it unchanged). A message without "payload" is handed on with an empty object. Events
// reach the page as a "corvelle-event" DOM event on window whose detail is {name, payload}. The
// page also says each key it takes on the handler "corvelleKeys", which has no answer: the window
// holds a click back until the keys passed on before it are taken (keep_input_order.h).
//
// Threads: the host is created, used and destroyed on the GTK main thread. `emit` and the replies
// handed to the command port may be called from any thread; they hop to the main loop before
// touching the page, and do nothing once the window is gone. A reply that arrives after the page
// reloaded reaches no one and does no harm.
#pragma once

#include <memory>
#include <string>

#include "command_port.h"
#include "window_options.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace vault_shell {

struct WindowState;
class SavePlaces;

class WindowHost final : public EventSink {
 public:
  // Creates the window and starts loading the page. GTK must be initialised. The page's
  // commands go to `port` (which must outlive the host); until one is connected they are
  // refused, which cannot happen while start-up runs before the main loop.
  explicit WindowHost(WindowOptions options, CommandPort* port = nullptr);
  ~WindowHost() override;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // Main thread only. `places` (may be null: the system's choice) is where the page's own file
  // dialog starts, shared with the shell's dialogs.
  void connect(CommandPort& port, std::shared_ptr<SavePlaces> places = {});

  // From any thread.
  void emit(const std::string& name, const Json& payload) override;
  // A sink that may outlive the host: once the window is gone, its events go nowhere.
  std::shared_ptr<EventSink> events() const;

  // Main thread only. Iconifies the window (without a window manager this may do nothing).
  void minimise();

  // Main thread only.
  GtkWindow* window() const;
  WebKitWebView* view() const;
  // The page a lock would show in place of view(), once it says it is ready; null otherwise.
  WebKitWebView* standby() const;
  // Ends the main loop the window runs in (run_window) with this exit code.
  int exit_code() const;

 private:
  std::shared_ptr<WindowState> state_;
};

// Shows the window and runs the GTK main loop until it is closed; answers the process's exit
// code (0, or 1 when the page's web process stopped).
int run_window(WindowHost& host);

}  // namespace vault_shell
