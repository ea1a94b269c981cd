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
  gtk_overlay_add_overlay(GTK_OVERLAY(layers), view);
}

void add_waiting_layer(GtkWidget* layers, GtkWidget* view) {
  // Marked before it is added, so that assistive technology never hears of it.
  g_object_set_data(G_OBJECT(view), waiting_key, GINT_TO_POINTER(1));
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
