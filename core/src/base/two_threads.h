// Work split over two threads, for the steps of a read that go through every statement or row
// and take long enough on a large set to be worth a second core.
//
// both_at_once runs `here` on the calling thread and `side` on a thread of its own, and returns
// once both are done: the second thread never outlives the call, so what the two share may live
// on the caller's stack. When no thread can be started, `side` runs after `here` on the caller's
// thread, so the result never depends on whether one could. An exception from either comes out
// of the call (the one from `here` first), after both are done.
#pragma once

#include <exception>
#include <system_error>
#include <thread>

namespace vault_core {

template <class Here, class Side>
void both_at_once(Here&& here, Side&& side) {
  std::exception_ptr side_failed;
  std::thread other;
  try {
    other = std::thread([&] {
      try {
        side();
      } catch (...) {
        side_failed = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    here();
    side();
    return;
  }
  {
    struct Join {
      std::thread& thread;
      ~Join() { thread.join(); }
    } join{other};
    here();
  }
  if (side_failed) std::rethrow_exception(side_failed);
}

}  // namespace vault_core
