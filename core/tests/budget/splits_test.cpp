/*
 * Tests the checks on dividing one statement line among categories, and the record that stores the
 * divisions with an undo history. split_problems compares the parts with the size of the line,
 * whatever its sign, and returns all messages in order; not_split turns them into a refusal. Each
 * Splits::set first remembers the whole map as it was, and undo puts the newest remembered map
 * back.
 */
#include "budget/splits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "budget/error.h"
#include "test_helpers.h"

namespace vault_core::budget {
namespace {

using testing::dec;

SplitPart part(std::string category, std::string_view amount) {
  return {std::move(category), dec(amount)};
}

TEST(SplitChecks, ReportsEveryProblemOfTheParts) {
  struct Case {
    const char* what;
    std::string_view row;
    std::vector<SplitPart> parts;
    std::vector<std::string> problems;
  };
  // Parts are positive amounts for spending and refunds alike. Several cases have totals that
  // match, so the sum check can't hide the fault under test: 5.005 + 4.995 is 10.000 but neither
  // part is to the cent, and -2.00 + 12.00 is 10.00 but one part is negative. Trailing zeros such
  // as 5.500 are fine, since it is the value that must be whole cents. A line of 0 can't be
  // divided, as its parts would have to be zero. Within a part the order is category, sign, then
  // cents.
  const Case cases[] = {
      {"one part",
       "-10.00",
       {part("Groceries", "10.00")},
       {"split a line into at least two parts"}},
      {"no parts",
       "-10.00",
       {},
       {"split a line into at least two parts",
        "the parts add up to 0, but the line is 10.00; they must match to the cent"}},
      {"spending row", "-10.00", {part("Groceries", "6.00"), part("Dining", "4.00")}, {}},
      {"refund row", "10.00", {part("Groceries", "6.00"), part("Dining", "4.00")}, {}},
      {"zero row, parts of zero",
       "0",
       {part("Groceries", "0"), part("Dining", "0")},
       {"every part must be more than zero", "every part must be more than zero"}},
      {"a cent over",
       "-10.00",
       {part("Groceries", "6.00"), part("Dining", "4.01")},
       {"the parts add up to 10.01, but the line is 10.00; they must match to the cent"}},
      {"a cent short",
       "-10.00",
       {part("Groceries", "6.00"), part("Dining", "3.99")},
       {"the parts add up to 9.99, but the line is 10.00; they must match to the cent"}},
      {"sum keeps the widest places",
       "-10",
       {part("Groceries", "6"), part("Dining", "4.5")},
       {"the parts add up to 10.5, but the line is 10; they must match to the cent"}},
      {"half cents",
       "-10.00",
       {part("Groceries", "5.005"), part("Dining", "4.995")},
       {"amounts are to the cent", "amounts are to the cent"}},
      {"zeros past the cent pass",
       "-10.00",
       {part("Groceries", "5.500"), part("Dining", "4.5")},
       {}},
      {"zero part",
       "-10.00",
       {part("Groceries", "0"), part("Dining", "10.00")},
       {"every part must be more than zero"}},
      {"negative part made up for",
       "10.00",
       {part("Groceries", "-2.00"), part("Dining", "12.00")},
       {"every part must be more than zero"}},
      {"category as written",
       "-10.00",
       {part("", "5.00"), part("dining", "5.00")},
       {"'' is not a budget category", "'dining' is not a budget category"}},
      {"part's messages in order",
       "-1",
       {part("Food", "-0.001"), part("Dining", "1.001")},
       {"'Food' is not a budget category", "every part must be more than zero",
        "amounts are to the cent", "amounts are to the cent"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_problems(dec(c.row), c.parts), c.problems) << c.what;
}

TEST(SplitChecks, HugePartsAreRefusedWithoutOverflow) {
  Decimal huge = *Decimal::parse("79228162514264337593543950335");
  // Both parts are valid alone, so the sum is the single problem. The test checks just the start
  // of the message and leaves the printed total open.
  auto problems = split_problems(dec("-10.00"), {{"Dining", huge}, {"Groceries", huge}});
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_TRUE(problems[0].starts_with("the parts add up to ")) << problems[0];
  EXPECT_TRUE(not_split(problems)->text().starts_with("not split: the parts add up to "));
}

// Gives a map with one row whose key depends on k, so each set in the history test adds a new row.
SplitMap map_of(int k) {
  return {{"1:" + std::to_string(k), {part("Dining", "1"), part("Groceries", "2")}}};
}

TEST(SplitsHistory, KeepsTheTwentyNewestEarlierMaps) {
  Splits record;
  std::vector<SplitMap> states{{}};  // states[k]: by_row after k sets
  for (int k = 1; k <= 25; ++k) {
    // The temporary map lives until the end of this statement, so the parts taken from it are
    // still there during the call.
    record.set("1:" + std::to_string(k), map_of(k).begin()->second);
    states.push_back(record.by_row);
  }
  ASSERT_EQ(record.history.size(), 20u);
  // 25 sets remember states 0 to 24, and keeping twenty drops 0 to 4. The history runs oldest
  // first, so entry 0 is state 5 and entry 19 is state 24.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(record.history[i], states[i + 5]) << i;
  EXPECT_EQ(record.by_row.size(), 25u);
}

TEST(SplitsHistory, SetReplacesRemovesAndUndoes) {
  Splits record;
  // With nothing to undo the call returns false, which tells callers that no map was restored.
  EXPECT_FALSE(record.undo());
  record.set("2:0", {part("Dining", "1"), part("Groceries", "2")});
  record.set("10:3", {part("Housing", "1"), part("Health", "1")});
  // Setting a row again replaces its parts as a whole; the two sets of parts are not merged.
  record.set("2:0", {part("Personal", "3"), part("Health", "0.5")});
  // Keys in ascending byte order: "10:3" sorts before "2:0".
  ASSERT_EQ(record.by_row.size(), 2u);
  EXPECT_EQ(record.by_row.begin()->first, "10:3");
  EXPECT_EQ(record.by_row.at("2:0")[0], part("Personal", "3"));

  record.set("9:9", {});  // removing nothing is still remembered
  EXPECT_EQ(record.history.size(), 4u);
  // An empty list of parts removes the row instead of storing an empty entry.
  record.set("2:0", {});
  EXPECT_EQ(record.by_row.count("2:0"), 0u);

  // Five sets allow five undos. The first brings back the removed "2:0"; the second undoes the
  // removal of "9:9", which changed nothing, so the map looks the same; the third restores the
  // Dining parts that were replaced.
  EXPECT_TRUE(record.undo());
  EXPECT_EQ(record.by_row.at("2:0")[0], part("Personal", "3"));
  EXPECT_TRUE(record.undo());
  EXPECT_TRUE(record.undo());
  EXPECT_EQ(record.by_row.at("2:0")[0], part("Dining", "1"));
  EXPECT_TRUE(record.undo());
  EXPECT_TRUE(record.undo());
  // The last two undos take away "10:3" and then "2:0", and the record equals a new one again, so
  // undoing must not itself add to the record.
  EXPECT_EQ(record, Splits{});
}

}  // namespace
}  // namespace vault_core::budget
