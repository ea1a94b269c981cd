#include "base/two_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace vault_core {
namespace {

TEST(BothAtOnce, BothRunAndAreDoneWhenItReturns) {
  std::atomic<int> done{0};
  int here = 0, side = 0;
  both_at_once([&] { here = 1 + done.fetch_add(1); }, [&] { side = 1 + done.fetch_add(1); });
  EXPECT_EQ(done.load(), 2);
  EXPECT_EQ(here + side, 3);  // one of them first, each once
}

// A failure on either side comes out of the call, only once the other side is done too (it
// may still be writing to what the caller holds).
TEST(BothAtOnce, AFailureComesOutAfterBothAreDone) {
  for (const bool side_fails : {false, true}) {
    SCOPED_TRACE(side_fails ? "side" : "here");
    std::atomic<bool> other_done{false};
    const auto fails = [] { throw std::runtime_error("failed"); };
    const auto slow = [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      other_done = true;
    };
    try {
      if (side_fails)
        both_at_once(slow, fails);
      else
        both_at_once(fails, slow);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "failed");
    }
    EXPECT_TRUE(other_done.load());
  }
}

}  // namespace
}  // namespace vault_core
