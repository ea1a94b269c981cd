#include "file_picker.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app_config.h"
#include "file_drops.h"
#include "open_dialog.h"
#include "page_bridge.h"
#include "window_state.h"

namespace vault_shell {

namespace {

using WeakState = std::weak_ptr<WindowState>;

void forget_state(gpointer data, GClosure* = nullptr) { delete static_cast<WeakState*>(data); }

// One file dialog shown for a page's request, until it is answered.
struct Picking {
  WebKitFileChooserRequest* request;  // held
  WebKitWebView* view;                // held: compared with the shown page's when answered
  WeakState state;
};

void on_picker_response(GtkNativeDialog* dialog, int response, gpointer data) {
  auto* picking = static_cast<Picking*>(data);
  std::vector<std::filesystem::path> files;
  auto state = picking->state.lock();
  if (response == GTK_RESPONSE_ACCEPT) {
    // Local paths only: a location that names no local file is left out, as it can't be read.
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* n = names; n; n = n->next) files.emplace_back(static_cast<const char*>(n->data));
    g_slist_free_full(names, g_free);
    // The next file dialog, to open or to save, starts where these were.
    if (state && state->places && !files.empty()) state->places->saved_in(files.front().parent_path());
  }
  // The web view is handed no file: it would open each itself, and wait, with the page, on a
  // pipe until something writes into it. The window reads them instead, as it reads a drop's.
  webkit_file_chooser_request_cancel(picking->request);
  if (state) take_chosen_files(state, picking->view, std::move(files));
  g_object_unref(picking->request);
  g_object_unref(picking->view);
  delete picking;
  g_object_unref(dialog);
}

gboolean on_run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer data) {
  const auto& state = *static_cast<WeakState*>(data);
  const bool several = webkit_file_chooser_request_get_select_multiple(request);
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWindow* parent = gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
  GtkFileChooserNative* dialog =
      new_open_dialog(several ? "Select Files" : "Select File", parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // Where the user's files are, never the program's working folder.
  if (auto st = state.lock(); st && st->places) {
    const std::filesystem::path start = st->places->start();
    if (!start.empty()) gtk_file_chooser_set_current_folder(chooser, start.c_str());
  }
  gtk_file_chooser_set_select_multiple(chooser, several);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  GtkFileFilter* filter = statement_file_filter();
  gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  gtk_file_chooser_set_filter(chooser, filter);
  auto* picking = new Picking{WEBKIT_FILE_CHOOSER_REQUEST(g_object_ref(request)),
                              WEBKIT_WEB_VIEW(g_object_ref(view)), state};
  g_signal_connect(dialog, "response", G_CALLBACK(on_picker_response), picking);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return TRUE;
}

}  // namespace

std::string any_case_pattern(std::string_view extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(u));
      pattern += static_cast<char>(std::toupper(u));
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

GtkFileFilter* statement_file_filter() {
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, std::string(statement_filter_name).c_str());
  for (std::string_view extension : statement_extensions)
    gtk_file_filter_add_pattern(filter, any_case_pattern(extension).c_str());
  return filter;
}

void pick_statement_files(WebKitWebView* view, std::weak_ptr<WindowState> state) {
  g_signal_connect_data(view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), new WeakState(std::move(state)),
                        forget_state, GConnectFlags{});
}

}  // namespace vault_shell
