// The service state on a fake monotonic clock: the strict idle limit, who sets the idle flag,
// what "status" and "lock" leave alone, faults under the mutex, and threads racing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <thread>

#include "base/json.h"
#include "service.h"
#include "service_test_util.h"

namespace vault_service {
namespace {

using namespace std::chrono_literals;
using testing::cheap_vault;
using testing::TempDir;
using vault_core::vault::Vault;

// A clock that moves only when the test moves it.
struct FakeClock {
  std::shared_ptr<std::atomic<std::chrono::steady_clock::duration::rep>> ticks =
      std::make_shared<std::atomic<std::chrono::steady_clock::duration::rep>>(1'000'000'000);
  MonotonicClock clock() const {
    return [t = ticks] { return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(t->load())); };
  }
  void advance(std::chrono::nanoseconds d) { *ticks += std::chrono::duration_cast<std::chrono::steady_clock::duration>(d).count(); }
};

struct Fixture {
  TempDir dir;
  FakeClock clock;
  std::filesystem::path records = dir.path() / "Corvelle";
  Service service;
  explicit Fixture(std::chrono::seconds idle)
      : service(Config{dir.path() / "Corvelle", {}, idle}, Environment{clock.clock(), nullptr, nullptr}) {}
  void open() { service.opened(cheap_vault(records, "correct horse")); }
  std::string touch() {
    auto a = service.call("touch", Json::object());
    return a ? vault_core::json::dump(*a) : a.error();
  }
};

TEST(ServiceState, TheIdleLimitIsStrict) {
  struct Case {
    std::chrono::seconds idle;
    std::chrono::nanoseconds pause;
    const char* touch;
  };
  const Case cases[] = {
      {300s, 300s, "null"},
      {300s, 300s + 1ns, "Corvelle is locked"},
      {0s, 0s, "null"},
      {0s, 1ns, "Corvelle is locked"},
      // Too large to count in nanoseconds: never reached, never overflows.
      {std::chrono::seconds(std::numeric_limits<std::int64_t>::max()), 100'000h, "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.idle.count());
    Fixture f(c.idle);
    f.open();
    f.clock.advance(c.pause);
    EXPECT_EQ(f.touch(), c.touch);
    // The request that found the expiry sets no idle flag.
    EXPECT_EQ(f.service.call("idle_check", {}).value(), Json(false));
  }
}

TEST(ServiceState, IdleCheckReportsItsOwnExpiryOnce) {
  Fixture f(10s);
  f.open();
  f.clock.advance(11s);
  // "status" applies no expiry and counts as no activity.
  EXPECT_EQ(f.service.status()["unlocked"], true);
  EXPECT_EQ(f.service.call("idle_check", {}).value(), Json(true));
  EXPECT_EQ(f.service.call("idle_check", {}).value(), Json(false));
  EXPECT_EQ(f.service.status()["unlocked"], false);

  // A lock sets no idle flag; an expiry that the idle watch has not collected is forgotten
  // when a vault is opened.
  f.open();
  EXPECT_EQ(f.service.call("lock", {}).value(), Json(nullptr));
  EXPECT_EQ(f.service.call("idle_check", {}).value(), Json(false));
  EXPECT_EQ(f.service.call("lock", {}).value(), Json(nullptr));
  f.open();
  f.clock.advance(11s);
  f.service.idle_tick();
  f.open();
  EXPECT_EQ(f.service.call("idle_check", {}).value(), Json(false));
}

TEST(ServiceState, ActivityMovesEvenWhileLocked) {
  Fixture f(10s);
  EXPECT_EQ(f.touch(), "Corvelle is locked");
  f.open();
  f.clock.advance(8s);
  EXPECT_EQ(f.touch(), "null");
  f.clock.advance(8s);  // 16 s since opening, 8 s since the touch
  EXPECT_EQ(f.touch(), "null");
  // A bad argument is no activity: the limit still counts from the last touch.
  f.clock.advance(6s);
  EXPECT_FALSE(f.service.call("statement_rows", {}).has_value());
  f.clock.advance(5s);
  EXPECT_EQ(f.touch(), "Corvelle is locked");
}

// The work ahead is not the user's activity: it moves no idle limit, and it neither starts on
// nor keeps open records whose limit has passed.
TEST(ServiceState, TheWorkAheadIsNoActivity) {
  Fixture f(10s);
  f.service.work_ahead(false);
  f.open();
  f.clock.advance(8s);
  f.service.work_ahead(true);
  f.service.settle();
  f.clock.advance(3s);
  EXPECT_EQ(f.touch(), "Corvelle is locked");

  f.service.work_ahead(false);
  f.open();
  f.clock.advance(11s);
  f.service.work_ahead(true);
  f.service.settle();
  EXPECT_EQ(f.service.call("idle_check", {}).value(), Json(true));
}

TEST(ServiceState, StatusAnswersTheWholeObject) {
  TempDir dir;
  const auto records = dir.path() / "Corvelle";
  const auto earlier = dir.path() / "earlier";
  const auto empty = dir.path() / "empty";
  std::filesystem::create_directories(earlier / "VAULT");  // any entry named VAULT counts
  std::filesystem::create_directories(empty);
  Service service(Config{records, {empty, earlier}, 42s});
  Json expected = {{"dir", records.string()},        {"exists", false},
                   {"found_elsewhere", {earlier.string()}}, {"idle_lock_secs", 42},
                   {"missing", false},                {"unlocked", false}};
  EXPECT_EQ(service.status(), expected);

  service.opened(cheap_vault(records, "correct horse"));
  expected["exists"] = true;
  expected["found_elsewhere"] = Json::array();
  expected["unlocked"] = true;
  EXPECT_EQ(service.status(), expected);

  // Records open in this run that vanish are reported missing.
  service.lock();
  std::filesystem::remove_all(records);
  expected["exists"] = false;
  expected["found_elsewhere"] = {earlier.string()};
  expected["missing"] = true;
  expected["unlocked"] = false;
  EXPECT_EQ(service.status(), expected);
}

TEST(ServiceState, RecordsThatVanishAreNotReplaced) {
  Fixture f(300s);
  f.open();
  f.service.lock();
  std::filesystem::remove_all(f.records);
  const Json args = {{"passphrase", "another passphrase"}};
  EXPECT_EQ(f.service.call("create_vault", args).error(),
            "The records this app had open are no longer at " + f.records.string() +
                ". Nothing was created. If they were moved, put them back, or restore a backup.");
  EXPECT_EQ(f.service.call("unlock", args).error(),
            "There are no records at " + f.records.string() + ".");
  EXPECT_FALSE(std::filesystem::exists(f.records));
}

TEST(ServiceState, AFaultUnderTheMutexStopsTheService) {
  Fixture f(300s);
  f.open();
  // Before the fault a failure is the request's own.
  EXPECT_EQ(f.service.serve("Status", {}), Reply(std::unexpected("unknown request \"Status\"")));
  EXPECT_EQ(f.service.serve("budget_trends", {}).error().kind, ErrorKind::request);
  EXPECT_THROW(f.service.with_vault([](Vault&) -> Answer { throw std::runtime_error("boom"); }),
               std::runtime_error);
  for (const char* request : {"status", "idle_check", "touch", "budget_payoff", "Status"}) {
    auto answer = f.service.call(request, {});
    ASSERT_FALSE(answer) << request;
    EXPECT_NE(answer.error().find("part of Corvelle stopped"), std::string::npos) << request;
    EXPECT_EQ(f.service.serve(request, {}),
              Reply(std::unexpected(ServiceError(answer.error(), ErrorKind::stopped))))
        << request;
    EXPECT_EQ(f.service.call_text(request, {}), TextAnswer(std::unexpected(answer.error())))
        << request;
  }
}

TEST(ServiceState, RecordsDir) {
  TempDir dir;
  const auto base = dir.path();
  EXPECT_EQ(records_dir(base), base / "Corvelle");
  EXPECT_FALSE(std::filesystem::exists(base / "Corvelle"));

  std::filesystem::create_directories(base / "vault" / "objects");
  EXPECT_EQ(records_dir(base), base / "Corvelle");
  EXPECT_TRUE(std::filesystem::exists(base / "Corvelle" / "objects"));
  EXPECT_FALSE(std::filesystem::exists(base / "vault"));

  std::filesystem::create_directories(base / "vault");
  EXPECT_EQ(records_dir(base), base / "Corvelle");
  EXPECT_TRUE(std::filesystem::exists(base / "vault"));  // both present: nothing moves
}

TEST(ServiceState, ThreadsRacing) {
  Fixture f(300s);
  cheap_vault(f.records, "correct horse");
  // Two opens racing: both succeed and one vault stays open.
  std::vector<std::future<Answer>> opens;
  for (int i = 0; i < 2; ++i)
    opens.push_back(std::async(std::launch::async, [&] {
      return f.service.call("unlock", Json{{"passphrase", "correct horse"}});
    }));
  for (auto& o : opens) EXPECT_EQ(o.get().value(), Json(nullptr));
  EXPECT_EQ(f.service.status()["unlocked"], true);

  // A long request holds the mutex; "status" waits for it, then answers.
  std::promise<void> entered;
  std::promise<void> release;
  auto long_request = std::async(std::launch::async, [&] {
    return f.service.with_vault([&](Vault&) -> Answer {
      entered.set_value();
      release.get_future().wait();
      return Json(nullptr);
    });
  });
  entered.get_future().wait();
  auto status = std::async(std::launch::async, [&] { return f.service.status(); });
  EXPECT_EQ(status.wait_for(50ms), std::future_status::timeout);
  // Work that needs no mutex still runs meanwhile.
  EXPECT_EQ(f.service.call("budget_payoff", {}).error(),
            "bad argument debts: invalid type: null, expected a sequence");
  release.set_value();
  EXPECT_EQ(long_request.get().value(), Json(nullptr));
  EXPECT_EQ(status.get()["unlocked"], true);

  // Many threads on every kind of state change, none left waiting.
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        switch ((t + i) % 4) {
          case 0: (void)f.service.call("touch", {}); break;
          case 1: (void)f.service.call("idle_check", {}); break;
          case 2: (void)f.service.call("status", {}); break;
          default: (void)f.service.call("lock", {}); break;
        }
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(f.service.status()["unlocked"], false);
}

}  // namespace
}  // namespace vault_service
