/*
 * Checks the month calendar built from stored statements: which months it lists, which accounts
 * lack a statement in between, and when a gap counts as known. Statements go into the test vault
 * through a small helper, the calendar is read back from that vault, and each month is flattened
 * to one line of text so that a whole calendar compares at once. Known-gap marks and account
 * assignments are written between reads, so later expectations in a test depend on its earlier
 * steps. The date helpers are tested apart, without a vault.
 */
#include "library/months.h"

#include <gtest/gtest.h>

#include "base/strings.h"
#include "library/profiles.h"
#include "library_fixture.h"

namespace vault_core::library {
namespace {

using testing::day;
using testing::dec;

class Months : public testing::LibraryTest {
 protected:
  // An empty account makes a csv statement, and an empty date text leaves that end of the period
  // unset. No rows are added, so 10.00 to 10.00 balances, while 10.00 to 11.00 leaves 1.00
  // unexplained and is listed under gaps. With neither flag there are no balances to check, and
  // the statement is listed as uncheckable.
  std::string put(std::string file, std::string account, const char* start, const char* end,
                  bool balanced = false, bool gap = false) {
    StoredStatement s;
    s.file_name = std::move(file);
    s.format = account.empty() ? "csv" : "pdf";
    s.account = std::move(account);
    if (*start) s.period_start = day(start);
    if (*end) s.period_end = day(end);
    if (balanced || gap) {
      s.opening = dec("10.00");
      s.closing = dec(gap ? "11.00" : "10.00");
    }
    return put_statement(s);
  }

  std::string row_text(const Month& m) const {
    // The map is taken by value because operator[] needs a non-const map and names_ is const here.
    // An entry not in the map prints as itself; m.missing gets an empty map since it holds labels,
    // not statement ids.
    auto names = [](const std::vector<std::string>& list, std::map<std::string, std::string> n) {
      std::string out;
      for (const auto& s : list) out += (n.contains(s) ? n[s] : s) + ",";
      return out;
    };
    return cat(m.month, " n=", m.statements, m.checked ? " checked" : "",
               " gaps=", names(m.gaps, names_), " unchk=", names(m.uncheckable, names_),
               " missing=", names(m.missing, {}), m.known_gap ? " known" : "");
  }
  std::vector<std::string> calendar() {
    auto got = months(vault_);
    EXPECT_TRUE(got.has_value());
    std::vector<std::string> out;
    for (const Month& m : got.value_or(std::vector<Month>{})) out.push_back(row_text(m));
    return out;
  }

  // Statement id to short name, filled from what put returns, so expected lines can name
  // statements whose ids aren't known beforehand.
  std::map<std::string, std::string> names_;
};

TEST_F(Months, CoverageGapsAndMissingMonths) {
  names_[put("jan.pdf", "1234", "2023-12-28", "2024-01-27", true)] = "jan";
  names_[put("mar.pdf", "1234", "2024-03-01", "2024-03-31", false, true)] = "mar";
  names_[put("card.csv", "", "2024-01-01", "2024-03-31")] = "card";
  names_[put("undated.csv", "", "2024-05-01", "")] = "undated";
  names_[put("backwards.csv", "", "2024-06-01", "2024-05-31")] = "backwards";
  names_[put("card-jun.pdf", "9", "2024-06-01", "2024-06-30", true)] = "cardjun";
  names_[put("card-aug.pdf", "9", "2024-08-01", "2024-08-30", true)] = "cardaug";
  // Account 1234 has December, January and March, so February is missing although card.csv covers
  // it. Months after an account's last statement aren't missing, so April and May have no line. A
  // period with no end, or one that ends before it starts, counts nowhere. One uncheckable
  // statement is enough to keep January from being checked.
  EXPECT_EQ(calendar(), (std::vector<std::string>{
                            "2023-12 n=1 checked gaps= unchk= missing=",
                            "2024-01 n=2 gaps= unchk=card, missing=",
                            "2024-02 n=1 gaps= unchk=card, missing=account 1234,",
                            "2024-03 n=2 gaps=mar, unchk=card, missing=",
                            "2024-06 n=1 checked gaps= unchk= missing=",
                            "2024-07 n=0 gaps= unchk= missing=account 9,",
                            "2024-08 n=1 checked gaps= unchk= missing=",
                        }));
}

TEST_F(Months, KnownGapsNeedEveryMissingLabelAndLabelsFollowAssignments) {
  const std::string a_jan = put("a-jan.pdf", "1", "2024-01-01", "2024-01-31", true);
  put("a-mar.pdf", "1", "2024-03-01", "2024-03-31", true);
  put("b-jan.csv", "", "2024-01-01", "2024-01-31");
  put("b-jan.csv", "", "2024-03-01", "2024-03-31");  // same file name: one account
  // Index 1 of the calendar is February, where two labels are missing, so marking one isn't
  // enough. Marks add up over calls: the next call names only b-jan.csv, twice, and the month
  // becomes known. Taking that one mark away reverses it.
  ASSERT_TRUE(set_known_gap(vault_, "2024-02", {"account 1"}, true).has_value());
  EXPECT_EQ(calendar()[1], "2024-02 n=0 gaps= unchk= missing=account 1,b-jan.csv,");
  ASSERT_TRUE(set_known_gap(vault_, "2024-02", {"b-jan.csv", "b-jan.csv"}, true).has_value());
  EXPECT_EQ(calendar()[1], "2024-02 n=0 gaps= unchk= missing=account 1,b-jan.csv, known");
  ASSERT_TRUE(set_known_gap(vault_, "2024-02", {"b-jan.csv"}, false).has_value());
  EXPECT_EQ(calendar()[1], "2024-02 n=0 gaps= unchk= missing=account 1,b-jan.csv,");

  // Once assigned, a statement is named by its account; the two halves are now two accounts.
  profiles::Profile me{"me", profiles::ProfileKind::me, "Me", {}, {}, {}, {}};
  profiles::Account acc;
  acc.id = "x";
  acc.name = "Everyday";
  acc.profile = "me";
  ASSERT_TRUE(upsert_profile(vault_, me).has_value());
  ASSERT_TRUE(upsert_account(vault_, acc).has_value());
  // Only the January half moves to the new account; a-mar.pdf stays with account 1. Each then has
  // a single month and nothing in between to miss, which leaves b-jan.csv.
  ASSERT_TRUE(assign_statement(vault_, a_jan, std::string("x")).has_value());
  EXPECT_EQ(calendar()[1], "2024-02 n=0 gaps= unchk= missing=b-jan.csv,");
}

TEST_F(Months, MonthTextsAreCheckedBeforeAnythingIsRead) {
  for (const char* bad : {"2024-13", "2024-1", "24-01-01", "", "2024-00", "2024/01", "2024-01-"}) {
    auto got = set_known_gap(vault_, bad, {"x"}, true);
    ASSERT_FALSE(got.has_value()) << bad;
    EXPECT_EQ(got.error().text(), cat("not a month: ", bad));
  }
  EXPECT_TRUE(vault_.items("profiles").empty());
  // An empty label list is accepted and still stores the document, whereas the refused months
  // above left no object behind.
  ASSERT_TRUE(set_known_gap(vault_, "2024-02", {}, true).has_value());
  EXPECT_EQ(vault_.items("profiles").size(), 1u);
}

TEST(MonthsBetween, StepsByCalendarMonth) {
  EXPECT_EQ(months_between(day("2023-11-30"), day("2024-02-01")),
            (std::vector<std::string>{"2023-11", "2023-12", "2024-01", "2024-02"}));
  // Both ends are included, and only the month part counts: February to January is empty, but
  // 02-29 to 02-01 still yields February.
  EXPECT_TRUE(months_between(day("2024-02-01"), day("2024-01-31")).empty());
  EXPECT_EQ(months_between(day("2024-02-29"), day("2024-02-01")),
            (std::vector<std::string>{"2024-02"}));
  EXPECT_EQ(first_day("2024-02"), day("2024-02-01"));
  // A blank month starts out checked, yet the calendar shows a month with no statements, such as
  // 2024-07 above, as not checked.
  EXPECT_EQ(empty_month("2024-02"), (Month{"2024-02", 0, true, {}, {}, {}, false}));
}

}  // namespace
}  // namespace vault_core::library
