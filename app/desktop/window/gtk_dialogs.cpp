/*
 * Turns each dialog call into a heap-allocated request that carries its inputs and a promise for
 * the reply. The thread that owns the default main context builds the dialog, runs it and returns
 * the reply directly. Any other thread gives the request up to a callback on that context and
 * sleeps on the future, which the dialog's response handler fulfils. The three file calls differ
 * only in the request they fill in and share one route; the message repeats the pattern with a
 * promise that carries no value.
 */
#include "gtk_dialogs.h"

#include <gtk/gtk.h>

#include <future>
#include <memory>

#include "open_dialog.h"

namespace vault_shell {
namespace {

// Can be moved but not copied, because of the promise. It has one owner at a time: the caller,
// then on the worker route the response handler, which deletes it.
struct Request {
  GtkWindow* parent;
  GtkFileChooserAction action;
  std::string title;
  std::string suggested_name;
  std::vector<FileFilter> filters;
  std::filesystem::path folder;
  // Fulfilled only on the worker route; nullopt means that no path was chosen.
  std::promise<std::optional<std::filesystem::path>> answer;
};

GtkFileChooserNative* make_dialog(Request& r) {
  const char* accept = r.action == GTK_FILE_CHOOSER_ACTION_SAVE ? "_Save"
                       : r.action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER ? "_Select"
                                                                           : "_Open";
  // Saving builds its dialog here; opening a file and picking a folder share new_open_dialog.
  GtkFileChooserNative* dialog =
      r.action == GTK_FILE_CHOOSER_ACTION_SAVE
          ? gtk_file_chooser_native_new(r.title.c_str(), r.parent, r.action, accept, "_Cancel")
          : new_open_dialog(r.title.c_str(), r.parent, r.action, accept);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // With an empty folder, GTK picks where the dialog starts.
  if (!r.folder.empty()) gtk_file_chooser_set_current_folder(chooser, r.folder.c_str());
  if (r.action == GTK_FILE_CHOOSER_ACTION_SAVE) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!r.suggested_name.empty()) gtk_file_chooser_set_current_name(chooser, r.suggested_name.c_str());
  }
  // The filters are alternatives the user switches between, while the patterns inside one widen
  // it: "*.csv" and "*.ofx" together show both kinds.
  for (const FileFilter& f : r.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& pattern : f.patterns) gtk_file_filter_add_pattern(filter, pattern.c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
  return dialog;
}

// Reads the path out of the dialog, so it must run before the dialog is unreferenced. Cancelling
// and closing both give nullopt.
std::optional<std::filesystem::path> chosen(GtkFileChooserNative* dialog, int response) {
  if (response != GTK_RESPONSE_ACCEPT) return std::nullopt;
  gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
  if (!name) return std::nullopt;  // a location that is no local file
  std::filesystem::path path(name);
  g_free(name);
  return path;
}

// Takes back the request that ask released, so it may run only once for each dialog.
void on_response(GtkNativeDialog* dialog, int response, gpointer data) {
  std::unique_ptr<Request> request(static_cast<Request*>(data));
  request->answer.set_value(chosen(GTK_FILE_CHOOSER_NATIVE(dialog), response));
  g_object_unref(dialog);
}

std::optional<std::filesystem::path> ask(std::unique_ptr<Request> request) {
  if (g_main_context_is_owner(g_main_context_default())) {
    GtkFileChooserNative* dialog = make_dialog(*request);
    int response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog));
    auto answer = chosen(dialog, response);
    g_object_unref(dialog);
    return answer;
  }
  // The future is taken first: once the request is released, the response handler may delete it at
  // any moment.
  auto future = request->answer.get_future();
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        auto* r = static_cast<Request*>(data);
        GtkFileChooserNative* dialog = make_dialog(*r);
        g_signal_connect(dialog, "response", G_CALLBACK(on_response), r);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
        return G_SOURCE_REMOVE;
      },
      request.release());
  // Sleeps until on_response sets the answer, which needs the main loop to be running.
  return future.get();
}

struct Message {
  GtkWindow* parent;
  std::string text;
  std::promise<void> read;
};

// A message over the window with one button to close it; a screen reader reads it as an alert.
GtkWidget* make_message(const Message& m) {
  // Passing the text through "%s" keeps a percent sign in it, as in "50% done", from being read as
  // a format.
  GtkWidget* dialog = gtk_message_dialog_new(m.parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, "%s", m.text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Corvelle");
  // Return closes it: its one button has the keyboard, not its words.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  if (GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK)) gtk_widget_grab_focus(ok);
  return dialog;
}

}  // namespace

void GtkDialogs::tell(const std::string& text) {
  auto message = std::make_unique<Message>(Message{parent_, text, {}});
  if (g_main_context_is_owner(g_main_context_default())) {
    GtkWidget* dialog = make_message(*message);
    gtk_dialog_run(GTK_DIALOG(dialog));
    // gtk_dialog_run leaves the dialog in place when it returns, so it is destroyed here.
    gtk_widget_destroy(dialog);
    return;
  }
  auto read = message->read.get_future();
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        auto* m = static_cast<Message*>(data);
        GtkWidget* dialog = make_message(*m);
        g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, int, gpointer data) {
                           std::unique_ptr<Message> m(static_cast<Message*>(data));
                           gtk_widget_destroy(GTK_WIDGET(d));
                           // Set last, so the waiting thread wakes only after the message has been
                           // destroyed.
                           m->read.set_value();
                         }),
                         m);
        gtk_widget_show(dialog);
        return G_SOURCE_REMOVE;
      },
      message.release());
  read.get();
}

std::optional<std::filesystem::path> GtkDialogs::save_file(const std::string& title,
                                                           const std::string& suggested_name,
                                                           const std::vector<FileFilter>& filters,
                                                           const std::filesystem::path& folder) {
  // The trailing {} makes a fresh promise for each request.
  return ask(std::make_unique<Request>(
      Request{parent_, GTK_FILE_CHOOSER_ACTION_SAVE, title, suggested_name, filters, folder, {}}));
}

std::optional<std::filesystem::path> GtkDialogs::open_file(const std::string& title,
                                                           const std::vector<FileFilter>& filters,
                                                           const std::filesystem::path& folder) {
  return ask(std::make_unique<Request>(
      Request{parent_, GTK_FILE_CHOOSER_ACTION_OPEN, title, "", filters, folder, {}}));
}

std::optional<std::filesystem::path> GtkDialogs::pick_folder(const std::string& title,
                                                             const std::filesystem::path& folder) {
  // Folders take no filters and no suggested name, so both stay empty.
  return ask(std::make_unique<Request>(
      Request{parent_, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, title, "", {}, folder, {}}));
}

}  // namespace vault_shell
