#include "context_menu.h"

#include <webkit2/webkit2.h>

#include <vector>

namespace vault_shell {

namespace {

bool editing(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return true;
    default:
      return false;
  }
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  // Items are told by what they do, never by their words; a submenu (input methods, Unicode
  // characters) goes whole.
  std::vector<WebKitContextMenuItem*> kept;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    if (webkit_context_menu_item_is_separator(item) || webkit_context_menu_item_get_submenu(item)) continue;
    if (editing(webkit_context_menu_item_get_stock_action(item)))
      kept.push_back(WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(item)));
  }
  webkit_context_menu_remove_all(menu);
  if (kept.empty()) return TRUE;  // no menu at all
  bool edits_before = false;
  for (WebKitContextMenuItem* item : kept) {
    const bool select_all = webkit_context_menu_item_get_stock_action(item) == WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL;
    // Select All stands apart from the editing items, as in a text field's own menu.
    if (select_all && edits_before) webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
    edits_before = !select_all;
    webkit_context_menu_append(menu, item);
    g_object_unref(item);
  }
  return FALSE;
}

}  // namespace

void keep_context_menu_to_editing(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace vault_shell
