// The desktop's order of input, kept between the keys and the pointer on their way to the page.
//
// The web view hands the page a key only once the page has taken the key before, while pointer
// events travel to it apart from the keys: when the page is slower to take keys than they come,
// a click overtakes keys still waiting, and the last letters typed land in the field clicked, or
// are cut from what a clicked button saves. So the window counts the keys it passes to the page
// and the page says each one it has taken; a pointer press (or release, or a turn of the wheel)
// that comes while some are not taken is held, with everything after it, in order, and passed
// on as the count drains.
//
// A key the page never sees (one an input method keeps, a key WebKit keeps for itself) would
// leave the count up for ever: the hold ends once the page has taken nothing for `bound`, and the
// count starts afresh. Such a key costs one short delay, never a lost click. A click with no
// key waiting, or once the page has taken nothing for `bound`, is passed on at once.
//
// Free of GTK, for its tests: `Event` stands for the desktop's event; `keep` makes the copy that
// is held, and `deliver` passes an event on, told whether it is such a copy (to be let go after).
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

namespace vault_shell {

template <class Event>
class InputOrder {
 public:
  using Clock = std::chrono::steady_clock;

  enum class Kind {
    key,      // a key press or release
    pointer,  // a button pressed or let go, a turn of the wheel: held while keys wait
    motion,   // the pointer moved: held only behind a held event, never on its own
  };

  // Passes an event on to the page, now: the one that arrived, or the copy held (`kept`). A key
  // passed on this way that reaches the page's view is counted by the caller (key_passed) before
  // `deliver` returns.
  using Deliver = std::function<void(Kind, const Event&, bool kept)>;
  using Keep = std::function<Event(const Event&)>;

  InputOrder(std::chrono::milliseconds bound, Keep keep, Deliver deliver)
      : bound_(bound), keep_(std::move(keep)), deliver_(std::move(deliver)) {}

  // Another page is shown, or the shown one started loading again: the count starts afresh, and
  // is kept only once that page says it counts keys (`counting`). What was held is passed on.
  void restart(bool counting, Clock::time_point now) {
    waiting_ = 0;
    counting_ = counting;
    progress_ = now;
    release_all();
  }

  // The shown page says it takes part (it acknowledges the keys it takes).
  void page_counts() { counting_ = true; }
  bool counting() const { return counting_; }

  // An input event of the window's from the desktop: passed on now, or held behind the keys the
  // page has not taken yet.
  void arrive(Kind kind, const Event& event, Clock::time_point now) {
    if (held_.empty()) {
      if (kind != Kind::pointer || !counting_ || waiting_ == 0) {
        deliver_(kind, event, false);
        return;
      }
      // Keys the page has taken nothing of for a while are given up.
      if (now >= progress_ + bound_) {
        waiting_ = 0;
        deliver_(kind, event, false);
        return;
      }
    }
    held_.emplace_back(kind, keep_(event));
  }

  // A key was handed to the page's view.
  void key_passed(Clock::time_point now) {
    if (!counting_) return;
    if (waiting_ == 0) progress_ = now;
    ++waiting_;
  }

  // The page took `n` keys. (More than were counted may come: keys passed before the page said
  // it counts, or before the count started afresh.)
  void taken(int n, Clock::time_point now) {
    if (n <= 0) return;
    waiting_ = waiting_ > static_cast<std::size_t>(n) ? waiting_ - static_cast<std::size_t>(n) : 0;
    progress_ = now;
    release(now);
  }

  // Called at `deadline()`: once the page has taken nothing for the bound, the count starts
  // afresh and what was held goes on (keys among it counted anew).
  void expire(Clock::time_point now) {
    if (held_.empty() || now < progress_ + bound_) return;
    waiting_ = 0;
    progress_ = now;
    release(now);
  }

  // When the hold ends at the latest, while something is held.
  std::optional<Clock::time_point> deadline() const {
    if (held_.empty()) return std::nullopt;
    return progress_ + bound_;
  }

  // The window is going: what is held is handed to `let_go`, never passed on.
  template <class LetGo>
  void forget(LetGo let_go) {
    while (!held_.empty()) {
      let_go(held_.front().second);
      held_.pop_front();
    }
  }

  std::size_t waiting() const { return waiting_; }
  std::size_t held() const { return held_.size(); }

 private:
  // Passes on, in order, what no longer waits for keys: keys as they come, pointer events once no
  // key waits. Each is taken off before it is passed on, so that a call made meanwhile (a
  // dialog's loop run from within an event) goes on in the same order.
  void release(Clock::time_point now) {
    while (!held_.empty()) {
      const Kind kind = held_.front().first;
      if (kind != Kind::key && counting_ && waiting_ > 0 && now < progress_ + bound_) return;
      auto [k, event] = std::move(held_.front());
      held_.pop_front();
      deliver_(k, event, true);
    }
  }

  void release_all() {
    while (!held_.empty()) {
      auto [k, event] = std::move(held_.front());
      held_.pop_front();
      deliver_(k, event, true);
    }
  }

  std::chrono::milliseconds bound_;
  Keep keep_;
  Deliver deliver_;
  std::deque<std::pair<Kind, Event>> held_;
  std::size_t waiting_ = 0;
  bool counting_ = false;
  Clock::time_point progress_{};
};

}  // namespace vault_shell
