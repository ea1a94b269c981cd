#include "open_dialog.h"

#include <algorithm>
#include <vector>

namespace vault_shell {

namespace {

std::vector<GtkWindow*> toplevels() {
  std::vector<GtkWindow*> out;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) out.push_back(GTK_WINDOW(l->data));
  g_list_free(all);
  return out;
}

// Return in the location field (or the search field, where the choice is the files selected): the
// Open button as the dialog's choice makes it now, before the field asks that button to answer.
void on_location_activate(GtkEntry*, gpointer data) {
  GtkDialog* dialog = GTK_DIALOG(data);
  GtkWidget* open = gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_ACCEPT);
  if (!open) return;
  GSList* uris = gtk_file_chooser_get_uris(GTK_FILE_CHOOSER(dialog));
  gtk_widget_set_sensitive(open, uris != nullptr);
  g_slist_free_full(uris, g_free);
}

// The location field is made when first shown (Control+L, or a first letter typed): it is known
// as it takes the focus, as a text field of the dialog's own.
void on_set_focus(GtkWindow* dialog, GtkWidget* focus, gpointer) {
  if (!GTK_IS_ENTRY(focus) || !gtk_widget_get_ancestor(focus, GTK_TYPE_FILE_CHOOSER_WIDGET)) return;
  if (g_object_get_data(G_OBJECT(focus), "corvelle-location")) return;
  g_object_set_data(G_OBJECT(focus), "corvelle-location", GINT_TO_POINTER(1));
  g_signal_connect_object(focus, "activate", G_CALLBACK(on_location_activate), dialog, GConnectFlags{});
}

}  // namespace

GtkFileChooserNative* new_open_dialog(const char* title, GtkWindow* parent, GtkFileChooserAction action,
                                      const char* accept_label) {
  // The dialog GTK draws is made with the native one, as a window of its own: the one window of
  // that kind that was not there before.
  const std::vector<GtkWindow*> before = toplevels();
  GtkFileChooserNative* native = gtk_file_chooser_native_new(title, parent, action, accept_label, "_Cancel");
  for (GtkWindow* w : toplevels())
    if (GTK_IS_FILE_CHOOSER_DIALOG(w) && std::find(before.begin(), before.end(), w) == before.end())
      g_signal_connect(w, "set-focus", G_CALLBACK(on_set_focus), nullptr);
  return native;
}

}  // namespace vault_shell
