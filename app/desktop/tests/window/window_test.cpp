// The real window in this process, under a display (the test runs under xvfb-run): the page
// bridge both ways, the policy, prototype freezing and what the page may not open.
#include "window_host.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <mutex>
#include <thread>
#include <utility>

#include "app_config.h"
#include "page_script.h"
#include "processes.h"

namespace vault_shell {
namespace {

using vault_core::json::dump;
using vault_core::json::parse;

using window_test::page_script;
using window_test::spin_until;

// A command port of our own: answers at once, from a worker thread later, with an error, or
// never (dropping the reply), and remembers what it was given. Its lock screen's questions
// answer as `exists` and `keychain` say now; `status` may be held back (hold_status) until
// released.
class FakePort : public CommandPort {
 public:
  void invoke(std::string name, Json payload, Reply reply) override {
    {
      std::lock_guard lock(mu_);
      last_payload_ = payload;
      if (name == "status" && holding_) {
        held_.push_back(std::move(reply));
        return;
      }
    }
    if (name == "status") {
      reply({true, status(), {}});
    } else if (name == "keychain_status") {
      reply({true, Json{{"enabled", keychain.load()}, {"kind", "keychain"}, {"account", ""},
                        {"window_keeps_key", false}}, {}});
    } else if (name == "echo") {
      reply({true, payload, {}});
    } else if (name == "later") {
      std::thread([reply, payload] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        reply({true, payload, {}});
      }).detach();
    } else if (name == "lock") {
      std::thread([reply] { reply({true, nullptr, {}}); }).detach();
    } else if (name == "create_vault") {
      reply({true, nullptr, {}});
    } else if (name == "drop") {
      std::thread([reply = std::move(reply)] {}).detach();
    } else {
      reply({false, nullptr, "couldn't save the file: " + name});
    }
  }
  Json last_payload() {
    std::lock_guard lock(mu_);
    return last_payload_;
  }
  // Holds back every `status` asked from now on.
  void hold_status() {
    std::lock_guard lock(mu_);
    holding_ = true;
  }
  // Answers the held `status` requests and holds none from now on.
  void release_status() {
    std::vector<Reply> held;
    {
      std::lock_guard lock(mu_);
      holding_ = false;
      held.swap(held_);
    }
    for (auto& reply : held) reply({true, status(), {}});
  }

  std::atomic<bool> exists{false};
  std::atomic<bool> keychain{false};

 private:
  Json status() const { return Json{{"exists", exists.load()}, {"unlocked", false}}; }

  std::mutex mu_;
  Json last_payload_;
  bool holding_ = false;
  std::vector<Reply> held_;
};

// The page views among the window's layers.
std::vector<WebKitWebView*> page_views(WindowHost& host) {
  std::vector<WebKitWebView*> views;
  GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_bin_get_child(GTK_BIN(host.window()))));
  for (GList* c = children; c; c = c->next)
    if (WEBKIT_IS_WEB_VIEW(c->data)) views.push_back(WEBKIT_WEB_VIEW(c->data));
  g_list_free(children);
  return views;
}

// The page views of the window that a screen reader reaches from the window's accessible,
// child by child.
std::vector<WebKitWebView*> views_in_accessibility_tree(WindowHost& host) {
  std::set<AtkObject*> reached;
  std::function<void(AtkObject*, int)> walk = [&](AtkObject* object, int depth) {
    reached.insert(object);
    if (depth > 10) return;
    for (int i = 0, n = atk_object_get_n_accessible_children(object); i < n; ++i) {
      AtkObject* child = atk_object_ref_accessible_child(object, i);
      if (!child) continue;
      walk(child, depth + 1);
      g_object_unref(child);  // the widget holds its accessible
    }
  };
  walk(gtk_widget_get_accessible(GTK_WIDGET(host.window())), 0);
  std::vector<WebKitWebView*> found;
  for (WebKitWebView* view : page_views(host))
    if (reached.contains(gtk_widget_get_accessible(GTK_WIDGET(view)))) found.push_back(view);
  return found;
}

// Saves what the display shows, for a person to look at.
void save_screen(const std::string& name) {
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                               gdk_window_get_height(root));
  ASSERT_NE(shot, nullptr);
  std::filesystem::create_directories(SHOTS_DIR);
  EXPECT_TRUE(gdk_pixbuf_save(shot, (std::string(SHOTS_DIR) + "/" + name).c_str(), "png",
                              nullptr, nullptr));
  g_object_unref(shot);
}

class Window : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display: run under xvfb-run";
    port_ = new FakePort;
    // No page waits on standby in this window: its locks start the page afresh (the page on
    // standby is tested in a window of its own).
    WindowOptions options;
    options.standby_after = std::chrono::hours(1);
    host_ = new WindowHost(options, port_);
    gtk_widget_show_all(GTK_WIDGET(host_->window()));
    ASSERT_TRUE(spin_until([] { return !webkit_web_view_is_loading(host_->view()); }));
  }
  static void TearDownTestSuite() {
    delete host_;
    delete port_;
    spin_until([] { return false; }, 0.2);
  }

  static std::string run_js(const std::string& body) { return page_script(host_->view(), body); }

  static Json run_js_json(const std::string& body) {
    std::string text = run_js(body);
    auto value = parse(text);
    EXPECT_TRUE(value) << text;
    return value ? *value : Json();
  }

  static inline FakePort* port_ = nullptr;
  static inline WindowHost* host_ = nullptr;
};

TEST_F(Window, OpensTitledAtItsSize) {
  EXPECT_STREQ(gtk_window_get_title(host_->window()), "Corvelle");
  int width = 0, height = 0;
  gtk_window_get_size(host_->window(), &width, &height);
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 820);
  EXPECT_EQ(std::string(webkit_web_view_get_uri(host_->view())), config::start_page);
}

// Commands from the page: answers, error texts unchanged, answers from another thread, and a
// reply dropped unanswered still settles the page's promise.
TEST_F(Window, PageCommandsGetTheirAnswers) {
  const std::string call =
      "const call = (m) => window.webkit.messageHandlers.corvelle.postMessage(m)"
      "  .then((v) => ({ok: v}), (e) => ({error: e instanceof Error && e.message}));";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{cmd: 'status', payload: {}}", R"({"ok":{"exists":false,"unlocked":false}})"},
      {"{cmd: 'echo', payload: {dataB64: 'QQ==', rowIds: [1, 2], asOf: null, t: 'é\"\\n'}}",
       R"({"ok":{"asOf":null,"dataB64":"QQ==","rowIds":[1,2],"t":"é\"\n"}})"},
      {"{cmd: 'echo'}", R"({"ok":{}})"},
      {"{cmd: 'later', payload: {n: 1}}", R"({"ok":{"n":1}})"},
      {"{cmd: 'nope', payload: {}}", R"({"error":"couldn't save the file: nope"})"},
      {"{cmd: 'drop', payload: {}}", R"({"error":"the command ended without an answer"})"},
      {"{payload: {}}", R"({"error":"the page's message names no command"})"},
      {"'status'", R"({"error":"the page's message names no command"})"},
  };
  for (const auto& [message, expected] : cases) {
    SCOPED_TRACE(message);
    EXPECT_EQ(dump(run_js_json(call + "return await call(" + message + ");")),
              dump(*parse(expected)));
  }
}

// Events reach the page from any thread, the payload as data, never as script.
TEST_F(Window, EventsFromAWorkerThreadArrive) {
  const std::vector<std::pair<std::string, Json>> events = {
      {"vault-stopped", nullptr},
      {"vault-stopped", "a part of Corvelle stopped'); throw 1; //</script>\u2028"},
  };
  for (const auto& [name, payload] : events) {
    SCOPED_TRACE(name);
    run_js(
        "window.nextEvent = new Promise((resolve) => window.addEventListener("
        "'corvelle-event', (e) => resolve(e.detail), {once: true})); return true;");
    std::thread([&, events = host_->events()] { events->emit(name, payload); }).join();
    Json got = run_js_json("return await window.nextEvent;");
    EXPECT_EQ(got, (Json{{"name", name}, {"payload", payload}}));
  }
}

// Where no page waits on standby yet, a lock ends the page's web process and loads the page
// afresh, with the idle-lock mark after an idle lock ("vault-locked", from the idle watch's
// thread) and the user's lock mark after the page's own lock command; neither ending counts as
// the web process stopping. The view is transparent (the window's blank background shows) until
// the new page says its lock screen is drawn.
TEST_F(Window, LockStartsThePageAfreshInANewWebProcess) {
  // Each load the view commits, and whether the view was seen then.
  struct Commits {
    std::vector<std::string> uris;
    std::vector<bool> seen;
  } committed;
  const gulong id = g_signal_connect(
      host_->view(), "load-changed",
      G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        if (event != WEBKIT_LOAD_COMMITTED) return;
        auto* c = static_cast<Commits*>(data);
        c->uris.push_back(webkit_web_view_get_uri(view));
        c->seen.push_back(gtk_widget_get_opacity(GTK_WIDGET(view)) > 0.0);
      }),
      &committed);
  auto page_marked = [] { return run_js("window.sameDocument = true; return true;") == "true"; };
  auto fresh_page_loaded = [&](std::size_t loads) {
    return spin_until([&] { return committed.uris.size() == loads && !webkit_web_view_is_loading(host_->view()); }) &&
           run_js("return window.sameDocument === undefined;") == "true";
  };
  // Seen once its lock screen is drawn.
  auto seen_once_drawn = [] {
    return spin_until([] { return gtk_widget_get_opacity(GTK_WIDGET(host_->view())) == 1.0; }) &&
           run_js("return !!document.querySelector('main.lock');") == "true";
  };

  ASSERT_TRUE(page_marked());
  std::thread([events = host_->events()] { events->emit("vault-locked", nullptr); }).join();
  ASSERT_TRUE(fresh_page_loaded(1));
  EXPECT_EQ(committed.uris[0], std::string(config::start_page) + "#" + std::string(config::idle_lock_mark));
  EXPECT_TRUE(seen_once_drawn());

  ASSERT_TRUE(page_marked());
  run_js("setTimeout(() => window.webkit.messageHandlers.corvelle.postMessage({cmd: 'lock', payload: {}}), 100);"
         "return true;");
  ASSERT_TRUE(fresh_page_loaded(2));
  EXPECT_EQ(committed.uris[1], std::string(config::start_page) + "#" + std::string(config::user_lock_mark));
  EXPECT_TRUE(seen_once_drawn());
  EXPECT_EQ(committed.seen, (std::vector<bool>{false, false})) << "a page started afresh was seen before it drew";

  g_signal_handler_disconnect(host_->view(), id);
  EXPECT_EQ(host_->exit_code(), 0);
}

// A page waits on the lock screen out of sight, in a web process of its own, ready once it says
// its lock screen is drawn, and is answered only what the lock screen asks. It lies beneath the
// page at its size, unseen, out of reach of input and focus and out of the accessibility tree. A
// lock shows it in place of the page, whose view and web process end, and tells it so (whether
// the lock was an idle one); it is seen once it says it has drawn that. A new page waits again a
// while later, and is renewed once what the lock screen shows changes. None of it counts as the
// web process stopping.
TEST_F(Window, LockShowsThePageWaitingOnStandby) {
  FakePort port;
  WindowOptions options;
  options.standby_after = std::chrono::milliseconds(100);
  WindowHost host(options, &port);
  gtk_widget_show_all(GTK_WIDGET(host.window()));
  // The view among the window's layers that is not shown, once it has said it is ready.
  auto standby = [&]() -> WebKitWebView* {
    WebKitWebView* found = nullptr;
    for (WebKitWebView* view : page_views(host))
      if (view != host.view()) found = view;
    return found && found == host.standby() ? found : nullptr;
  };
  const std::string call =
      "const call = (m) => window.webkit.messageHandlers.corvelle.postMessage(m)"
      "  .then((v) => ({ok: v}), (e) => ({error: e instanceof Error && e.message}));";

  for (const bool idle : {true, false}) {
    SCOPED_TRACE(idle ? "idle lock" : "the page's lock");
    ASSERT_TRUE(spin_until([&] { return standby() != nullptr; })) << "no page on standby";
    WebKitWebView* waiting = standby();
    WebKitWebView* shown = host.view();
    // Drawn beneath the shown page at its size, but unseen, out of reach of input and focus, and
    // none of a screen reader's.
    EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(waiting)));
    EXPECT_EQ(gtk_widget_get_opacity(GTK_WIDGET(waiting)), 0.0);
    EXPECT_FALSE(gtk_widget_is_sensitive(GTK_WIDGET(waiting)));
    EXPECT_FALSE(gtk_widget_get_can_focus(GTK_WIDGET(waiting)));
    EXPECT_EQ(views_in_accessibility_tree(host), std::vector<WebKitWebView*>{shown});
    GtkAllocation below{}, above{};
    gtk_widget_get_allocation(GTK_WIDGET(waiting), &below);
    gtk_widget_get_allocation(GTK_WIDGET(shown), &above);
    EXPECT_EQ(std::pair(below.width, below.height), std::pair(above.width, above.height));
    EXPECT_EQ(std::string(webkit_web_view_get_uri(waiting)),
              std::string(config::start_page) + "#" + std::string(config::standby_mark));
    EXPECT_EQ(dump(*parse(page_script(waiting, call + "return [await call({cmd: 'status', payload: {}}),"
                                                          " await call({cmd: 'echo', payload: {a: 1}})];"))),
              R"([{"ok":{"exists":false,"unlocked":false}},{"error":"the page is not shown"}])");
    // Its lock screen is drawn, with nothing focused in it.
    EXPECT_EQ(page_script(waiting, "return !!document.querySelector('main.lock') &&"
                                   " document.activeElement === document.body;"),
              "true");
    EXPECT_EQ(page_script(waiting, "window.told = new Promise((resolve) => window.addEventListener("
                                   "'corvelle-event', (e) => resolve(e.detail), {once: true}));"
                                   "return true;"),
              "true");
    gpointer gone = shown;
    g_object_add_weak_pointer(G_OBJECT(shown), &gone);

    if (idle) {
      std::thread([events = host.events()] { events->emit("vault-locked", nullptr); }).join();
    } else {
      page_script(shown, "setTimeout(() => window.webkit.messageHandlers.corvelle.postMessage("
                         "{cmd: 'lock', payload: {}}), 50); return true;");
    }
    ASSERT_TRUE(spin_until([&] { return host.view() == waiting && gone == nullptr; }))
        << "the page on standby was not shown in place of the page";
    if (gone) g_object_remove_weak_pointer(G_OBJECT(shown), &gone);
    EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(waiting)));
    // Seen once it says its lock screen is drawn as shown: the idle notice after an idle lock,
    // the field's focus.
    EXPECT_TRUE(spin_until([&] { return gtk_widget_get_opacity(GTK_WIDGET(waiting)) == 1.0; }));
    EXPECT_EQ(page_script(waiting, "return [!!document.querySelector('main.lock .notice[role=status]'),"
                                   " document.activeElement?.id];"),
              idle ? R"([true,"lock-passphrase"])" : R"([false,"lock-passphrase"])");
    EXPECT_TRUE(gtk_widget_is_sensitive(GTK_WIDGET(waiting)));
    EXPECT_TRUE(gtk_widget_is_focus(GTK_WIDGET(waiting)));
    EXPECT_EQ(views_in_accessibility_tree(host), std::vector<WebKitWebView*>{waiting});
    EXPECT_EQ(dump(*parse(page_script(waiting, "return await window.told;"))),
              dump(Json{{"name", config::page_shown_event}, {"payload", {{"away", false}, {"idle", idle}}}}));
    EXPECT_EQ(dump(*parse(page_script(waiting, call + "return await call({cmd: 'echo', payload: {a: 1}});"))),
              R"({"ok":{"a":1}})");
  }
  // Once the records are made, the lock screen asks for the passphrase instead: the page on
  // standby, which shows the screen that made them, is renewed.
  ASSERT_TRUE(spin_until([&] { return standby() != nullptr; })) << "no new page on standby";
  gpointer renewed = standby();
  g_object_add_weak_pointer(G_OBJECT(renewed), &renewed);
  page_script(host.view(), "await window.webkit.messageHandlers.corvelle.postMessage("
                           "{cmd: 'create_vault', payload: {}}); return true;");
  EXPECT_TRUE(spin_until([&] { return renewed == nullptr; })) << "the page on standby was kept";
  if (renewed) g_object_remove_weak_pointer(G_OBJECT(renewed), &renewed);
  EXPECT_TRUE(spin_until([&] { return standby() != nullptr; })) << "no new page on standby";
  EXPECT_EQ(host.exit_code(), 0);
}

// A lock that comes while the page on standby has not drawn its lock screen yet never shows it,
// then or later: it ends there, the page starts afresh in its own view, and a new page waits
// only once that one has loaded.
TEST_F(Window, ALockBeforeThePageOnStandbyIsReadyStartsThePageAfresh) {
  FakePort port;
  WindowOptions options;
  options.standby_after = std::chrono::milliseconds(100);
  WindowHost host(options, &port);
  gtk_widget_show_all(GTK_WIDGET(host.window()));
  WebKitWebView* page = host.view();
  ASSERT_TRUE(spin_until([&] { return !webkit_web_view_is_loading(page); }));
  port.hold_status();
  // Started, but asking for the records' state it draws its lock screen from.
  WebKitWebView* starting = nullptr;
  ASSERT_TRUE(spin_until([&] {
    for (WebKitWebView* view : page_views(host))
      if (view != page) starting = view;
    return starting != nullptr;
  })) << "no page on standby was started";
  spin_until([] { return false; }, 1.0);
  ASSERT_EQ(host.standby(), nullptr) << "the page on standby said it was ready without its lock screen";
  gpointer gone = starting;
  g_object_add_weak_pointer(G_OBJECT(starting), &gone);
  std::vector<std::string> committed;
  const gulong id = g_signal_connect(
      page, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_COMMITTED)
          static_cast<std::vector<std::string>*>(data)->push_back(webkit_web_view_get_uri(view));
      }),
      &committed);

  std::thread([events = host.events()] { events->emit("vault-locked", nullptr); }).join();
  EXPECT_TRUE(spin_until([&] { return gone == nullptr; })) << "the page on standby was kept";
  if (gone) g_object_remove_weak_pointer(G_OBJECT(starting), &gone);
  // Unseen while its lock screen cannot be drawn, seen once it is.
  spin_until([] { return false; }, 0.5);
  EXPECT_EQ(gtk_widget_get_opacity(GTK_WIDGET(page)), 0.0);
  port.release_status();
  EXPECT_TRUE(spin_until([&] { return gtk_widget_get_opacity(GTK_WIDGET(page)) == 1.0; }));
  ASSERT_TRUE(spin_until([&] { return committed.size() == 1 && !webkit_web_view_is_loading(page); }))
      << "the page was not started afresh";
  EXPECT_EQ(committed[0], std::string(config::start_page) + "#" + std::string(config::idle_lock_mark));
  EXPECT_EQ(host.view(), page);
  EXPECT_TRUE(spin_until([&] { return page_script(page, "return !!document.querySelector('main.lock');") == "true"; }));
  // A new page waits again, and is ready in its turn; the page shown stays the one started afresh.
  EXPECT_TRUE(spin_until([&] { return host.standby() != nullptr; })) << "no new page on standby";
  EXPECT_EQ(host.view(), page);
  EXPECT_EQ(views_in_accessibility_tree(host), std::vector<WebKitWebView*>{page});
  g_signal_handler_disconnect(page, id);
  EXPECT_EQ(host.exit_code(), 0);
}

// The page shown from standby goes on as the window's first page does: the look settings and the
// device unlock as they are when it is shown, not as they were when it was started, and the
// focus in its passphrase field.
TEST_F(Window, ThePageShownFromStandbyHasTheLookAndTheDeviceUnlockAsTheyAreNow) {
  FakePort port;
  port.exists = true;
  WindowOptions options;
  options.standby_after = std::chrono::milliseconds(100);
  WindowHost host(options, &port);
  gtk_widget_show_all(GTK_WIDGET(host.window()));
  WebKitWebView* page = host.view();
  ASSERT_TRUE(spin_until([&] { return host.standby() != nullptr; })) << "no page on standby";
  WebKitWebView* waiting = host.standby();
  const std::string questions = "return document.querySelectorAll('main.lock .sealed').length;";
  // A question answered stays on the screen it was answered on, marked answered, until that
  // screen goes: the questions still asked are counted.
  const std::string look = "return [document.documentElement.dataset.size, document.querySelectorAll("
                           "'main.lock .sealed:not([data-answered])').length];";
  ASSERT_EQ(page_script(page, questions), "2");
  ASSERT_EQ(page_script(waiting, questions), "2");

  // Both questions answered on the page shown: larger text, the usual names. The page waiting
  // follows as the look is stored.
  page_script(page, "const press = (label) => [...document.querySelectorAll('main.lock button')]"
                    "  .find((b) => b.textContent === label).click();"
                    "press('Larger text'); await new Promise((r) => setTimeout(r, 50));"
                    "press('Keep the usual names'); return true;");
  EXPECT_TRUE(spin_until([&] { return page_script(page, look) == R"(["large",0])"; }));
  EXPECT_TRUE(spin_until([&] { return page_script(waiting, look) == R"(["large",0])"; }, 5))
      << "the page on standby did not follow the look: " << page_script(waiting, look);
  // Turned on meanwhile where this page did not see it.
  port.keychain = true;

  std::thread([events = host.events()] { events->emit("vault-locked", nullptr); }).join();
  ASSERT_TRUE(spin_until([&] { return host.view() == waiting; })) << "the page on standby was not shown";
  EXPECT_EQ(page_script(waiting, look), R"(["large",0])");
  EXPECT_TRUE(spin_until([&] {
    return page_script(waiting, "return [...document.querySelectorAll('main.lock button')]"
                                "  .some((b) => b.textContent.startsWith('Unlock with'));") == "true";
  })) << "no device unlock on the page shown";
  EXPECT_EQ(page_script(waiting, "return [document.activeElement.id, document.getElementById('root')"
                                 "  .getAttribute('aria-hidden'), document.querySelector('.notice')?.textContent];"),
            R"(["lock-passphrase",null,"Locked after 5 minutes without activity."])");
  spin_until([] { return false; }, 0.3);
  save_screen("window-lock-shown-from-standby.png");
  EXPECT_EQ(host.exit_code(), 0);
}

// A fetch anywhere is refused by the policy, raising exactly one violation event.
TEST_F(Window, PolicyRefusesConnections) {
  Json got = run_js_json(R"(
    let violations = [];
    const seen = (e) => violations.push(e.violatedDirective);
    document.addEventListener('securitypolicyviolation', seen);
    let rejected = false;
    try { await fetch('https://check.invalid/'); } catch (e) { rejected = true; }
    await new Promise((r) => setTimeout(r, 300));
    document.removeEventListener('securitypolicyviolation', seen);
    return {rejected, violations};
  )");
  EXPECT_EQ(got, (Json{{"rejected", true}, {"violations", {"connect-src"}}}));
}

TEST_F(Window, ObjectPrototypeIsFrozen) {
  Json got = run_js_json(R"(
    let threw = false;
    try { 'use strict'; Object.defineProperty(Object.prototype, 'polluted', {value: 1}); }
    catch (e) { threw = true; }
    Object.prototype.alsoPolluted = 2;
    return {frozen: Object.isFrozen(Object.prototype), threw,
            seen: ({}).polluted !== undefined || ({}).alsoPolluted !== undefined};
  )");
  EXPECT_EQ(got, (Json{{"frozen", true}, {"threw", true}, {"seen", false}}));
}

// The page cannot leave its own address nor open another window.
TEST_F(Window, NavigationAwayAndNewWindowsAreRefused) {
  Json got = run_js_json(R"(
    const opened = window.open('https://example.org/');
    window.location.href = 'https://example.org/';
    await new Promise((r) => setTimeout(r, 500));
    return {opened: opened === null, at: window.location.href};
  )");
  EXPECT_EQ(got, (Json{{"opened", true}, {"at", "corvelle://app/index.html"}}));
  EXPECT_EQ(std::string(webkit_web_view_get_uri(host_->view())), config::start_page);
}


// What the web view stores stays where the host is told, and nowhere else among the user's
// folders: the page's local storage (its look settings) outlives the window in the given
// folder, and without one it lives in memory alone. (The fresh home and XDG folders of
// run-with-display are what this looks at.)
TEST(WindowStorage, StaysInItsOwnFolderOrInMemory) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display: run under xvfb-run";
  namespace fs = std::filesystem;
  const fs::path home = g_get_home_dir();
  const std::vector<fs::path> watched = {g_get_user_data_dir(), g_get_user_cache_dir(),
                                         g_get_user_config_dir()};
  // Font and shader caches are the system's own, filled by any program that draws.
  const std::set<std::string> system_caches = {"fontconfig", "mesa_shader_cache",
                                               "mesa_shader_cache_db"};
  auto entries = [&] {
    std::set<fs::path> found;
    for (const auto& dir : watched) {
      std::error_code ec;
      for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (!system_caches.contains(it->path().filename().string())) found.insert(it->path());
    }
    return found;
  };
  const auto before = entries();

  // One window after another on the same store, as two runs of the program are.
  auto with_window = [](const fs::path& store, const std::string& script) {
    WindowOptions options;
    options.web_data_dir = store;
    WindowHost host(options);
    gtk_widget_show_all(GTK_WIDGET(host.window()));
    EXPECT_TRUE(spin_until([&] { return !webkit_web_view_is_loading(host.view()); }));
    std::string answer = page_script(host.view(), script);
    return answer;
  };
  const std::string save = "localStorage.setItem('vault-look', '{\"theme\":\"dark\"}'); return true;";
  const std::string read = "return localStorage.getItem('vault-look');";

  const fs::path store = home / "records-home" / "web-view";
  EXPECT_EQ(with_window(store, save), "true");
  EXPECT_EQ(with_window(store, read), R"("{\"theme\":\"dark\"}")");
  EXPECT_TRUE(fs::exists(store));

  EXPECT_EQ(with_window({}, save), "true");
  EXPECT_EQ(with_window({}, read), "null");

  spin_until([] { return false; }, 0.5);
  std::vector<fs::path> added;
  for (const auto& p : entries())
    if (!before.contains(p)) added.push_back(p);
  EXPECT_EQ(added, std::vector<fs::path>{}) << "written beside the records";
}

// The window carries the program's mark as its icon, drawn from the SVG built into it.
TEST_F(Window, CarriesTheProgramsIcon) {
  GdkPixbuf* icon = gtk_window_get_icon(host_->window());
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(icon), 256);
  EXPECT_EQ(gdk_pixbuf_get_height(icon), 256);
  // The mark's ground at its centre-left, and nothing at the rounded corner.
  const guchar* px = gdk_pixbuf_get_pixels(icon);
  const int stride = gdk_pixbuf_get_rowstride(icon), n = gdk_pixbuf_get_n_channels(icon);
  ASSERT_EQ(n, 4);
  const guchar* ground = px + 128 * stride + 40 * n;
  EXPECT_EQ((std::vector<int>{ground[0], ground[1], ground[2], ground[3]}),
            (std::vector<int>{0xfa, 0xf6, 0xee, 0xff}));
  EXPECT_EQ(px[3], 0);
}

// The process that draws the page stops: the window says so in a message, and the program
// ends (exit code 1) once it is closed.
TEST(WindowStops, TheWebProcessEndingShowsAMessageThenEnds) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display: run under xvfb-run";
  FakePort port;
  WindowHost host({}, &port);
  gtk_widget_show_all(GTK_WIDGET(host.window()));
  ASSERT_TRUE(spin_until([&] { return !webkit_web_view_is_loading(host.view()); }));
  // This window's own web process: the one started last.
  pid_t web = 0;
  for (const auto& p : test_processes::descendants(getpid()))
    if (p.name.starts_with("WebKitWebProces") && p.pid > web) web = p.pid;
  ASSERT_GT(web, 0);
  ASSERT_EQ(kill(web, SIGKILL), 0);

  GtkWidget* dialog = nullptr;
  ASSERT_TRUE(spin_until([&] {
    GList* all = gtk_window_list_toplevels();
    for (GList* w = all; w; w = w->next)
      if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
        dialog = GTK_WIDGET(w->data);
    g_list_free(all);
    return dialog != nullptr;
  }));
  gchar* text = nullptr;
  g_object_get(dialog, "text", &text, nullptr);
  EXPECT_STREQ(text, "Part of Corvelle stopped. Your records are safe; start Corvelle again.");
  g_free(text);
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), host.window());
  spin_until([] { return false; }, 0.5);
  save_screen("window-web-process-stopped.png");

  EXPECT_EQ(host.exit_code(), 1);
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
  spin_until([] { return false; }, 0.2);
  GList* all = gtk_window_list_toplevels();
  for (GList* w = all; w; w = w->next) EXPECT_FALSE(GTK_IS_MESSAGE_DIALOG(w->data));
  g_list_free(all);
}

}  // namespace
}  // namespace vault_shell
