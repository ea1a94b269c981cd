// The page's context menu, as a desktop program's: the editing items of a text field (Cut, Copy,
// Paste, Delete, Select All) and Copy for selected text. Nothing of a browser's (Back, Forward,
// Stop, Reload, link, image and page items, the inspector, input methods); where nothing is left,
// no menu. The same from the mouse, Shift+F10 and the Menu key.
#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace vault_shell {

// Main thread only.
void keep_context_menu_to_editing(WebKitWebView* view);

}  // namespace vault_shell
