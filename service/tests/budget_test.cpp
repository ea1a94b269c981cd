// The budget requests at the service's edge: the payoff plan that needs no records, the trend
// count refused only once the records are open, undo with nothing to undo, and today's date
// taken from the service's calendar.
#include <gtest/gtest.h>

#include <atomic>

#include "base/json.h"
#include "service.h"
#include "service_test_util.h"

namespace vault_service {
namespace {

using testing::cheap_vault;
using testing::TempDir;
namespace json = vault_core::json;

// A monotonic clock that moves only when the test moves it.
struct FakeClock {
  // Shared, so that the closure held by the service and the test read the same count. Advancing it
  // through the fixture is seen by the service at once.
  std::shared_ptr<std::atomic<std::int64_t>> seconds = std::make_shared<std::atomic<std::int64_t>>(1);
  MonotonicClock clock() const {
    // The closure captures its own copy of the pointer, not the FakeClock, so the count stays
    // alive for as long as the service keeps the clock.
    return [s = seconds] { return std::chrono::steady_clock::time_point(std::chrono::seconds(s->load())); };
  }
};

// `dir` and `clock` must stay above `service`, whose initialiser uses both. Destruction runs the
// other way, so the service is gone before the folder it works in.
struct Fixture {
  TempDir dir;
  FakeClock clock;
  Service service;
  explicit Fixture(const char* today, std::chrono::seconds idle = std::chrono::seconds(300))
      : service(Config{dir.path() / "Corvelle", {}, idle},
                Environment{clock.clock(),
                            std::make_shared<vault_core::FixedClock>(vault_core::parse_date(today).value()),
                            nullptr}) {}
  // Hands the service records that are already open, without going through an unlock request.
  // Until a test calls this, the service is locked.
  void open() { service.opened(cheap_vault(dir.path() / "Corvelle", "correct horse")); }
  Answer call(const char* request, const char* args) {
    return service.call(request, json::parse(args).value());
  }
};

// With no interest and no minimum, the number of months is the balance divided by the monthly
// amount, rounded up: 1000 at 250 is 4.
constexpr const char* kVisa = R"([{"name":"Visa","balance":"1000","apr":"0","minimum":"0"}])";

// `monthly` goes through `dump`, so line ends and other awkward characters still make valid JSON.
// `debts` is spliced in as it is and has to be JSON already.
std::string payoff_args(const char* debts, const std::string& monthly) {
  return std::string(R"({"debts":)") + debts + R"(,"monthly":)" + json::dump(Json(monthly)) + "}";
}

TEST(BudgetRequests, PayoffReadsTheAmountAsTyped) {
  Fixture f("2024-12-31");  // locked: the payoff needs no records
  struct Case {
    std::string monthly;
    const char* months;  // the snowball's length, or nothing when refused
    const char* refusal;
  };
  // Dollar signs and commas are dropped, and a trailing point is accepted. Spaces are trimmed at
  // both ends, including the no-break space and the em space, but one inside the amount is
  // refused, even directly after the dollar sign. "$," has nothing left once its signs are gone.
  const Case cases[] = {
      {"$2,000", "1", nullptr},
      {"\xc2\xa0 250.00\xe2\x80\x83\n", "4", nullptr},
      {"1,000.", "1", nullptr},
      {"2 000", nullptr, "the monthly amount isn't a number"},
      {"$ 2000", nullptr, "the monthly amount isn't a number"},
      {"", nullptr, "the monthly amount isn't a number"},
      {"$,", nullptr, "the monthly amount isn't a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.monthly);
    auto got = f.call("budget_payoff", payoff_args(kVisa, c.monthly).c_str());
    // Has to come before the `std::stoi` below, because `months` is null in the refused cases.
    if (c.refusal) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), c.refusal);
      continue;
    }
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ((*got)["snowball"]["months"], std::stoi(c.months));
    EXPECT_EQ((*got)["snowball"]["strategy"], "snowball");
    EXPECT_EQ((*got)["avalanche"]["strategy"], "avalanche");
    // From the first of the month after 31 December.
    EXPECT_EQ((*got)["snowball"]["schedule"][0]["month"], "2025-01");
  }
  EXPECT_EQ(f.call("budget_payoff", payoff_args("[]", "100").c_str()).error(),
            "add at least one debt");
  EXPECT_EQ(f.call("budget_payoff", R"({"monthly":5})").error(),
            "bad argument debts: invalid type: null, expected a sequence");
  // "-5" does read as a number, so it gets past the check for that and fails against the minimum
  // of 0 instead.
  EXPECT_EQ(f.call("budget_payoff", payoff_args(kVisa, "-5").c_str()).error(),
            "the monthly amount (-5) is less than the minimum payments (0)");

  // On the first of a month the plan still starts with the following one. 1000 at 500 takes two
  // payments, April and May, hence debt-free in 2024-05.
  Fixture march("2024-03-01");
  auto april = march.call("budget_payoff", payoff_args(kVisa, "500").c_str());
  ASSERT_TRUE(april.has_value()) << april.error();
  EXPECT_EQ((*april)["avalanche"]["schedule"][0]["month"], "2024-04");
  EXPECT_EQ((*april)["avalanche"]["debt_free"], "2024-05");
}

// The records open at second 1, the payoff runs at 9 and the last request at 12. That is 11
// seconds after opening, past the limit of 10, but only 3 after the payoff, so the lock shows that
// the payoff did not count as activity.
TEST(BudgetRequests, PayoffDoesNotHoldOffTheIdleLock) {
  Fixture f("2024-03-01", std::chrono::seconds(10));
  f.open();
  *f.clock.seconds += 8;
  ASSERT_TRUE(f.call("budget_payoff", payoff_args(kVisa, "500").c_str()).has_value());
  *f.clock.seconds += 3;
  EXPECT_EQ(f.call("budget_plan", "{}").error(), "Corvelle is locked");
}

TEST(BudgetRequests, TheTrendCountIsTheLibrarysOnceTheRecordsAreOpen) {
  Fixture f("2024-03-01");
  EXPECT_EQ(f.call("budget_trends", R"({"months":4})").error(), "Corvelle is locked");
  f.open();
  // The same argument as before the records were open: 4 is a well-formed number, so the lock is
  // answered first and the count is judged only afterwards.
  EXPECT_EQ(f.call("budget_trends", R"({"months":4})").error(), "trends cover 3, 6 or 12 months");
  auto three = f.call("budget_trends", R"({"months":3})");
  ASSERT_TRUE(three.has_value()) << three.error();
  // No records: the as-of day is the service's today.
  EXPECT_EQ((*three)["months"], (Json{"2024-01", "2024-02", "2024-03"}));
  auto week = f.call("budget_week", "{}");
  ASSERT_TRUE(week.has_value()) << week.error();
  // 1 March 2024 is a Friday. The week starts on the Monday before, in February, and ends on the
  // as-of day itself, not on the Sunday.
  EXPECT_EQ((*week)["start"], "2024-02-26");
  EXPECT_EQ((*week)["end"], "2024-03-01");
}

TEST(BudgetRequests, EmptyRecordsAnswerEveryFigure) {
  Fixture f("2024-03-01");
  f.open();
  const std::pair<const char*, const char*> expected[] = {
      {"undo_splits", "null"},
      {"undo_merchant_rules", "null"},
      {"budget_bills", "[]"},
      {"budget_odd", "[]"},
      {"goal_accounts", "[]"},
      {"budget_goals", "[]"},
      {"debt_suggestions", "[]"},
      {"merchant_rules", R"({"history":[],"rules":[]})"},
  };
  for (const auto& [request, answer] : expected) {
    SCOPED_TRACE(request);
    auto got = f.call(request, "{}");
    ASSERT_TRUE(got.has_value()) << got.error();
    // Compared as text, so null and an empty list count as different answers: nothing to undo is
    // null, while a figure with no entries is [].
    EXPECT_EQ(json::dump(*got), answer);
  }
  // For these three only success is checked, not the content.
  for (const char* request : {"budget_plan", "budget_safe", "budget_income"}) {
    SCOPED_TRACE(request);
    EXPECT_TRUE(f.call(request, "{}").has_value());
  }
}

}  // namespace
}  // namespace vault_service
