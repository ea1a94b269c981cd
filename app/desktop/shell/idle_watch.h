// The idle watch: a thread that asks the service once a second whether it has just locked the
// records for idleness, and tells the page.
//
// Each cycle pauses for the smaller of one second and the idle limit (no pause at a limit of
// 0), sends "idle_check" through its own `Backend`, and sends "vault-locked" (null payload)
// after each answer true. The first error of the kind "stopped" is sent once, by its text, as
// "vault-stopped"; every other error is dropped. The pause is measured from the
// end of the previous cycle.
//
// The thread owns everything it touches (a `Backend` copy and a shared event sink), so the
// objects outlive it whatever order the rest of the program is torn down in. Destroying the
// watch stops and joins the thread: at most one pending check finishes first.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "backend.h"
#include "command_port.h"

namespace vault_shell {

class IdleWatch {
 public:
  // Starts the thread; throws std::system_error when it cannot be started.
  IdleWatch(Backend backend, std::shared_ptr<EventSink> events, std::uint64_t idle_secs);
  ~IdleWatch();
  IdleWatch(const IdleWatch&) = delete;
  IdleWatch& operator=(const IdleWatch&) = delete;

 private:
  struct Stop {
    std::mutex m;
    std::condition_variable cv;
    bool requested = false;
  };
  static void run(Backend backend, std::shared_ptr<EventSink> events, std::uint64_t idle_secs,
                  std::shared_ptr<Stop> stop);

  std::shared_ptr<Stop> stop_;
  std::thread thread_;
};

}  // namespace vault_shell
