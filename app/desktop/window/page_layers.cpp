#include "page_layers.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

namespace vault_shell {

namespace {

// Set on a view while it waits beneath the shown one.
constexpr const char* waiting_key = "corvelle-waiting-layer";

// The layers: a GtkOverlay of our own type, for the accessible below.
struct PageLayers {
  GtkOverlay parent;
};
struct PageLayersClass {
  GtkOverlayClass parent_class;
};

// GTK's accessible of a container lists every child it holds. Ours lists the layers that are
// not waiting, and says so to assistive technology as they come and go: `listed` is what it
// last said, so that a removed layer's place can still be given.
struct PageLayersAccessible {
  GtkContainerAccessible parent;
  GList* listed;
};
struct PageLayersAccessibleClass {
  GtkContainerAccessibleClass parent_class;
};

G_DEFINE_TYPE(PageLayersAccessible, page_layers_accessible, GTK_TYPE_CONTAINER_ACCESSIBLE)

// A view's accessible is WebKit's: a socket into which the page's own tree is plugged. It says
// nothing of the view's states (as a socket, it has none of its own), and screen readers took
// that for a control greyed out: Orca said "grayed." whenever the view took the focus (at every
// lock, every return to the window). It reports the view's states here, as GTK's own widgets'
// accessibles do; and tells each change, since a reader keeps the states it has read.
//
// The socket's class is WebKit's, private to it: its state set is taken over for every instance,
// each knowing its view through `view_key` (a weak pointer: the view may go before its
// accessible, which then reports itself defunct, as WebKit makes it).
constexpr const char* view_key = "corvelle-view";
AtkStateSet* (*socket_states)(AtkObject*) = nullptr;

GtkWidget* view_of(AtkObject* accessible) {
  auto* slot = static_cast<GtkWidget**>(g_object_get_data(G_OBJECT(accessible), view_key));
  return slot ? *slot : nullptr;
}

AtkStateSet* view_accessible_states(AtkObject* accessible) {
  AtkStateSet* states = socket_states(accessible);
  GtkWidget* view = view_of(accessible);
  if (!view || atk_state_set_contains_state(states, ATK_STATE_DEFUNCT)) return states;
  if (gtk_widget_is_sensitive(view)) {
    atk_state_set_add_state(states, ATK_STATE_ENABLED);
    atk_state_set_add_state(states, ATK_STATE_SENSITIVE);
  }
  if (gtk_widget_get_can_focus(view)) atk_state_set_add_state(states, ATK_STATE_FOCUSABLE);
  if (gtk_widget_get_visible(view)) atk_state_set_add_state(states, ATK_STATE_VISIBLE);
  if (gtk_widget_get_mapped(view)) atk_state_set_add_state(states, ATK_STATE_SHOWING);
  return states;
}

void tell_sensitive(GtkWidget* view, GtkStateFlags before, gpointer) {
  // The flags change as the pointer passes and the focus comes and goes: only a change of
  // sensitivity is told.
  if (!((before ^ gtk_widget_get_state_flags(view)) & GTK_STATE_FLAG_INSENSITIVE)) return;
  AtkObject* accessible = gtk_widget_get_accessible(view);
  const gboolean sensitive = gtk_widget_is_sensitive(view);
  atk_object_notify_state_change(accessible, ATK_STATE_ENABLED, sensitive);
  atk_object_notify_state_change(accessible, ATK_STATE_SENSITIVE, sensitive);
}
void tell_showing(GtkWidget* view, gpointer) {
  atk_object_notify_state_change(gtk_widget_get_accessible(view), ATK_STATE_SHOWING, gtk_widget_get_mapped(view));
}
void tell_visible(GtkWidget* view, GParamSpec*, gpointer) {
  atk_object_notify_state_change(gtk_widget_get_accessible(view), ATK_STATE_VISIBLE, gtk_widget_get_visible(view));
}
void tell_focusable(GtkWidget* view, GParamSpec*, gpointer) {
  atk_object_notify_state_change(gtk_widget_get_accessible(view), ATK_STATE_FOCUSABLE,
                                 gtk_widget_get_can_focus(view));
}

// Before the view is in the window, so that no reader has met its accessible yet.
void report_view_states(GtkWidget* view) {
  AtkObject* accessible = gtk_widget_get_accessible(view);
  if (!accessible || g_object_get_data(G_OBJECT(accessible), view_key)) return;
  AtkObjectClass* klass = ATK_OBJECT_GET_CLASS(accessible);
  if (klass->ref_state_set != view_accessible_states) {
    socket_states = klass->ref_state_set;
    klass->ref_state_set = view_accessible_states;
  }
  auto** slot = g_new(GtkWidget*, 1);
  *slot = view;
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(slot));
  g_object_set_data_full(G_OBJECT(accessible), view_key, slot, +[](gpointer data) {
    auto** s = static_cast<GtkWidget**>(data);
    if (*s) g_object_remove_weak_pointer(G_OBJECT(*s), reinterpret_cast<gpointer*>(s));
    g_free(s);
  });
  g_signal_connect(view, "state-flags-changed", G_CALLBACK(tell_sensitive), nullptr);
  g_signal_connect(view, "map", G_CALLBACK(tell_showing), nullptr);
  g_signal_connect(view, "unmap", G_CALLBACK(tell_showing), nullptr);
  g_signal_connect(view, "notify::visible", G_CALLBACK(tell_visible), nullptr);
  g_signal_connect(view, "notify::can-focus", G_CALLBACK(tell_focusable), nullptr);
}
G_DEFINE_TYPE(PageLayers, page_layers, GTK_TYPE_OVERLAY)

// The layers a screen reader may find, bottom to top (a new list; its widgets are not held).
GList* listed_layers(GtkWidget* layers) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(layers));
  GList* listed = nullptr;
  for (GList* c = children; c; c = c->next)
    if (!is_waiting_layer(GTK_WIDGET(c->data))) listed = g_list_prepend(listed, c->data);
  g_list_free(children);
  return g_list_reverse(listed);
}

PageLayersAccessible* as_layers_accessible(gpointer object) {
  return G_TYPE_CHECK_INSTANCE_CAST(object, page_layers_accessible_get_type(), PageLayersAccessible);
}

GtkWidget* widget_of(AtkObject* accessible) {
  return gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
}

// Takes the layers as they are now, and tells assistive technology of `child` added to them
// or removed, when it is or was among those listed.
void relist(PageLayersAccessible* self, GtkWidget* layers, GtkWidget* child, bool added) {
  GList* before = self->listed;
  self->listed = listed_layers(layers);
  const int index = g_list_index(added ? self->listed : before, child);
  g_list_free(before);
  if (index < 0) return;
  AtkObject* accessible = gtk_widget_get_accessible(child);
  g_object_notify(G_OBJECT(accessible), "accessible-parent");
  g_signal_emit_by_name(self, added ? "children-changed::add" : "children-changed::remove", index,
                        accessible, nullptr);
}

gint layers_accessible_n_children(AtkObject* object) {
  GtkWidget* layers = widget_of(object);
  if (!layers) return 0;
  GList* listed = listed_layers(layers);
  const gint n = static_cast<gint>(g_list_length(listed));
  g_list_free(listed);
  return n;
}

AtkObject* layers_accessible_ref_child(AtkObject* object, gint i) {
  GtkWidget* layers = widget_of(object);
  if (!layers || i < 0) return nullptr;
  GList* listed = listed_layers(layers);
  GList* nth = g_list_nth(listed, static_cast<guint>(i));
  AtkObject* child = nth ? gtk_widget_get_accessible(GTK_WIDGET(nth->data)) : nullptr;
  g_list_free(listed);
  return child ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

gint layers_accessible_added(GtkContainer* layers, GtkWidget* child, gpointer self) {
  relist(as_layers_accessible(self), GTK_WIDGET(layers), child, true);
  return 1;
}

gint layers_accessible_removed(GtkContainer* layers, GtkWidget* child, gpointer self) {
  relist(as_layers_accessible(self), GTK_WIDGET(layers), child, false);
  return 1;
}

void layers_accessible_initialize(AtkObject* object, gpointer layers) {
  ATK_OBJECT_CLASS(page_layers_accessible_parent_class)->initialize(object, layers);
  as_layers_accessible(object)->listed = listed_layers(GTK_WIDGET(layers));
}

void layers_accessible_finalize(GObject* object) {
  g_clear_pointer(&as_layers_accessible(object)->listed, g_list_free);
  G_OBJECT_CLASS(page_layers_accessible_parent_class)->finalize(object);
}

void page_layers_accessible_init(PageLayersAccessible* self) { self->listed = nullptr; }

void page_layers_accessible_class_init(PageLayersAccessibleClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = layers_accessible_finalize;
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->initialize = layers_accessible_initialize;
  atk->get_n_children = layers_accessible_n_children;
  atk->ref_child = layers_accessible_ref_child;
  GtkContainerAccessibleClass* container = GTK_CONTAINER_ACCESSIBLE_CLASS(klass);
  container->add_gtk = layers_accessible_added;
  container->remove_gtk = layers_accessible_removed;
}

void page_layers_init(PageLayers*) {}

void page_layers_class_init(PageLayersClass* klass) {
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), page_layers_accessible_get_type());
}

}  // namespace

GtkWidget* page_layers_new() {
  GtkWidget* layers = GTK_WIDGET(g_object_new(page_layers_get_type(), nullptr));
  gtk_container_add(GTK_CONTAINER(layers), gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  return layers;
}

void add_shown_layer(GtkWidget* layers, GtkWidget* view) {
  report_view_states(view);
  gtk_overlay_add_overlay(GTK_OVERLAY(layers), view);
}

void add_waiting_layer(GtkWidget* layers, GtkWidget* view) {
  // Marked before it is added, so that assistive technology never hears of it.
  g_object_set_data(G_OBJECT(view), waiting_key, GINT_TO_POINTER(1));
  report_view_states(view);
  gtk_widget_set_opacity(view, 0.0);
  gtk_widget_set_sensitive(view, FALSE);
  gtk_widget_set_can_focus(view, FALSE);
  gtk_widget_show(view);
  gtk_overlay_add_overlay(GTK_OVERLAY(layers), view);
  gtk_overlay_reorder_overlay(GTK_OVERLAY(layers), view, 0);
}

void reveal_layer(GtkWidget* layers, GtkWidget* view) {
  g_object_set_data(G_OBJECT(view), waiting_key, nullptr);
  gtk_widget_set_opacity(view, 1.0);
  gtk_widget_set_sensitive(view, TRUE);
  gtk_widget_set_can_focus(view, TRUE);
  relist(as_layers_accessible(gtk_widget_get_accessible(layers)), layers, view, true);
}

bool is_waiting_layer(GtkWidget* view) {
  return g_object_get_data(G_OBJECT(view), waiting_key) != nullptr;
}

}  // namespace vault_shell
