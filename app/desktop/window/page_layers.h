// The window's page views as layers, one above the other over an empty base. The shown page is
// the top layer. A page waiting to be shown lies beneath it: laid out and drawn at the window's
// size (so that showing it costs no first layout or paint), but unseen (fully transparent, so
// that nothing of it shows through while the page above reloads), insensitive (no input, no
// focus) and out of the window's accessibility tree (a screen reader finds one page, the shown
// one). Revealing it undoes all four at once. Each view's accessible reports the view's states
// (sensitive, showing...) as a widget's does, which WebKit's alone does not.
//
// Main thread only, as every GTK call.
#pragma once

typedef struct _GtkWidget GtkWidget;

namespace vault_shell {

// A new, empty set of layers (a GtkOverlay whose accessible lists only the revealed layers).
GtkWidget* page_layers_new();

// Adds `view` as the top layer, shown.
void add_shown_layer(GtkWidget* layers, GtkWidget* view);

// Adds `view` beneath every other layer, waiting: unseen, insensitive, not focusable and out of
// the accessibility tree.
void add_waiting_layer(GtkWidget* layers, GtkWidget* view);

// Shows the waiting layer `view`: seen, sensitive, focusable and in the accessibility tree.
// (Layers above it stay above: the caller takes them away.)
void reveal_layer(GtkWidget* layers, GtkWidget* view);

// Whether `view` is a layer that waits (added by add_waiting_layer and not revealed).
bool is_waiting_layer(GtkWidget* view);

}  // namespace vault_shell
