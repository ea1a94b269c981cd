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

}  // namespace vault_shell
