#include "idle_watch.h"

#include <gtest/gtest.h>

#include <atomic>

#include "fakes.h"

namespace vault_shell {
namespace {

using namespace std::chrono_literals;
using testing::CollectingSink;
using testing::FakeTransport;

// A watch over a scripted service: answers[i] is the answer to the i-th "idle_check" (the
// last one repeats).
struct Watched {
  std::vector<Answer> answers;
  std::atomic<std::size_t> checks{0};
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>(
      [this](const std::string&, const Json&) -> Answer {
        std::size_t i = checks++;
        return answers[std::min(i, answers.size() - 1)];
      });
  std::shared_ptr<CollectingSink> sink = std::make_shared<CollectingSink>();
  Backend backend{transport, std::make_shared<const FolderList>()};
};

TEST(IdleWatch, SendsVaultLockedAfterEachTrueAndNothingForFalse) {
  Watched w;
  w.answers = {Json(false), Json(true), Json(false), Json(true), Json("odd"), Json(false)};
  {
    IdleWatch watch(w.backend, w.sink, 0);  // no pause between checks
    for (int i = 0; i < 2000 && w.checks.load() < 6; ++i) std::this_thread::sleep_for(1ms);
  }
  auto events = w.sink->events();
  ASSERT_EQ(events.size(), 2u);
  for (const auto& [name, payload] : events) {
    EXPECT_EQ(name, "vault-locked");
    EXPECT_TRUE(payload.is_null());
  }
  for (const auto& r : w.transport->requests()) {
    EXPECT_EQ(r.name, "idle_check");
    EXPECT_EQ(r.args, Json::object());
  }
}

TEST(IdleWatch, StoppedEventGoesOnceWithTheTextOfTheFirstStoppedFailure) {
  Watched w;
  // Only the kind counts: a request failure that reads like a stop is not one.
  w.answers = {std::unexpected(ServiceError("A part of Corvelle stopped working", ErrorKind::request)),
               std::unexpected("Corvelle is locked"),
               std::unexpected(ServiceError("the service stopped (first)", ErrorKind::stopped)),
               std::unexpected(ServiceError("the service stopped (second)", ErrorKind::stopped)),
               Json(true)};
  {
    IdleWatch watch(w.backend, w.sink, 0);
    for (int i = 0; i < 2000 && w.checks.load() < 6; ++i) std::this_thread::sleep_for(1ms);
  }
  auto events = w.sink->events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0].first, "vault-stopped");
  EXPECT_EQ(events[0].second, Json("the service stopped (first)"));
  for (std::size_t i = 1; i < events.size(); ++i) EXPECT_EQ(events[i].first, "vault-locked");
}

TEST(IdleWatch, PausesOneSecondBetweenChecksAndStopsPromptly) {
  Watched w;
  w.answers = {Json(false)};
  auto start = std::chrono::steady_clock::now();
  {
    IdleWatch watch(w.backend, w.sink, 300);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(w.checks.load(), 0u);  // the first check comes one pause after the start
  }
  // Stopping wakes the pause instead of sitting it out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms);
  EXPECT_EQ(w.checks.load(), 0u);
}

}  // namespace
}  // namespace vault_shell
