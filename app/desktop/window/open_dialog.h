// The desktop's dialog to open a file or choose a folder, made so that a location typed into it
// is answered by the first Return.
#pragma once

#include <gtk/gtk.h>

namespace vault_shell {

// gtk_file_chooser_native_new for an open or folder dialog, with one mend where GTK draws the
// dialog itself (no portal): its Open button follows what is typed into the location field only
// 150 ms after the last key, and while it is greyed Return does nothing. A dialog that starts in
// a folder where nothing is listed (an empty one, or one whose files the filter hides) has it
// greyed, so a whole path typed (Control+L, the path, Return) was lost when Return came quickly.
// Here the button is brought up to date with the field as Return reaches it, as GTK would have
// brought it a moment later; GTK's own check of the path then decides, as ever.
GtkFileChooserNative* new_open_dialog(const char* title, GtkWindow* parent, GtkFileChooserAction action,
                                      const char* accept_label);

}  // namespace vault_shell
