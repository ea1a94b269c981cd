// The order the window keeps between keys and clicks (input_order.h), on a clock of the test's
// own: events are letters, what is passed on is written down in order.
#include "input_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Order = vault_shell::InputOrder<char>;
using Kind = Order::Kind;
using std::chrono::milliseconds;

constexpr milliseconds bound{300};

// One step of a case: the desktop's event `c` arriving (k = key, p = press or release,
// m = motion), the page taking `n` keys, or the clock moving on (the hold's timer run at once).
struct Step {
  enum What { arrive, take, wait, restart } what;
  char event = 0;
  int n = 0;
};
Step key(char c) { return {Step::arrive, c, 0}; }
Step press(char c) { return {Step::arrive, c, 1}; }
Step motion(char c) { return {Step::arrive, c, 2}; }
Step take(int n) { return {Step::take, 0, n}; }
Step wait(int ms) { return {Step::wait, 0, ms}; }
Step reload() { return {Step::restart, 0, 0}; }

struct Case {
  const char* name;
  bool counting;
  std::vector<Step> steps;
  std::string passed;  // what reached the page, in order
  std::size_t held;    // held at the end
};

// A page whose keys reach it as they are passed on (as the view counts them).
struct Page {
  explicit Page(bool counting)
      : order(bound, [](const char& c) { return c; },
              [this](Kind kind, const char& c, bool) {
                passed += c;
                if (kind == Kind::key) order.key_passed(now);
              }) {
    order.restart(counting, now);
  }
  void run(const Step& s) {
    switch (s.what) {
      case Step::arrive:
        order.arrive(s.n == 0 ? Kind::key : s.n == 1 ? Kind::pointer : Kind::motion, s.event, now);
        break;
      case Step::take:
        order.taken(s.n, now);
        break;
      case Step::wait:
        now += milliseconds(s.n);
        if (auto d = order.deadline(); d && *d <= now) order.expire(now);
        break;
      case Step::restart:
        order.restart(false, now);
        break;
    }
  }
  Order::Clock::time_point now{};
  std::string passed;
  Order order;
};

TEST(InputOrder, KeepsTheDesktopsOrderBetweenKeysAndClicks) {
  const std::vector<Case> cases = {
      {"no key waiting: a click passes at once", true, {press('P'), motion('m'), press('R')}, "PmR", 0},
      {"every key taken: a click passes at once", true, {key('a'), key('b'), take(2), press('P')}, "abP", 0},
      {"keys waiting: the click and all after it held", true,
       {key('a'), key('b'), press('P'), motion('m'), key('c'), press('R')}, "ab", 4},
      {"released in order as the page takes the keys", true,
       {key('a'), key('b'), press('P'), motion('m'), press('R'), take(1)}, "ab", 3},
      {"...and all of it once the last is taken", true,
       {key('a'), key('b'), press('P'), motion('m'), press('R'), take(1), take(1)}, "abPmR", 0},
      {"a key after a held click waits behind it, and is counted as it goes", true,
       {key('a'), press('P'), key('b'), press('R'), take(1)}, "aPb", 1},
      {"...the release after it waits for that key", true,
       {key('a'), press('P'), key('b'), press('R'), take(1), take(1)}, "aPbR", 0},
      {"motion alone is never held", true, {key('a'), motion('m'), motion('n')}, "amn", 0},
      {"a page slow but taking keys keeps the hold past the bound", true,
       {key('a'), key('b'), key('c'), press('P'), wait(250), take(1), wait(250), take(1), wait(250)}, "abc", 1},
      {"a key never taken: released once nothing was taken for the bound", true,
       {key('a'), press('P'), wait(299)}, "a", 1},
      {"...at the bound", true, {key('a'), press('P'), wait(299), wait(1)}, "aP", 0},
      {"...and the count starts afresh: the next click passes at once", true,
       {key('a'), press('P'), wait(300), press('R'), press('Q')}, "aPRQ", 0},
      {"a key long untaken holds no later click", true, {key('a'), wait(5000), press('P')}, "aP", 0},
      {"a late acknowledgement after the reset is not set against a later key", true,
       {key('a'), press('P'), wait(300), take(1), key('b'), press('R'), take(1)}, "aPbR", 0},
      {"a page that does not count keys: nothing held", false, {key('a'), key('b'), press('P')}, "abP", 0},
      {"a reload passes on what was held and stops counting", true,
       {key('a'), press('P'), motion('m'), reload(), key('b'), press('R')}, "aPmbR", 0},
      {"more taken than passed: the count stays at none", true, {take(5), key('a'), press('P')}, "a", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page(c.counting);
    for (const Step& s : c.steps) page.run(s);
    EXPECT_EQ(page.passed, c.passed);
    EXPECT_EQ(page.order.held(), c.held);
  }
}

TEST(InputOrder, LetsGoWhatIsHeldWithoutPassingItOn) {
  Page page(true);
  for (const Step& s : {key('a'), press('P'), motion('m')}) page.run(s);
  std::string let_go;
  page.order.forget([&](const char& c) { let_go += c; });
  EXPECT_EQ(let_go, "Pm");
  EXPECT_EQ(page.passed, "a");
  EXPECT_FALSE(page.order.deadline());
}

}  // namespace
