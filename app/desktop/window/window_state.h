// What the window's parts share: the host's state. It is made, used and let go on the GTK main
// thread; other threads reach it only through weak pointers, after hopping to the main loop.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "command_port.h"
#include "window_options.h"

namespace vault_shell {

struct WindowState {
  CommandPort* port = nullptr;
  WindowOptions options;
  GtkWidget* window = nullptr;
  // Holds the page's views as layers, the shown one on top; only it is sensitive, and so only
  // it takes input and focus.
  GtkWidget* overlay = nullptr;
  // The page shown.
  WebKitWebView* view = nullptr;
  // A second page on the lock screen, in a web process of its own, drawn beneath the shown one
  // and insensitive, to be shown at the next lock (null until it is started); `standby_ready`
  // once the page says it is on the lock screen, ready to be shown (it first draws the main
  // screens once, out of sight, from made-up records).
  // It is told nothing of the records: the shell answers it only what the lock screen asks.
  WebKitWebView* standby = nullptr;
  bool standby_ready = false;
  WebKitWebContext* context = nullptr;
  int exit_code = 0;
};

// What became of the page at a lock.
enum class PageAtLock {
  kept,           // the page stays (WindowOptions::keep_page_on_lock, or no window)
  standby_shown,  // the page waiting on the lock screen was shown, the old one ended
  started_afresh, // no page was waiting: the page's web process was ended and the page loaded again
};

// Main thread only. Once the records are locked, nothing the page showed or was told may stay
// in a web process: the page waiting on the lock screen is shown and the shown one's web
// process ended (a new page is started out of sight a while later), or, where none waits yet,
// the page's web process is ended and the page loaded afresh, which opens locked. After an
// `idle` lock, the page says that the records were locked for lack of activity: a page started
// afresh reads it from its address; a page shown from standby is told, as it is shown, by the
// "page-shown" event.
PageAtLock replace_page_at_lock(const std::shared_ptr<WindowState>& state, bool idle);

// Main thread only. What the lock screen shows changed (the records were made, or the device
// check turned on or off): the page on standby, which shows it as it was, is ended and another
// started a while later.
void renew_standby(const std::shared_ptr<WindowState>& state);

// Main thread only. Whether `content` is the shown page's: a page on standby is answered only
// what the lock screen asks.
bool is_shown_page(const WindowState& state, WebKitUserContentManager* content);

// Main thread only. The page on standby whose messages `content` carries says it is ready to be
// shown: answers its view. A message from any other page changes nothing (null).
WebKitWebView* standby_page_ready(WindowState& state, WebKitUserContentManager* content);

}  // namespace vault_shell
