// What the window's parts share: the host's state. It is made, used and let go on the GTK main
// thread; other threads reach it only through weak pointers, after hopping to the main loop.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <vector>

#include "command_port.h"
#include "file_drops.h"
#include "save_places.h"
#include "window_options.h"

namespace vault_shell {

// Holds a click back while keys passed to the page are not taken yet (keep_input_order.h).
struct InputKeeper;

struct WindowState {
  CommandPort* port = nullptr;
  // Where the page's file dialog starts and what it remembers (save_places.h); may be null.
  std::shared_ptr<SavePlaces> places;
  WindowOptions options;
  GtkWidget* window = nullptr;
  // Holds the page's views as layers (page_layers.h): the shown one on top, the page on standby
  // beneath it, unseen and out of reach until it is shown.
  GtkWidget* layers = nullptr;
  // Tells a screen reader what the page says without a key behind it (announcer.h).
  GtkWidget* announcer = nullptr;
  // The page shown; `view_blank` while it is started afresh at a lock, until its lock screen is
  // drawn: it is transparent meanwhile, so that the window shows its blank background rather
  // than what WebKit still holds of the page before.
  WebKitWebView* view = nullptr;
  bool view_blank = false;
  unsigned blankings = 0;  // how many times the shown page was blanked so
  // A second page on the lock screen, in a web process of its own, waiting beneath the shown
  // one to be shown at the next lock (null until it is started); `standby_ready` once the page
  // says its lock screen is drawn. Only then is it shown at a lock; one not ready by the lock
  // ends with it. It is told nothing of the records: the shell answers it only what the lock
  // screen asks.
  WebKitWebView* standby = nullptr;
  bool standby_ready = false;
  WebKitWebContext* context = nullptr;
  int exit_code = 0;
  // Files dropped on the shown page and not read yet (file_drops.h); a lock forgets them.
  std::vector<FileDrop> drops;
  unsigned last_drop = 0;
  std::shared_ptr<InputKeeper> input;
};

// What became of the page at a lock.
enum class PageAtLock {
  kept,           // the page stays (WindowOptions::keep_page_on_lock, or no window)
  standby_shown,  // the page waiting on the lock screen was shown, the old one ended
  started_afresh, // no page waited ready: the page's web process was ended and the page loaded again
};

// Main thread only. Once the records are locked, nothing the page showed or was told may stay
// in a web process: the shown page's web process is ended and the page waiting on the lock
// screen takes its place (a new page is started out of sight a while later), or, where none
// waits ready yet, the page's web process is ended (with any page on standby) and the page
// loaded afresh, which opens locked. Either is seen once it says its lock screen is drawn (the
// window's blank background until then). A lock is the only moment a page on standby is shown.
// After an `idle` lock, the page says that the records were locked for lack of activity: a page
// started afresh reads it from its address; a page shown from standby is told by the
// "page-shown" event, and draws it before it says it is drawn.
PageAtLock replace_page_at_lock(const std::shared_ptr<WindowState>& state, bool idle);

// Main thread only. What the lock screen shows changed (the records were made, or the device
// check turned on or off): the page on standby, which shows it as it was, is ended and another
// started a while later.
void renew_standby(const std::shared_ptr<WindowState>& state);

// Main thread only. Whether `content` is the shown page's: a page on standby is answered only
// what the lock screen asks.
bool is_shown_page(const WindowState& state, WebKitUserContentManager* content);

// Main thread only. The page whose messages `content` carries says its lock screen is drawn. The
// page on standby is ready to be shown from now on: answers its view. The shown page, started
// afresh or shown from standby at a lock, is seen from now on (null). Any other page changes
// nothing (null).
WebKitWebView* lock_screen_drawn(const std::shared_ptr<WindowState>& state,
                                 WebKitUserContentManager* content);

}  // namespace vault_shell
