// The window keeps the desktop's order of input between keys and clicks (input_order.h): every
// event the desktop sends the program is seen first here, a click on the window held while keys
// the window passed to the shown page are not taken yet. The page says each key it takes on the
// script message handler "corvelleKeys": a number, how many keys (key downs and ups, each), and 0
// once as it starts, to say that it counts them.
#pragma once

#include <memory>

#include "window_state.h"

namespace vault_shell {

// Main thread only, once the window is made: the desktop's events come here first from now on.
void keep_input_order(const std::shared_ptr<WindowState>& state);

// Main thread only: GTK has the desktop's events again; what was held is let go.
void stop_keeping_input_order(WindowState& state);

// Main thread only, for every view of the page: the keys it is handed are counted, and its count
// starts afresh whenever it loads a page.
void count_keys_of(WebKitWebView* view, const std::shared_ptr<WindowState>& state);

// Main thread only: the page whose messages `content` carries took `n` keys (0: it counts them).
void page_took_keys(const std::shared_ptr<WindowState>& state, WebKitUserContentManager* content, int n);

}  // namespace vault_shell
