// What the page may do: navigate within the program's own pages only, and open no windows.
#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace vault_shell {

// Refuses `view` every navigation outside the page's origin and every new window.
void keep_to_own_pages(WebKitWebView* view);

}  // namespace vault_shell
