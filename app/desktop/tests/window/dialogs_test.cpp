// The GTK file dialogs, asked from a worker thread as the shell's file commands ask them, and
// answered here as a user would: the worker waits, the main loop shows the dialog.
#include "gtk_dialogs.h"

#include "window_host.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace vault_shell {
namespace {

namespace fs = std::filesystem;

GtkWidget* find_file_dialog() {
  GList* all = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* l = all; l; l = l->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
      found = GTK_WIDGET(l->data);
  g_list_free(all);
  return found;
}

template <class T>
bool spin_until_ready(std::future<T>& f, double seconds = 20) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (f.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

struct Case {
  std::string what;
  std::function<std::optional<fs::path>(Dialogs&)> ask;
  std::string title;
  // Fills in the shown dialog; returns the path the worker should get (empty: cancelled).
  std::function<std::optional<fs::path>(GtkFileChooser*)> fill;
  int response;
};

TEST(GtkDialogs, AWorkerWaitsForTheUsersAnswer) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display: run under xvfb-run";
  const fs::path folder = fs::path(g_get_home_dir()) / "dialogs";
  fs::create_directories(folder / "inner");
  std::ofstream(folder / "statement.csv") << "date,amount\n";

  const std::vector<Case> cases = {
      {"save, accepted under the suggested name",
       [](Dialogs& d) {
         return d.save_file("Save backup", "Corvelle backup 2024-05-01.corvelle",
                            {{"Corvelle backup", {"*.corvelle"}}});
       },
       "Save backup",
       [&](GtkFileChooser* chooser) -> std::optional<fs::path> {
         gtk_file_chooser_set_current_folder(chooser, folder.c_str());
         return folder / "Corvelle backup 2024-05-01.corvelle";
       },
       GTK_RESPONSE_ACCEPT},
      {"open, a file chosen",
       [](Dialogs& d) { return d.open_file("Restore a backup", {{"CSV", {"*.csv"}}}); },
       "Restore a backup",
       [&](GtkFileChooser* chooser) -> std::optional<fs::path> {
         gtk_file_chooser_select_filename(chooser, (folder / "statement.csv").c_str());
         return folder / "statement.csv";
       },
       GTK_RESPONSE_ACCEPT},
      {"folder, cancelled",
       [](Dialogs& d) { return d.pick_folder("Open records"); },
       "Open records",
       [](GtkFileChooser*) -> std::optional<fs::path> { return std::nullopt; },
       GTK_RESPONSE_CANCEL},
  };
  // Over the program's window, as the program asks them.
  WindowHost host({});
  GtkDialogs dialogs(host.window());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::packaged_task<std::optional<fs::path>()> task([&] { return c.ask(dialogs); });
    auto answer = task.get_future();
    std::thread worker(std::move(task));
    GtkWidget* dialog = nullptr;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(dialog = find_file_dialog()) && std::chrono::steady_clock::now() < end)
      g_main_context_iteration(nullptr, FALSE);
    if (!dialog) {
      worker.detach();
      FAIL() << "no dialog shown";
    }
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), c.title.c_str());
    // The dialog reads its folder in the background: let it settle before and after filling in.
    auto settle = [] {
      auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
      while (std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, FALSE);
    };
    settle();
    auto expected = c.fill(GTK_FILE_CHOOSER(dialog));
    settle();
    gtk_dialog_response(GTK_DIALOG(dialog), c.response);
    ASSERT_TRUE(spin_until_ready(answer));
    worker.join();
    EXPECT_EQ(answer.get(), expected);
  }

  // None of the files chosen joins the desktop's Recent list, which every program can read.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
  GList* recent = gtk_recent_manager_get_items(gtk_recent_manager_get_default());
  EXPECT_EQ(g_list_length(recent), 0u);
  g_list_free_full(recent, reinterpret_cast<GDestroyNotify>(gtk_recent_info_unref));
  // GTK may keep an empty list there; no chosen file's name may appear in it.
  std::ifstream list(fs::path(g_get_user_data_dir()) / "recently-used.xbel");
  const std::string listed{std::istreambuf_iterator<char>(list), {}};
  EXPECT_EQ(listed.find("<bookmark "), std::string::npos) << listed;
  EXPECT_EQ(listed.find(folder.filename().string()), std::string::npos) << listed;
}

}  // namespace
}  // namespace vault_shell
