#include "announcer.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <string>

namespace vault_shell {

namespace {

// The accessibility bus, found through the desktop's session bus once; null where there is none
// (then no reader can be listening, and the announcer speaks to no one).
GDBusConnection* accessibility_bus() {
  static GDBusConnection* bus = []() -> GDBusConnection* {
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!session) return nullptr;
    GVariant* reply = g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                  "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    g_object_unref(session);
    if (!reply) return nullptr;
    const gchar* address = nullptr;
    g_variant_get(reply, "(&s)", &address);
    GDBusConnection* a11y = g_dbus_connection_new_for_address_sync(
        address, static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_variant_unref(reply);
    return a11y;
  }();
  return bus;
}

// What the announcer is to say next, kept on it until the registry has answered.
constexpr const char* pending_key = "corvelle-announcement";

void show_named(GtkWidget* announcer, const std::string& message) {
  AtkObject* accessible = gtk_widget_get_accessible(announcer);
  // Hidden first, so that it comes into view again even when it was showing already (the same
  // message twice, or the next before the last was read).
  gtk_widget_hide(announcer);
  atk_object_set_name(accessible, message.c_str());
  gtk_widget_show(announcer);
}

void registry_answered(GObject* bus, GAsyncResult* result, gpointer data) {
  GWeakRef* weak = static_cast<GWeakRef*>(data);
  auto* announcer = static_cast<GtkWidget*>(g_weak_ref_get(weak));
  g_weak_ref_clear(weak);
  g_free(weak);
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
  bool reader_of_live_regions = false;
  if (reply) {
    GVariantIter* events = nullptr;
    g_variant_get(reply, "(a(ss))", &events);
    const gchar* listener = nullptr;
    const gchar* event = nullptr;
    while (g_variant_iter_loop(events, "(&s&s)", &listener, &event))
      reader_of_live_regions = reader_of_live_regions || names_a_live_region_reader(event);
    g_variant_iter_free(events);
    g_variant_unref(reply);
  }
  if (!announcer) return;
  auto* message = static_cast<std::string*>(g_object_steal_data(G_OBJECT(announcer), pending_key));
  if (message && !reader_of_live_regions) show_named(announcer, *message);
  delete message;
  g_object_unref(announcer);
}

}  // namespace

bool names_a_live_region_reader(std::string_view event) {
  // The registry keeps the names as the listeners gave them: "Object:Announcement" from
  // libatspi, "object:announcement" from some others.
  constexpr std::string_view wanted = "object:announcement";
  if (event.size() < wanted.size()) return false;
  for (std::size_t i = 0; i < wanted.size(); ++i)
    if (g_ascii_tolower(event[i]) != wanted[i]) return false;
  return event.size() == wanted.size() || event[wanted.size()] == ':';
}

void forget_announcement(GtkWidget* announcer) {
  if (!announcer) return;
  gtk_widget_hide(announcer);
  atk_object_set_name(gtk_widget_get_accessible(announcer), "");
  g_object_set_data(G_OBJECT(announcer), pending_key, nullptr);
}

GtkWidget* announcer_new() {
  GtkWidget* announcer = gtk_label_new("");
  gtk_widget_set_halign(announcer, GTK_ALIGN_START);
  gtk_widget_set_valign(announcer, GTK_ALIGN_START);
  gtk_widget_set_can_focus(announcer, FALSE);
  gtk_widget_set_no_show_all(announcer, TRUE);
  AtkObject* accessible = gtk_widget_get_accessible(announcer);
  atk_object_set_role(accessible, ATK_ROLE_INFO_BAR);
  return announcer;
}

void announce(GtkWidget* announcer, std::string_view message) {
  if (!announcer || message.empty()) return;
  // Messages that come while the registry is asked are said together, in order, once it answers.
  if (auto* pending = static_cast<std::string*>(g_object_get_data(G_OBJECT(announcer), pending_key))) {
    pending->append(" ").append(message);
    return;
  }
  g_object_set_data_full(G_OBJECT(announcer), pending_key, new std::string(message),
                         [](gpointer m) { delete static_cast<std::string*>(m); });
  GDBusConnection* bus = accessibility_bus();
  if (!bus) {
    auto* pending = static_cast<std::string*>(g_object_steal_data(G_OBJECT(announcer), pending_key));
    show_named(announcer, *pending);
    delete pending;
    return;
  }
  auto* weak = g_new0(GWeakRef, 1);
  g_weak_ref_init(weak, announcer);
  g_dbus_connection_call(bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/registry", "org.a11y.atspi.Registry",
                         "GetRegisteredEvents", nullptr, G_VARIANT_TYPE("(a(ss))"), G_DBUS_CALL_FLAGS_NONE, 2000,
                         nullptr, registry_answered, weak);
}

}  // namespace vault_shell
