#include "window_host.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "announcer.h"
#include "app_config.h"
#include "automation.h"
#include "context_menu.h"
#include "file_drops.h"
#include "file_picker.h"
#include "keep_input_order.h"
#include "navigation_policy.h"
#include "page_bridge.h"
#include "page_layers.h"
#include "page_server.h"
#include "web_process_privacy.h"
#include "window_icon.h"
#include "window_state.h"

namespace vault_shell {

namespace {

// The window cannot go on without the process that draws it: the user is told so, and the
// program ends once the message is closed.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  // Ended by us at a lock (replace_page_at_lock), which shows another page or loads it again at
  // once: nothing stopped.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* state = static_cast<WindowState*>(data);
  if (view != state->view) {
    // The page on standby, never shown: it is let go, and the next lock starts the page afresh.
    if (view == state->standby) {
      state->standby = nullptr;
      state->standby_ready = false;
      g_idle_add_full(G_PRIORITY_DEFAULT, +[](gpointer v) -> gboolean {
                        gtk_widget_destroy(GTK_WIDGET(v));
                        return G_SOURCE_REMOVE;
                      },
                      g_object_ref(view), g_object_unref);
    }
    return;
  }
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                        ? "it used more memory than allowed"
                        : "it crashed";
  std::fprintf(stderr,
               "Corvelle stopped: the web component that draws its window ended (%s). Your "
               "records are safe; start Corvelle again.\n",
               why);
  state->exit_code = 1;
  if (!state->window) {
    if (gtk_main_level() > 0) gtk_main_quit();
    return;
  }
  GtkWidget* dialog = gtk_message_dialog_new(
      GTK_WINDOW(state->window),
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", config::stopped_message.data());
  gtk_window_set_title(GTK_WINDOW(dialog), config::product_name.data());
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint, gpointer) {
                     gtk_widget_destroy(GTK_WIDGET(d));
                     if (gtk_main_level() > 0) gtk_main_quit();
                   }),
                   nullptr);
  gtk_widget_show_all(dialog);
}

// Runs before any page script, in every frame: no script can add or change members of the
// prototype every plain object shares.
constexpr const char* freeze_script = "Object.freeze(Object.prototype);";

// WebKit's default store is a folder named after the program in the user's data folder, beside
// the records, and another among the caches. Ours is a folder we are given, or memory alone.
WebKitWebsiteDataManager* new_data_manager(const std::filesystem::path& dir) {
  if (dir.empty()) return webkit_website_data_manager_new_ephemeral();
  const std::string data = dir.string();
  const std::string cache = (dir / "cache").string();
  return WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER,
                                                  "base-data-directory", data.c_str(),
                                                  "base-cache-directory", cache.c_str(), nullptr));
}

// The page's background in the look it will most likely open in: its "auto" theme follows the
// desktop's dark preference as WebKit reads it from GTK.
std::string_view page_background() {
  gboolean prefer_dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark,
               "gtk-theme-name", &theme, nullptr);
  const bool dark_theme = theme && g_str_has_suffix(theme, "-dark");
  g_free(theme);
  return prefer_dark || dark_theme ? config::page_background_dark : config::page_background_light;
}

// Until the page draws, GTK would show its own grey window and WebKit a white view: both wear
// the page's background instead, so the first thing seen is the lock screen's colour.
void paint_page_background(WebKitWebView* view) {
  GdkRGBA rgba{};
  gdk_rgba_parse(&rgba, std::string(page_background()).c_str());
  webkit_web_view_set_background_color(view, &rgba);
}

void paint_page_background(GtkWidget* window) {
  const std::string colour(page_background());
  GtkCssProvider* css = gtk_css_provider_new();
  const std::string rule = "window { background-color: " + colour + "; }";
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

// The files chosen in our dialogs (and in the page's own file picker, which is GTK's too) are
// the user's statements and backups. GTK's file chooser adds each one it hands out to the
// desktop's list of recent files (recently-used.xbel), which every program reads and writes.
// Turning the list off ("gtk-recent-files-enabled") does not stop the adding; GTK 3 then answers
// the change by writing the list back empty, dropping every other program's entries, or by
// creating it where there was none. GtkRecentManager writes the file (and reads it again when
// someone else changed it) only in its class handler of "changed": with a handler that does
// nothing, this process never writes or creates the file, and never needs what it holds. The
// setting stays off too, so the dialogs open on a folder instead of offering the list.
void leave_recent_files_alone() {
  // The class stays referenced for the life of the process, so the handler stays replaced.
  auto* recent = static_cast<GtkRecentManagerClass*>(g_type_class_ref(GTK_TYPE_RECENT_MANAGER));
  recent->changed = [](GtkRecentManager*) {};
  g_object_set(gtk_settings_get_default(), "gtk-recent-files-enabled", FALSE, nullptr);
}

// A view of the page at `uri`, in a web process of its own (each view of the context gets one),
// its messages handed to the state's command port. Under automation only the window's first
// view is the driver's: a page on standby is none of the session's, whose commands would fail
// as such a page is let go.
WebKitWebView* new_page_view(const std::shared_ptr<WindowState>& state, const std::string& uri,
                             bool driven) {
  WindowState& s = *state;
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* freeze = webkit_user_script_new(
      freeze_script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, freeze);
  webkit_user_script_unref(freeze);
  connect_page_messages(content, state);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, s.options.developer_tools);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, s.options.developer_tools);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // A page of forms and tables gains nothing from GPU compositing, and setting up GL in both
  // processes (in software, where there is no GPU) delays the first paint of the lock screen by
  // a second or more. A window driven by WebDriver keeps it: without it this WebKit fails the
  // driver's screenshots of a page taller than the window.
  if (!s.options.automation)
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", s.context,
                                            "user-content-manager", content, "settings", settings,
                                            "is-controlled-by-automation",
                                            driven ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  keep_to_own_pages(view);
  // Every view: the page on standby becomes the window's page at a lock.
  if (s.options.statement_picker) pick_statement_files(view, state);
  take_file_drops(view, state);
  keep_context_menu_to_editing(view);
  count_keys_of(view, state);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &s);
  paint_page_background(view);
  webkit_web_view_load_uri(view, uri.c_str());
  return view;
}

// Starts the page on standby, out of sight, after `delay`, unless one stands by then or the
// page is kept across locks. Not while the shown page is still loading: the two would share the
// processor, and the shown page's first paint comes first.
void start_standby_after(const std::shared_ptr<WindowState>& state, std::chrono::milliseconds delay) {
  if (state->options.keep_page_on_lock) return;
  g_timeout_add_full(
      G_PRIORITY_DEFAULT_IDLE, static_cast<guint>(delay.count()),
      +[](gpointer data) -> gboolean {
        auto st = static_cast<std::weak_ptr<WindowState>*>(data)->lock();
        if (!st || !st->layers || st->standby) return G_SOURCE_REMOVE;
        if (st->view && webkit_web_view_is_loading(st->view)) return G_SOURCE_CONTINUE;
        std::string page(config::start_page);
        page += '#';
        page += config::standby_mark;
        st->standby = new_page_view(st, page, false);
        add_waiting_layer(st->layers, GTK_WIDGET(st->standby));
        return G_SOURCE_REMOVE;
      },
      new std::weak_ptr<WindowState>(state),
      +[](gpointer data) { delete static_cast<std::weak_ptr<WindowState>*>(data); });
}

void unblank_shown_page(WindowState& s) {
  if (!s.view_blank || !s.view) return;
  s.view_blank = false;
  gtk_widget_set_opacity(GTK_WIDGET(s.view), 1.0);
}

// How long a page started afresh or shown from standby stays unseen at most, should it never say
// its lock screen is drawn.
constexpr guint blank_at_most_ms = 5000;

void blank_shown_page_until_drawn(const std::shared_ptr<WindowState>& state) {
  WindowState& s = *state;
  s.view_blank = true;
  gtk_widget_set_opacity(GTK_WIDGET(s.view), 0.0);
  struct Blanked {
    std::weak_ptr<WindowState> state;
    unsigned blanking;
  };
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, blank_at_most_ms,
      +[](gpointer data) -> gboolean {
        auto* blanked = static_cast<Blanked*>(data);
        if (auto st = blanked->state.lock(); st && st->blankings == blanked->blanking)
          unblank_shown_page(*st);
        return G_SOURCE_REMOVE;
      },
      new Blanked{state, ++s.blankings}, +[](gpointer data) { delete static_cast<Blanked*>(data); });
}

// Ends the page on standby, if any, with its web process.
void end_standby(WindowState& s) {
  if (!s.standby) return;
  webkit_web_view_terminate_web_process(s.standby);
  gtk_widget_destroy(GTK_WIDGET(std::exchange(s.standby, nullptr)));
  s.standby_ready = false;
}

// The window has the keyboard back (Alt+Tab, a desktop dialog closed, shown again after Hide now):
// the page is told, so that screen readers hear where the user is (the focused control given its
// focus anew, or told). The first time the window is active is no return: the page gives the
// focus itself. Told a
// moment later, and only if the window is still active then: a window manager's Alt+Tab makes
// the window active for an instant as the user leaves it (as it lets the keyboard go), and the
// desktop's accessibility layer has by then said the window is active and the view's own box
// has the focus, so the control is the last that a reader hears take the focus.
constexpr guint focus_back_after_ms = 250;
// Set on the window as Hide now hides it, and taken by the lock that follows: the page shown at
// that lock is told it is out of sight.
constexpr const char* hidden_to_lock = "corvelle-hidden-to-lock";

void on_active_changed(GtkWindow* window, GParamSpec*, gpointer data) {
  if (!gtk_window_is_active(window)) return;
  constexpr const char* was_active = "corvelle-was-active";
  if (!g_object_get_data(G_OBJECT(window), was_active)) {
    g_object_set_data(G_OBJECT(window), was_active, GINT_TO_POINTER(1));
    return;
  }
  using Weak = std::weak_ptr<WindowState>;
  g_timeout_add_full(
      G_PRIORITY_LOW, focus_back_after_ms,
      +[](gpointer d) -> gboolean {
        const Weak& weak = *static_cast<Weak*>(d);
        auto st = weak.lock();
        if (!st || !st->window || !gtk_window_is_active(GTK_WINDOW(st->window))) return G_SOURCE_REMOVE;
        send_page_event(weak, std::string(config::focus_back_event), nullptr);
        return G_SOURCE_REMOVE;
      },
      new Weak(*static_cast<Weak*>(data)), +[](gpointer d) { delete static_cast<Weak*>(d); });
}

}  // namespace

PageAtLock replace_page_at_lock(const std::shared_ptr<WindowState>& state, bool idle) {
  WindowState& s = *state;
  // Files dropped before the lock are not read after it, and what the page last said to a screen
  // reader (a file's name, a figure) is forgotten.
  s.drops.clear();
  forget_announcement(s.announcer);
  const bool away = s.window && g_object_steal_data(G_OBJECT(s.window), hidden_to_lock);
  if (s.options.keep_page_on_lock || !s.view) return PageAtLock::kept;
  if (s.standby && s.standby_ready) {
    WebKitWebView* old = s.view;
    s.view = std::exchange(s.standby, nullptr);
    s.standby_ready = false;
    // The old page, above it, goes at once, with its web process.
    webkit_web_view_terminate_web_process(old);
    gtk_widget_destroy(GTK_WIDGET(old));
    // The page beneath takes the input and the focus now, so that every key typed from here on
    // reaches it; but it stays unseen (the window's blank background shows) until it says its
    // lock screen is drawn as shown: with the idle notice, the look set meanwhile and the field's
    // focus, which it learns of only now. Its first seen frame is then the lock screen as it
    // should be, never the one it waited with. (Made transparent again before GTK draws.)
    reveal_layer(s.layers, GTK_WIDGET(s.view));
    blank_shown_page_until_drawn(state);
    gtk_widget_grab_focus(GTK_WIDGET(s.view));
    // Told after its view has the focus, so that the page finds the focus there as it hears it;
    // it asks for the records' state again.
    // Hidden as it locked (Hide now): the page keeps its lock screen from screen readers until
    // the window is back.
    send_page_event(state, std::string(config::page_shown_event), Json{{"idle", idle}, {"away", away}});
    start_standby_after(state, s.options.standby_after);
    return PageAtLock::standby_shown;
  }
  // A page on standby that has not drawn its lock screen yet is never shown: not now, where it
  // would show less than the lock screen, nor later, over a lock screen the user may be typing
  // in. It ends, and leaves the processor to the page's fresh start.
  end_standby(s);
  // Until the page started afresh has drawn its lock screen, the window shows its blank
  // background: the view would show what WebKit still holds of the page before (the frame of
  // the main screen, emptied). Should the page never say so, it is seen a while later anyway.
  blank_shown_page_until_drawn(state);
  webkit_web_view_terminate_web_process(s.view);
  // The page reads the mark once as it starts and takes it out of its address.
  std::string page(config::start_page);
  page += '#';
  page += idle ? config::idle_lock_mark : config::user_lock_mark;
  webkit_web_view_load_uri(s.view, page.c_str());
  start_standby_after(state, s.options.standby_after);
  return PageAtLock::started_afresh;
}

void renew_standby(const std::shared_ptr<WindowState>& state) {
  WindowState& s = *state;
  if (!s.standby) return;
  end_standby(s);
  start_standby_after(state, s.options.standby_after);
}

bool is_shown_page(const WindowState& state, WebKitUserContentManager* content) {
  return state.view && webkit_web_view_get_user_content_manager(state.view) == content;
}

WebKitWebView* lock_screen_drawn(const std::shared_ptr<WindowState>& state,
                                 WebKitUserContentManager* content) {
  WindowState& s = *state;
  if (s.standby && webkit_web_view_get_user_content_manager(s.standby) == content) {
    s.standby_ready = true;
    return s.standby;
  }
  if (is_shown_page(s, content)) unblank_shown_page(s);
  return nullptr;
}

WindowHost::WindowHost(WindowOptions options, CommandPort* port)
    : state_(std::make_shared<WindowState>()) {
  WindowState& s = *state_;
  s.port = port;
  s.options = options;

  leave_recent_files_alone();

  WebKitWebsiteDataManager* data = new_data_manager(options.web_data_dir);
  s.context = WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
  g_object_unref(data);
  // Before the first process of WebKit's starts.
  keep_web_processes_private(s.context);
  serve_page_files(s.context, options.extra_page_files);
  if (options.automation) allow_automation(s);

  // The page starts loading before the window is made: starting the process that draws it takes
  // longest, and goes on meanwhile.
  s.view = new_page_view(state_, std::string(config::start_page), options.automation);

  s.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(s.window), config::product_name.data());
  if (GdkPixbuf* icon = window_icon()) {
    gtk_window_set_icon(GTK_WINDOW(s.window), icon);
    // The messages the window shows carry it too.
    gtk_window_set_default_icon(icon);
    g_object_unref(icon);
  }
  gtk_window_set_default_size(GTK_WINDOW(s.window), config::window_width, config::window_height);
  GdkGeometry hints{};
  hints.min_width = config::window_min_width;
  hints.min_height = config::window_min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(s.window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  s.layers = page_layers_new();
  add_shown_layer(s.layers, GTK_WIDGET(s.view));
  s.announcer = announcer_new();
  gtk_overlay_add_overlay(GTK_OVERLAY(s.layers), s.announcer);
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(s.layers), s.announcer, TRUE);
  gtk_container_add(GTK_CONTAINER(s.window), s.layers);
  paint_page_background(s.window);
  g_signal_connect_data(s.window, "notify::is-active", G_CALLBACK(on_active_changed),
                        new std::weak_ptr<WindowState>(state_),
                        +[](gpointer d, GClosure*) { delete static_cast<std::weak_ptr<WindowState>*>(d); },
                        GConnectFlags(0));
  // The window owns the view; once it is destroyed, queued events and replies find nothing.
  g_signal_connect(s.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* st = static_cast<WindowState*>(data);
                     st->window = nullptr;
                     st->layers = nullptr;
                     st->announcer = nullptr;
                     st->view = nullptr;
                     st->standby = nullptr;
                     if (gtk_main_level() > 0) gtk_main_quit();
                   }),
                   &s);
  start_standby_after(state_, options.standby_after);
  keep_input_order(state_);
}

WindowHost::~WindowHost() {
  stop_keeping_input_order(*state_);
  if (state_->window) gtk_widget_destroy(state_->window);
  g_clear_object(&state_->context);
}

void WindowHost::emit(const std::string& name, const Json& payload) {
  send_page_event(state_, name, payload);
}

std::shared_ptr<EventSink> WindowHost::events() const {
  return page_event_sink(state_);
}

void WindowHost::connect(CommandPort& port, std::shared_ptr<SavePlaces> places) {
  state_->port = &port;
  state_->places = std::move(places);
}

void WindowHost::minimise() {
  if (!state_->window) return;
  g_object_set_data(G_OBJECT(state_->window), hidden_to_lock, GINT_TO_POINTER(1));
  gtk_window_iconify(GTK_WINDOW(state_->window));
}

GtkWindow* WindowHost::window() const { return GTK_WINDOW(state_->window); }
WebKitWebView* WindowHost::view() const { return state_->view; }
WebKitWebView* WindowHost::standby() const {
  return state_->standby_ready ? state_->standby : nullptr;
}
int WindowHost::exit_code() const { return state_->exit_code; }

int run_window(WindowHost& host) {
  gtk_widget_show_all(GTK_WIDGET(host.window()));
  gtk_main();
  return host.exit_code();
}

}  // namespace vault_shell
