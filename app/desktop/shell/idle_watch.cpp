/*
 * Runs one background thread that alternates a pause with an "idle_check" call and turns the
 * answers into events. That thread and the destructor share only the Stop block, whose flag is
 * written and read under its mutex, and the lock is not held during the backend call.
 */
#include "idle_watch.h"

#include <chrono>
#include <utility>

namespace vault_shell {

IdleWatch::IdleWatch(Backend backend, std::shared_ptr<EventSink> events, std::uint64_t idle_secs)
    : stop_(std::make_shared<Stop>()),
      thread_(&IdleWatch::run, std::move(backend), std::move(events), idle_secs, stop_) {}

IdleWatch::~IdleWatch() {
  {
    std::lock_guard lock(stop_->m);
    stop_->requested = true;
  }
  stop_->cv.notify_all();
  if (thread_.joinable()) thread_.join();
}

void IdleWatch::run(Backend backend, std::shared_ptr<EventSink> events, std::uint64_t idle_secs,
                    std::shared_ptr<Stop> stop) {
  const auto pause = idle_secs >= 1 ? std::chrono::seconds(1) : std::chrono::seconds(0);
  bool stopped_sent = false;
  for (;;) {
    {
      std::unique_lock lock(stop->m);
      // The predicate ends the pause early on a stop, and skips it when the flag was set before
      // the wait began, so a notify sent then is not lost.
      if (pause.count() > 0)
        stop->cv.wait_for(lock, pause, [&] { return stop->requested; });
      if (stop->requested) return;
    }
    try {
      auto answer = backend.call("idle_check", Json::object());
      if (answer) {
        if (*answer == Json(true)) events->emit("vault-locked", Json(nullptr));
      } else if (!stopped_sent && answer.error().kind == ErrorKind::stopped) {
        stopped_sent = true;
        events->emit("vault-stopped", Json(answer.error().text));
      }
    } catch (...) {
      // A failed check or send is ignored; the watch goes on.
    }
  }
}

}  // namespace vault_shell
