// What the window's parts share: the host's state. It is made, used and let go on the GTK main
// thread; other threads reach it only through weak pointers, after hopping to the main loop.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "command_port.h"
#include "window_options.h"

namespace vault_shell {

struct WindowState {
  CommandPort* port = nullptr;
  WindowOptions options;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitWebContext* context = nullptr;
  int exit_code = 0;
};

// Main thread only. Ends the page's web process and loads the page afresh, which opens locked;
// after an `idle` lock, the page shows that the records were locked for lack of activity. Does
// nothing, and answers false, where the page is kept across a lock
// (WindowOptions::keep_page_on_lock) or the window is gone.
bool restart_page_locked(WindowState& state, bool idle);

}  // namespace vault_shell
