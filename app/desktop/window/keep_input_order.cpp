#include "keep_input_order.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>

#include "input_order.h"

namespace vault_shell {

using HeldOrder = InputOrder<GdkEvent*>;

// A key the page never takes holds a click back this long at most after the page last took one.
// A key in the heaviest screens takes the page about a tenth of a second on a busy machine, but a
// machine loaded past its cores stalls the page for longer now and then: with 300 ms the hold
// gave up during such a stall and the last letters went to the field clicked. A key that is
// truly never taken is rare, so a longer bound costs little.
constexpr std::chrono::milliseconds hold_at_most{1000};

// Set on a view once its page says it counts the keys it takes; cleared as it loads again.
constexpr const char* counts_keys = "corvelle-counts-keys";

struct InputKeeper {
  explicit InputKeeper(HeldOrder::Deliver deliver)
      : order(hold_at_most, [](GdkEvent* const& e) { return gdk_event_copy(e); }, std::move(deliver)) {}
  HeldOrder order;
  // The view the count is for: another view shown (at a lock) starts it afresh.
  WebKitWebView* view = nullptr;
  // A key from the desktop is being passed on: only those are counted as they reach the view
  // (WebKit hands a key the page did not use back to GTK, which passes the view again).
  bool passing_key = false;
  guint timer = 0;
  // The last keys counted: an input method that keeps a key and hands it back later puts the
  // same event in again (its time and key unchanged), which the page takes once.
  struct Counted {
    GdkEventType type;
    guint32 time;
    guint16 keycode;
    bool operator==(const Counted&) const = default;
  };
  std::array<Counted, 16> counted{};
  std::size_t next_counted = 0;
  bool counted_before(const GdkEventKey& key) {
    const Counted c{key.type, key.time, key.hardware_keycode};
    if (std::find(counted.begin(), counted.end(), c) != counted.end()) return true;
    counted[next_counted++ % counted.size()] = c;
    return false;
  }
};

namespace {

HeldOrder::Clock::time_point order_now() { return HeldOrder::Clock::now(); }

// Which of the window's input events `event` is; none for anything else, and for events of the
// desktop's dialogs and of the page's own pop-ups (their windows are toplevels of their own).
std::optional<HeldOrder::Kind> input_kind(const WindowState& s, const GdkEvent* event) {
  std::optional<HeldOrder::Kind> kind;
  switch (event->type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
      kind = HeldOrder::Kind::key;
      break;
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_SCROLL:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
      kind = HeldOrder::Kind::pointer;
      break;
    case GDK_MOTION_NOTIFY:
    case GDK_TOUCH_UPDATE:
      kind = HeldOrder::Kind::motion;
      break;
    default:
      return std::nullopt;
  }
  if (!s.window || !event->any.window) return std::nullopt;
  GdkWindow* top = gtk_widget_get_window(s.window);
  if (!top || gdk_window_get_toplevel(event->any.window) != top) return std::nullopt;
  return kind;
}

bool page_counts_keys(WebKitWebView* view) {
  return view && g_object_get_data(G_OBJECT(view), counts_keys) != nullptr;
}

// The count is the shown page's: another page shown starts it afresh.
void follow_shown_page(WindowState& s) {
  InputKeeper& k = *s.input;
  if (k.view == s.view) return;
  k.view = s.view;
  k.order.restart(page_counts_keys(s.view), order_now());
}

void arm_hold_end(const std::shared_ptr<WindowState>& state);

gboolean on_hold_ends(gpointer data) {
  auto st = static_cast<std::weak_ptr<WindowState>*>(data)->lock();
  if (!st || !st->input) return G_SOURCE_REMOVE;
  st->input->timer = 0;
  st->input->order.expire(order_now());
  arm_hold_end(st);
  return G_SOURCE_REMOVE;
}

// While something is held, a timer ends the hold at its deadline at the latest.
void arm_hold_end(const std::shared_ptr<WindowState>& state) {
  InputKeeper& k = *state->input;
  const auto deadline = k.order.deadline();
  if (!deadline || k.timer) return;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - order_now());
  k.timer = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(std::max<long>(left.count(), 0) + 1),
                               on_hold_ends, new std::weak_ptr<WindowState>(state),
                               +[](gpointer d) { delete static_cast<std::weak_ptr<WindowState>*>(d); });
}

void on_desktop_event(GdkEvent* event, gpointer data) {
  auto st = static_cast<std::weak_ptr<WindowState>*>(data)->lock();
  const std::optional<HeldOrder::Kind> kind = st && st->input ? input_kind(*st, event) : std::nullopt;
  if (!kind) {
    gtk_main_do_event(event);
    return;
  }
  follow_shown_page(*st);
  st->input->order.arrive(*kind, event, order_now());
  arm_hold_end(st);
}

gboolean on_view_key(GtkWidget* view, GdkEventKey* key, gpointer data) {
  auto st = static_cast<std::weak_ptr<WindowState>*>(data)->lock();
  if (!st || !st->input || !st->input->passing_key || WEBKIT_WEB_VIEW(view) != st->view) return FALSE;
  if (st->input->counted_before(*key)) return FALSE;
  follow_shown_page(*st);
  st->input->order.key_passed(order_now());
  return FALSE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_STARTED) return;
  g_object_set_data(G_OBJECT(view), counts_keys, nullptr);
  auto st = static_cast<std::weak_ptr<WindowState>*>(data)->lock();
  if (!st || !st->input || view != st->view) return;
  st->input->view = view;
  st->input->order.restart(false, order_now());
}

void forget_weak_window(gpointer data, GClosure*) { delete static_cast<std::weak_ptr<WindowState>*>(data); }

}  // namespace

void keep_input_order(const std::shared_ptr<WindowState>& state) {
  std::weak_ptr<WindowState> weak = state;
  state->input = std::make_shared<InputKeeper>([weak](HeldOrder::Kind kind, GdkEvent* const& event, bool kept) {
    auto st = weak.lock();
    InputKeeper* k = st ? st->input.get() : nullptr;
    const bool before = k ? k->passing_key : false;
    if (k) k->passing_key = kind == HeldOrder::Kind::key;
    gtk_main_do_event(event);
    if (k) k->passing_key = before;
    if (kept) gdk_event_free(event);
  });
  gdk_event_handler_set(on_desktop_event, new std::weak_ptr<WindowState>(state),
                        +[](gpointer d) { delete static_cast<std::weak_ptr<WindowState>*>(d); });
}

void stop_keeping_input_order(WindowState& state) {
  if (!state.input) return;
  gdk_event_handler_set(+[](GdkEvent* e, gpointer) { gtk_main_do_event(e); }, nullptr, nullptr);
  if (state.input->timer) g_source_remove(state.input->timer);
  state.input->order.forget([](GdkEvent* const& e) { gdk_event_free(e); });
  state.input.reset();
}

void count_keys_of(WebKitWebView* view, const std::shared_ptr<WindowState>& state) {
  for (const char* signal : {"key-press-event", "key-release-event"})
    g_signal_connect_data(view, signal, G_CALLBACK(on_view_key), new std::weak_ptr<WindowState>(state),
                          forget_weak_window, GConnectFlags{});
  g_signal_connect_data(view, "load-changed", G_CALLBACK(on_load_changed), new std::weak_ptr<WindowState>(state),
                        forget_weak_window, GConnectFlags{});
}

void page_took_keys(const std::shared_ptr<WindowState>& state, WebKitUserContentManager* content, int n) {
  WindowState& s = *state;
  WebKitWebView* view = nullptr;
  for (WebKitWebView* v : {s.view, s.standby})
    if (v && webkit_web_view_get_user_content_manager(v) == content) view = v;
  if (!view) return;
  g_object_set_data(G_OBJECT(view), counts_keys, GINT_TO_POINTER(1));
  if (view != s.view || !s.input) return;
  follow_shown_page(s);
  s.input->order.page_counts();
  s.input->order.taken(n, order_now());
  arm_hold_end(state);
}

}  // namespace vault_shell
