// A file manager's part in a drag, for the window tests: a small window at the given place on the
// screen holding one button that drags the files named on the command line, offered as a file
// manager offers them (text/uri-list, file:// URIs, copied). It tells on its standard output, a
// line each: "shown X Y W H" (the button, in screen pixels) once it can be dragged, "accepted"
// when the window under the pointer takes the drop (only then does a release drop the files), and
// "ended" when the drag is over. It quits when its standard input closes.
//   drag-source X Y FILE...
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> uris;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  std::vector<gchar*> list;
  for (auto& u : uris) list.push_back(u.data());
  list.push_back(nullptr);
  gtk_selection_data_set_uris(data, list.data());
}

void on_action_changed(GdkDragContext*, GdkDragAction action, gpointer) {
  if (action != 0) say("accepted");
}

void on_drag_begin(GtkWidget*, GdkDragContext* context, gpointer) {
  g_signal_connect(context, "action-changed", G_CALLBACK(on_action_changed), nullptr);
}

gboolean on_drawn(GtkWidget* button, cairo_t*, gpointer) {
  static bool told = false;
  if (told) return FALSE;
  told = true;
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(button), &x, &y);
  GtkAllocation a;
  gtk_widget_get_allocation(button, &a);
  say("shown " + std::to_string(x + a.x) + " " + std::to_string(y + a.y) + " " + std::to_string(a.width) + " " +
      std::to_string(a.height));
  return FALSE;
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer) {
  gchar buf[256];
  gsize n = 0;
  const GIOStatus status = g_io_channel_read_chars(channel, buf, sizeof buf, &n, nullptr);
  if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: drag-source X Y FILE...\n");
    return 2;
  }
  for (int i = 3; i < argc; ++i) {
    gchar* uri = g_filename_to_uri(argv[i], nullptr, nullptr);
    if (!uri) return 2;
    uris.emplace_back(uri);
    g_free(uri);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Files");
  gtk_window_move(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 120);
  GtkWidget* button = gtk_button_new_with_label("Statements");
  gtk_container_add(GTK_CONTAINER(window), button);
  GtkTargetEntry files{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(button, GDK_BUTTON1_MASK, &files, 1, GDK_ACTION_COPY);
  g_signal_connect(button, "drag-data-get", G_CALLBACK(on_data_get), nullptr);
  g_signal_connect(button, "drag-begin", G_CALLBACK(on_drag_begin), nullptr);
  g_signal_connect(button, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) { say("ended"); }),
                   nullptr);
  g_signal_connect_after(button, "draw", G_CALLBACK(on_drawn), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input, nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  g_io_channel_unref(input);
  return 0;
}
