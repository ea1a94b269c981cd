#include "file_drops.h"

#include <gtk/gtk.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "app_config.h"
#include "base/base64.h"
#include "base/text.h"
#include "base/wipe.h"
#include "files.h"
#include "page_bridge.h"
#include "window_state.h"

namespace vault_shell {

namespace fs = std::filesystem;

namespace {

constexpr const char* uri_list = "text/uri-list";

// A drop on one view, between the drop and the arrival of its list of files.
struct DropTarget {
  std::weak_ptr<WindowState> state;
  GdkDragContext* waiting = nullptr;  // the drop whose list was asked for (held)
  int x = 0, y = 0;
  guint time = 0;
};

// Files for the shown page to take, as a new drop; answers its number. A drop the page did not
// take goes as the next one comes.
unsigned add_drop(WindowState& state, std::vector<fs::path> files) {
  WebKitUserContentManager* page = webkit_web_view_get_user_content_manager(state.view);
  std::erase_if(state.drops, [](const FileDrop& d) { return !d.taken; });
  const unsigned id = ++state.last_drop;
  const std::size_t count = files.size();
  state.drops.push_back(FileDrop{id, page, std::move(files), std::vector<bool>(count, false), false});
  return id;
}

// Whether the drag's places reach the window held back while it is busy: X11's drag protocol
// sends the next place only once the last one is answered. (A Wayland compositor sends each
// place as the pointer moves, and tells the window nothing of the pointer itself during a drag.)
// Known by the display's type name: X11's header would bring Xlib's macros into this file.
bool places_held_back(GtkWidget* widget) {
  const GType x11 = g_type_from_name("GdkX11Display");
  return x11 != 0 && g_type_is_a(G_OBJECT_TYPE(gtk_widget_get_display(widget)), x11);
}

// Where the drag's pointer is now, in `widget`'s coordinates, where the drag's places may be
// held back; nothing where they are not or it can't be known (no pointer, the widget not on the
// screen).
std::optional<ViewPoint> pointer_on(GtkWidget* widget, GdkDragContext* context) {
  GdkWindow* window = gtk_widget_get_window(widget);
  GdkDevice* device = gdk_drag_context_get_device(context);
  if (!places_held_back(widget) || !window || !device || gdk_device_get_source(device) == GDK_SOURCE_KEYBOARD)
    return std::nullopt;
  ViewPoint at;
  gdk_window_get_device_position(window, device, &at.x, &at.y, nullptr);
  // A widget without a window of its own is placed within its parent's.
  if (!gtk_widget_get_has_window(widget)) {
    GtkAllocation box;
    gtk_widget_get_allocation(widget, &box);
    at.x -= box.x;
    at.y -= box.y;
  }
  return at;
}

bool offers_files(GdkDragContext* context) {
  const GdkAtom wanted = gdk_atom_intern_static_string(uri_list);
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == wanted) return true;
  return false;
}

// Connected handlers run before WebKit's own (the signal's class handler): a drag that offers
// files is the window's to drop; any other drop, and every drag's motion and leave, stay
// WebKit's, so the page still shows its hover state while files are dragged over it.
gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* target = static_cast<DropTarget*>(data);
  if (!offers_files(context)) return FALSE;
  if (target->waiting) g_object_unref(target->waiting);
  target->waiting = GDK_DRAG_CONTEXT(g_object_ref(context));
  const ViewPoint at = drop_point({x, y}, pointer_on(widget, context), gtk_widget_get_allocated_width(widget),
                                  gtk_widget_get_allocated_height(widget));
  target->x = at.x;
  target->y = at.y;
  target->time = time;
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string(uri_list), time);
  return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                           guint, guint time, gpointer user_data) {
  auto* target = static_cast<DropTarget*>(user_data);
  // WebKit asks for the data of a drag as it enters: those answers are its own.
  if (!target->waiting || target->waiting != context ||
      gtk_selection_data_get_target(data) != gdk_atom_intern_static_string(uri_list))
    return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  g_object_unref(std::exchange(target->waiting, nullptr));
  std::vector<std::string> uris;
  if (gchar** list = gtk_selection_data_get_uris(data)) {
    for (gchar** u = list; *u; ++u) uris.emplace_back(*u);
    g_strfreev(list);
  }
  std::vector<fs::path> files = local_paths(uris);
  gtk_drag_finish(context, !files.empty(), FALSE, time);

  auto state = target->state.lock();
  if (!state || files.empty() || GTK_WIDGET(state->view) != widget) return;
  const unsigned id = add_drop(*state, std::move(files));
  // The page's coordinates are the view's (the page is never zoomed).
  send_page_event(state, std::string(config::files_dropped_event),
                  Json{{"drop", id}, {"x", target->x}, {"y", target->y}});
}

// A whole number, not below 0, at `key` of the page's message.
std::optional<std::uint64_t> count_at(const Json& payload, const char* key) {
  if (!payload.is_object() || !payload.contains(key) || !payload[key].is_number_integer()) return std::nullopt;
  const auto n = payload[key].get<std::int64_t>();
  if (n < 0) return std::nullopt;
  return static_cast<std::uint64_t>(n);
}

FileDrop* find_drop(WindowState& state, WebKitUserContentManager* page, const Json& payload) {
  const auto id = count_at(payload, "drop");
  if (!id) return nullptr;
  for (FileDrop& d : state.drops)
    if (d.id == *id && d.page == page) return &d;
  return nullptr;
}

Json problem(const char* what) { return Json{{"problem", what}}; }

}  // namespace

ViewPoint drop_point(ViewPoint drag, std::optional<ViewPoint> pointer, int width, int height) {
  if (pointer && pointer->x >= 0 && pointer->y >= 0 && pointer->x < width && pointer->y < height) return *pointer;
  return drag;
}

std::vector<fs::path> local_paths(const std::vector<std::string>& uris) {
  std::vector<fs::path> out;
  for (const std::string& uri : uris) {
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(uri.c_str(), &host, nullptr);
    const bool here = host == nullptr || *host == '\0' || g_strcmp0(host, "localhost") == 0;
    if (path && here && *path == '/') out.emplace_back(path);
    g_free(path);
    g_free(host);
  }
  return out;
}

Json read_dropped_file(const fs::path& path, std::uint64_t most) {
  // Looked at through links, as the dialog's files are read: a link to nothing is a file that
  // isn't there.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return problem(errno == ENOENT || errno == ENOTDIR ? "missing" : "unreadable");
  if (S_ISDIR(st.st_mode)) return problem("folder");
  // A pipe, a socket or a device is no statement: not opened, so nothing waits on a pipe and no
  // device is touched. (What is put in a regular file's place after this look is refused again
  // as it is opened, without waiting.)
  if (!S_ISREG(st.st_mode)) return problem("unreadable");
  if (static_cast<std::uint64_t>(st.st_size) > most) return problem("too_large");
  auto bytes = read_regular_file(path, true, most);
  if (!bytes) return problem("unreadable");
  Json answer{{"b64", vault_core::base64::encode(*bytes)}};
  vault_core::wipe(*bytes);
  return answer;
}

void take_file_drops(WebKitWebView* view, std::weak_ptr<WindowState> state) {
  auto* target = new DropTarget{std::move(state)};
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), target);
  g_signal_connect_data(view, "drag-drop", G_CALLBACK(on_drag_drop), target,
                        +[](gpointer data, GClosure*) {
                          auto* t = static_cast<DropTarget*>(data);
                          if (t->waiting) g_object_unref(t->waiting);
                          delete t;
                        },
                        GConnectFlags{});
}

void take_chosen_files(const std::shared_ptr<WindowState>& state, WebKitWebView* view, std::vector<fs::path> files) {
  if (files.empty() || !state->view || state->view != view) return;
  const unsigned id = add_drop(*state, std::move(files));
  send_page_event(state, std::string(config::files_chosen_event), Json{{"drop", id}});
}

bool is_drop_message(std::string_view command) {
  return command == config::take_dropped_files_command || command == config::read_dropped_file_command;
}

void answer_drop_message(WindowState& state, WebKitUserContentManager* page, std::string_view command,
                         const Json& payload, Reply reply) {
  FileDrop* drop = find_drop(state, page, payload);
  if (command == config::take_dropped_files_command) {
    if (!drop || drop->taken) {
      reply({false, nullptr, "that drop is gone"});
      return;
    }
    drop->taken = true;
    Json names = Json::array();
    for (const fs::path& f : drop->files) names.push_back(vault_core::decode_lossy(f.filename().native()));
    reply({true, std::move(names), ""});
    return;
  }
  const auto index = count_at(payload, "index");
  if (!drop || !drop->taken || !index || *index >= drop->files.size() || drop->read[*index]) {
    reply({false, nullptr, "that file is gone"});
    return;
  }
  const std::size_t i = static_cast<std::size_t>(*index);
  drop->read[i] = true;
  fs::path file = drop->files[i];
  const unsigned id = drop->id;
  if (std::ranges::all_of(drop->read, [](bool r) { return r; }))
    std::erase_if(state.drops, [id](const FileDrop& d) { return d.id == id; });
  // Off the main thread: a file may be large, or on a slow disk, and the window goes on meanwhile.
  std::thread([file = std::move(file), reply = std::move(reply)] { reply({true, read_dropped_file(file), ""}); })
      .detach();
}

}  // namespace vault_shell
