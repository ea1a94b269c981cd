// The GTK file dialogs, asked from a worker thread as the shell's file commands ask them, and
// answered here as a user would: the worker waits, the main loop shows the dialog. The page's own
// file picker is GTK's file chooser too, shown for WebKit with the statement files' filter; the
// files chosen there reach the page as a drop's do, read by the window, and its field gets none.
#include "gtk_dialogs.h"

#include "file_picker.h"

#include "window_host.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "page_script.h"

namespace vault_shell {
namespace {

namespace fs = std::filesystem;
using window_test::page_script;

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
bool spin_until_ready(std::future<T>& f, double seconds = 60) {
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

// Lets the main loop run for a while: the dialog reads its folder in the background, and GTK
// gathers changes to the recent files for a quarter of a second before it writes them.
void settle(int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, FALSE);
}

// Waits a while for the chooser to name `file` as its choice.
bool chooses(GtkFileChooser* chooser, const fs::path& file) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    gchar* name = gtk_file_chooser_get_filename(chooser);
    bool same = name && fs::path(name) == file;
    g_free(name);
    if (same) return true;
    g_main_context_iteration(nullptr, FALSE);
  }
  return false;
}

GtkWidget* wait_for_file_dialog() {
  GtkWidget* dialog = nullptr;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(dialog = find_file_dialog()) && std::chrono::steady_clock::now() < end)
    g_main_context_iteration(nullptr, FALSE);
  return dialog;
}

// A saved backup, a chosen statement, a chosen folder and a cancelled choice.
std::vector<Case> dialog_cases(const fs::path& folder) {
  fs::create_directories(folder / "inner");
  std::ofstream(folder / "statement.csv") << "date,amount\n";
  return {
      {"save, opened in the folder given, accepted under the suggested name",
       [=](Dialogs& d) {
         return d.save_file("Save backup", "Corvelle backup 2024-05-01.corvelle",
                            {{"Corvelle backup", {"*.corvelle"}}}, folder);
       },
       "Save backup",
       [=](GtkFileChooser*) -> std::optional<fs::path> {
         return folder / "Corvelle backup 2024-05-01.corvelle";
       },
       GTK_RESPONSE_ACCEPT},
      {"open, opened in the folder given, a file chosen",
       [=](Dialogs& d) { return d.open_file("Restore a backup", {{"CSV", {"*.csv"}}}, folder); },
       "Restore a backup",
       [=](GtkFileChooser* chooser) -> std::optional<fs::path> {
         gchar* current = gtk_file_chooser_get_current_folder(chooser);
         EXPECT_EQ(current ? fs::path(current) : fs::path(), folder);
         g_free(current);
         gtk_file_chooser_select_filename(chooser, (folder / "statement.csv").c_str());
         return folder / "statement.csv";
       },
       GTK_RESPONSE_ACCEPT},
      {"folder, chosen",
       [](Dialogs& d) { return d.pick_folder("Open records", {}); },
       "Open records",
       [=](GtkFileChooser* chooser) -> std::optional<fs::path> {
         gtk_file_chooser_select_filename(chooser, (folder / "inner").c_str());
         return folder / "inner";
       },
       GTK_RESPONSE_ACCEPT},
      {"folder, cancelled",
       [](Dialogs& d) { return d.pick_folder("Open records", {}); },
       "Open records",
       [](GtkFileChooser*) -> std::optional<fs::path> { return std::nullopt; },
       GTK_RESPONSE_CANCEL},
  };
}

// Asks the case's dialog from a worker, answers it on the main loop and checks what the worker got.
void answer_dialog(Dialogs& dialogs, const Case& c) {
  SCOPED_TRACE(c.what);
  std::packaged_task<std::optional<fs::path>()> task([&] { return c.ask(dialogs); });
  auto answer = task.get_future();
  std::thread worker(std::move(task));
  GtkWidget* dialog = wait_for_file_dialog();
  if (!dialog) {
    worker.detach();
    FAIL() << "no dialog shown";
  }
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), c.title.c_str());
  settle(400);
  // The chooser takes a file as chosen only once its folder has loaded, and drops an accept that
  // comes before; under load that takes longer than any fixed pause, and a choice made while the
  // folder loads can be lost: it is made again until the chooser shows it.
  std::optional<fs::path> expected;
  bool shown = false;
  for (int tries = 0; tries < 10 && !shown; ++tries) {
    expected = c.fill(GTK_FILE_CHOOSER(dialog));
    shown = !expected || chooses(GTK_FILE_CHOOSER(dialog), *expected);
  }
  if (!shown) {
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    spin_until_ready(answer);
    worker.detach();
    FAIL() << "the dialog never showed " << *expected << " as chosen";
  }
  settle(100);
  gtk_dialog_response(GTK_DIALOG(dialog), c.response);
  if (!spin_until_ready(answer)) {
    worker.detach();
    FAIL() << "the worker got no answer";
  }
  worker.join();
  EXPECT_EQ(answer.get(), expected);
}

const std::string picker_field = "document.getElementById('field')";

// What the picker's page was told of the files chosen for it: their names as the window gives them
// when the page takes them ("a|b"), "" before, or the window's refusal.
const std::string chosen_names = "window.chosen ?? ''";
// The page takes the files the window tells it were chosen, as the program's page does.
const std::string take_chosen_files = R"(
  window.addEventListener('corvelle-event', async (e) => {
    if (e.detail.name !== 'files-chosen') return;
    try {
      const names = await window.webkit.messageHandlers.corvelle.postMessage(
          {cmd: 'take_dropped_files', payload: {drop: e.detail.payload.drop}});
      window.chosen = names.join('|');
    } catch (err) {
      window.chosen = 'refused: ' + err.message;
    }
  });
  return true;)";

// Puts a page with nothing but a statement field in the view, marked `mark`, and waits until it
// has wholly loaded. It waits for the page before it to load first: a page loaded over the
// window's own page while that one still loads may be left with neither on a busy machine, its
// scripts answering nothing, or a click answered into a page that is gone.
bool load_picker_page(WebKitWebView* view, int mark) {
  if (!window_test::spin_until([&] { return !webkit_web_view_is_loading(view); })) return false;
  const std::string page = "<input type=file id=field multiple accept=\".pdf,.csv,.ofx,.qfx,.qbo\" data-mark=" +
                           std::to_string(mark) + ">";
  webkit_web_view_load_html(view, page.c_str(), "corvelle://app/picker.html");
  const std::string want = "\"" + std::to_string(mark) + "\"";
  return window_test::spin_until([&] {
    return !webkit_web_view_is_loading(view) &&
           page_script(view, "return " + picker_field + "?.dataset.mark") == want;
  }) && page_script(view, take_chosen_files) == "true";
}

// Chooses `file` in the page's file picker, as the Statements tab's "Choose files…" does, and
// answers the name the page got from the window (its field gets none).
std::string choose_in_page(WindowHost& host, const fs::path& file) {
  WebKitWebView* view = host.view();
  // A page of its own each time, so the picker found is never one of the page before.
  static int pages = 0;
  const std::string& picker = picker_field;
  if (!load_picker_page(view, ++pages)) return "the picker's page did not load";
  page_script(view, picker + ".click()");
  GtkWidget* dialog = wait_for_file_dialog();
  if (!dialog) return "no dialog shown";
  settle(400);
  bool shown = false;
  for (int tries = 0; tries < 10 && !shown; ++tries) {
    gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(dialog), file.c_str());
    shown = chooses(GTK_FILE_CHOOSER(dialog), file);
  }
  if (!shown) {
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    return "the dialog never showed the file as chosen";
  }
  settle(100);
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  // Until the page has the file: a script may fail while the engine is busy with the dialog's
  // answer, and is asked again.
  std::string name;
  window_test::spin_until([&] {
    name = page_script(view, "return " + chosen_names);
    return name.starts_with('"') && name != "\"\"";
  });
  const std::string in_field = page_script(view, "return " + picker + ".files.length");
  if (in_field != "0") return "the field got " + in_field + " files";
  return name;
}

// Answers the lock screen's one question, so that a page on standby draws it, says it is ready
// and is shown at a lock.
class LockScreenPort : public CommandPort {
 public:
  void invoke(std::string name, Json, Reply reply) override {
    if (name != "status") return reply({false, nullptr, "not asked here"});
    ++statuses;
    reply({true, Json{{"exists", false}, {"unlocked", false}}, {}});
  }
  std::atomic<int> statuses{0};
};

// The main thread holds the main loop for the whole test, as the program's main loop holds it
// while it runs: a worker asking for a dialog then hands it to the main thread. Between two turns
// of the test's own loop the worker could otherwise take the loop and show the dialog itself, off
// GTK's thread.
struct HeldMainLoop {
  HeldMainLoop() { g_main_context_acquire(nullptr); }
  ~HeldMainLoop() { g_main_context_release(nullptr); }
  HeldMainLoop(const HeldMainLoop&) = delete;
  HeldMainLoop& operator=(const HeldMainLoop&) = delete;
};

TEST(GtkDialogs, AWorkerWaitsForTheUsersAnswer) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display: run under xvfb-run";
  const HeldMainLoop held;
  const auto cases = dialog_cases(fs::path(g_get_home_dir()) / "dialogs");
  // Over the program's window, as the program asks them.
  WindowHost host({});
  GtkDialogs dialogs(host.window());
  for (const Case& c : cases) answer_dialog(dialogs, c);
}

// One key pressed and let go in `window`, as the desktop hands it to GTK.
void press_key(GtkWidget* window, guint keyval, GdkModifierType state = GdkModifierType{}) {
  GdkDisplay* display = gtk_widget_get_display(window);
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n);
  GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    event->key.state = state;
    event->key.hardware_keycode = n > 0 ? static_cast<guint16>(keys[0].keycode) : 0;
    event->key.group = n > 0 ? static_cast<guint8>(keys[0].group) : 0;
    gdk_event_set_device(event, keyboard);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  g_free(keys);
}

// Types `text` into the dialog as keys: Control and L for its location field, the text, and
// Return at once (as quickly as a user who knows the path may press it).
void type_location(GtkWidget* dialog, const std::string& text) {
  press_key(dialog, GDK_KEY_l, GDK_CONTROL_MASK);
  settle(300);
  for (char c : text) press_key(dialog, gdk_unicode_to_keyval(static_cast<unsigned char>(c)));
  press_key(dialog, GDK_KEY_Return);
}

// A whole path typed into the location field of an open dialog and Return, the keyboard's way to a
// file elsewhere: the first Return answers, in a dialog that starts in a folder where nothing is
// listed (there its Open button is greyed until it catches up with what is typed).
TEST(GtkDialogs, AWholePathTypedAndReturnAnswersAtOnce) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display: run under xvfb-run";
  const HeldMainLoop held;
  const fs::path root = fs::path(g_get_home_dir()) / "typed";
  const fs::path empty = root / "empty", filtered = root / "filtered", usb = root / "usb";
  fs::create_directories(empty);
  fs::create_directories(filtered);
  fs::create_directories(usb / "records");
  std::ofstream(usb / "old.corvelle") << "backup";
  std::ofstream(filtered / "notes.txt") << "not a backup";  // hidden by the filter
  struct Typed {
    std::string what;
    std::function<std::optional<fs::path>(Dialogs&)> ask;
    fs::path typed;
  };
  const std::vector<Typed> cases = {
      {"a backup, the dialog started in an empty folder",
       [=](Dialogs& d) { return d.open_file("", {{"Corvelle backup", {"*.corvelle"}}}, empty); }, usb / "old.corvelle"},
      {"a backup, the dialog started where the filter hides every file",
       [=](Dialogs& d) { return d.open_file("", {{"Corvelle backup", {"*.corvelle"}}}, filtered); },
       usb / "old.corvelle"},
      {"a folder of records, the dialog started in an empty folder",
       [=](Dialogs& d) { return d.pick_folder("Choose the folder that holds your records", empty); }, usb / "records"},
  };
  WindowHost host({});
  GtkDialogs dialogs(host.window());
  for (const Typed& c : cases) {
    SCOPED_TRACE(c.what);
    std::packaged_task<std::optional<fs::path>()> task([&] { return c.ask(dialogs); });
    auto answer = task.get_future();
    std::thread worker(std::move(task));
    GtkWidget* dialog = wait_for_file_dialog();
    if (!dialog) {
      worker.detach();
      FAIL() << "no dialog shown";
    }
    settle(400);
    type_location(dialog, c.typed.string());
    if (!spin_until_ready(answer, 20)) {
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
      spin_until_ready(answer);
      worker.join();
      ADD_FAILURE() << "the dialog stayed after Return on " << c.typed;
      continue;
    }
    worker.join();
    EXPECT_EQ(answer.get(), c.typed);
    settle(200);
  }
}

// A choice refused (a save into the records) is told in a message over the window, and the worker
// that asked waits until the user has closed it, then shows the dialog again.
TEST(GtkDialogs, ARefusalIsToldAndTheWorkerWaitsUntilItIsClosed) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display: run under xvfb-run";
  const HeldMainLoop held;
  WindowHost host({});
  GtkDialogs dialogs(host.window());
  const std::string words = "Choose a folder outside your records: Corvelle keeps only its own encrypted files there.";
  std::packaged_task<void()> task([&] { dialogs.tell(words); });
  auto read = task.get_future();
  std::thread worker(std::move(task));
  GtkWidget* message = nullptr;
  const auto find_message = [&] {
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next)
      if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) message = GTK_WIDGET(l->data);
    g_list_free(all);
    return message != nullptr;
  };
  window_test::spin_until(find_message);
  if (!message) {
    worker.detach();
    FAIL() << "no message shown";
  }
  gchar* text = nullptr;
  g_object_get(message, "text", &text, nullptr);
  EXPECT_STREQ(text, words.c_str());
  g_free(text);
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(message)), host.window());
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(message)));
  settle(200);
  EXPECT_NE(read.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "the worker went on unread";
  gtk_dialog_response(GTK_DIALOG(message), GTK_RESPONSE_OK);
  if (!spin_until_ready(read)) {
    worker.detach();
    FAIL() << "the worker never went on";
  }
  worker.join();
  // The message's window goes before the host's: what the X server still says of it is read now,
  // not by the next test's display.
  settle(300);
}

// The desktop's list of recent files belongs to every program the user runs: none of the files
// chosen in Corvelle joins it, and Corvelle neither rewrites it nor makes one where there was none.
TEST(GtkDialogs, TheDesktopsRecentFilesAreLeftAsTheyWere) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display: run under xvfb-run";
  const HeldMainLoop held;
  const fs::path folder = fs::path(g_get_home_dir()) / "recent";
  const auto cases = dialog_cases(folder);
  const fs::path list = fs::path(g_get_user_data_dir()) / "recently-used.xbel";
  // As another program leaves it: one document of its own.
  const std::string others = R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info"
>
  <bookmark href="file:///home/sam/letter.odt" added="2024-05-01T10:00:00.000000Z" modified="2024-05-01T10:00:00.000000Z" visited="2024-05-01T10:00:00.000000Z">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="application/vnd.oasis.opendocument.text"/>
        <bookmark:applications>
          <bookmark:application name="Writer" exec="&apos;writer %u&apos;" modified="2024-05-01T10:00:00.000000Z" count="1"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
</xbel>
)";

  WindowOptions options;
  options.statement_picker = true;
  LockScreenPort port;  // the page's messages are answered
  WindowHost host(options, &port);
  GtkDialogs dialogs(host.window());
  for (bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "with another program's list" : "with no list");
    std::error_code ignored;
    fs::remove(list, ignored);
    if (existed) std::ofstream(list, std::ios::binary) << others;
    for (const Case& c : cases) answer_dialog(dialogs, c);
    EXPECT_EQ(choose_in_page(host, folder / "statement.csv"), "\"statement.csv\"");
    settle(1000);
    if (!existed) {
      EXPECT_FALSE(fs::exists(list));
      continue;
    }
    std::ifstream in(list, std::ios::binary);
    const std::string now{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(now, others);
  }
}

bool filter_takes(GtkFileFilter* filter, const char* name) {
  GtkFileFilterInfo info{};
  info.contains = static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_DISPLAY_NAME | GTK_FILE_FILTER_FILENAME);
  info.display_name = name;
  info.filename = name;
  return gtk_file_filter_filter(filter, &info);
}

// The dialog's list of files.
GtkTreeView* file_list(GtkWidget* widget) {
  if (GTK_IS_TREE_VIEW(widget)) return GTK_TREE_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GtkTreeView* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* c = children; c && !found; c = c->next) found = file_list(GTK_WIDGET(c->data));
  g_list_free(children);
  return found;
}

// Waits a while for the chooser to name exactly `files` as its choice.
bool chooses_all(GtkFileChooser* chooser, const std::vector<fs::path>& files) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    std::vector<fs::path> now;
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* n = names; n; n = n->next) now.emplace_back(static_cast<char*>(n->data));
    g_slist_free_full(names, g_free);
    std::sort(now.begin(), now.end());
    if (now == files) return true;
    g_main_context_iteration(nullptr, FALSE);
  }
  return false;
}

// The Statements screen's field: the dialog over the window offers the five statement extensions,
// whatever their case, and nothing else; several files come back to the page, through the window,
// which reads them. So it is in the window's first page and in the page shown from standby at a
// lock.
TEST(StatementPicker, OffersStatementFilesOnly) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display: run under xvfb-run";
  const fs::path folder = fs::path(g_get_home_dir()) / "statements";
  fs::create_directories(folder / "exports");
  for (const char* name : {"May.PDF", "june.csv", "notes.txt"}) std::ofstream(folder / name) << "date,amount\n";

  for (const bool after_lock : {false, true}) {
    SCOPED_TRACE(after_lock ? "the page shown from standby at a lock" : "the window's first page");
    LockScreenPort port;
    WindowOptions options;
    options.statement_picker = true;
    options.standby_after = after_lock ? std::chrono::milliseconds(100) : std::chrono::hours(1);
    WindowHost host(options, &port);
    if (after_lock) {
      gtk_widget_show_all(GTK_WIDGET(host.window()));
      ASSERT_TRUE(window_test::spin_until([&] { return host.standby() != nullptr; }, 60))
          << "no page on standby";
      WebKitWebView* waiting = host.standby();
      const int asked = port.statuses;
      host.emit("vault-locked", nullptr);
      ASSERT_TRUE(window_test::spin_until([&] { return host.view() == waiting; }))
          << "the page on standby was not shown";
      // Shown, the page asks for the records' state again; another page is loaded in its view
      // only once it has its answer, as one loaded over a page whose answers are still coming
      // may be left with neither.
      ASSERT_TRUE(window_test::spin_until([&] { return port.statuses > asked; }));
      settle(500);
    }
    WebKitWebView* view = host.view();
    const std::string& field = picker_field;
    ASSERT_TRUE(load_picker_page(view, 0));
    // A click the engine takes while still settling the page opens nothing: it is made again.
    GtkWidget* dialog = nullptr;
    for (int tries = 0; tries < 10 && !dialog; ++tries) {
      page_script(view, field + ".click()");
      window_test::spin_until([&] { return (dialog = find_file_dialog()) != nullptr; }, 2);
    }
    ASSERT_TRUE(dialog) << "no dialog shown";
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), host.window());
    EXPECT_TRUE(gtk_file_chooser_get_select_multiple(chooser));

    GSList* filters = gtk_file_chooser_list_filters(chooser);
    ASSERT_EQ(g_slist_length(filters), 1u);
    GtkFileFilter* offered = GTK_FILE_FILTER(filters->data);
    g_slist_free(filters);
    EXPECT_EQ(gtk_file_chooser_get_filter(chooser), offered);
    EXPECT_STREQ(gtk_file_filter_get_name(offered), "Statements (.pdf, .csv, .ofx, .qfx, .qbo)");
    for (const char* name : {"may.pdf", "May.PDF", "june.csv", "x.Ofx", "a.qfx", "b.QBO", "two.dots.csv"})
      EXPECT_TRUE(filter_takes(offered, name)) << name;
    for (const char* name : {"notes.txt", "pdf", "x.pdf.txt", "x.csvx", "x.xlsx", "backup.corvelle"})
      EXPECT_FALSE(filter_takes(offered, name)) << name;

    // Every file the dialog lists in the folder: notes.txt is not among them. (The dialog opens a
    // folder rather than answer it, alone or among files.)
    const std::vector<fs::path> listed{folder / "May.PDF", folder / "june.csv"};
    gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    bool shown = false;
    for (int tries = 0; tries < 10 && !shown; ++tries) {
      settle(200);
      gtk_file_chooser_select_all(chooser);
      shown = chooses_all(chooser, listed);
    }
    if (!shown) {
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
      FAIL() << "the dialog never showed the files as chosen";
    }
    settle(100);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    std::string got;
    window_test::spin_until([&] {
      got = page_script(view, "return " + chosen_names);
      return got.starts_with('"') && got != "\"\"";
    });
    EXPECT_EQ(got, "\"May.PDF|june.csv\"");
    EXPECT_EQ(page_script(view, "return " + field + ".files.length"), "0") << "the field was given the files";
  }
}

// Where a folder does reach the page's field among its files, the field's entries say which it is,
// which the page reads to name it as a folder.
TEST(StatementPicker, AFolderInTheFieldIsToldApart) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display: run under xvfb-run";
  const fs::path folder = fs::path(g_get_home_dir()) / "with-folder";
  fs::create_directories(folder / "exports");
  std::ofstream(folder / "june.csv") << "date,amount\n";
  static std::string chosen[2];
  chosen[0] = (folder / "exports").string();
  chosen[1] = (folder / "june.csv").string();

  WindowHost host({});
  WebKitWebView* view = host.view();
  // A dialog that answers a folder and a file at once.
  static bool asked;
  asked = false;
  auto answer = +[](WebKitWebView*, WebKitFileChooserRequest* request, gpointer) -> gboolean {
    const gchar* files[] = {chosen[0].c_str(), chosen[1].c_str(), nullptr};
    webkit_file_chooser_request_select_files(request, files);
    asked = true;
    return TRUE;
  };
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(answer), nullptr);
  const std::string& field = picker_field;
  // A click the engine takes while still settling the page opens nothing, or its answer is lost
  // with the page it settles: on a busy machine either happens. Each try starts from a page of
  // its own, wholly loaded, so that nothing a lost answer left behind carries over.
  std::string got;
  std::string tried;
  for (int tries = 0; tries < 8; ++tries) {
    if (!load_picker_page(view, tries)) {
      tried += " not loaded;";
      continue;
    }
    asked = false;
    page_script(view, field + ".click()");
    if (!window_test::spin_until([] { return asked; }, 3)) {
      tried += " not asked;";
      continue;
    }
    if (window_test::spin_until([&] {
          got = page_script(view, "return [..." + field + ".webkitEntries].map((e) => e.name + (e.isDirectory ? '/' : '')).join('|')");
          return got.starts_with('"') && got != "\"\"";
        }, 5))
      break;
    tried += " answered, field got " + page_script(view, "return " + field + ".files.length") + " files;";
  }
  SCOPED_TRACE("tries:" + tried);
  EXPECT_EQ(got, "\"exports/|june.csv\"");
}

}  // namespace
}  // namespace vault_shell
