/*
 * Checks the list of spending rows for a date range and the splitting of one row over several
 * budget categories. One statement with five rows is stored for each test, and rows are addressed
 * by statement id and index. A split is validated against the whole stored line, saved beside the
 * statement and recorded as an undoable step; the spending list then shows the row once, with its
 * parts attached. Tests read the list or the stored splits again after a change, so they cover
 * what was saved as well as what was returned.
 */
#include "library/spending.h"

#include <gtest/gtest.h>

#include "library/splits.h"
#include "library_fixture.h"

namespace vault_core::library {
namespace {

using budget::SplitPart;
using testing::dec;
using testing::day;

class Spending : public testing::LibraryTest {
 protected:
  // Rows 0..4: pay, a grocery line of -50.00, a dining line of -7.5 held with one place, a
  // refund, and a bistro line dated with the grocery one.
  Spending() {
    StoredStatement s;
    s.file_name = "march.pdf";
    s.format = "pdf";
    s.kind = Kind::deposit;
    s.rows = {{day("2024-03-01"), dec("1000.00"), "PAYROLL NORTHWIND", false},
              {day("2024-03-04"), dec("-50.00"), "GREENLEAF GROCERY", false},
              {day("2024-03-06"), dec("-7.5"), "CORNER BISTRO", false},
              {day("2024-03-08"), dec("12.00"), "REFUND GREENLEAF GROCERY", false},
              {day("2024-03-04"), dec("-20.00"), "CORNER BISTRO", false}};
    id_ = put_statement(s);
  }
  // Doesn't check the index: row(99) is a well-formed id for a row that isn't there, which some
  // tests need.
  std::string row(int index) const { return id_ + ":" + std::to_string(index); }
  // The default range is the whole of March, which takes in all five stored rows.
  std::vector<json::Value> rows(const char* first = "2024-03-01", const char* last = "2024-03-31") {
    auto got = spending_rows(vault_, day(first), day(last));
    EXPECT_TRUE(got.has_value()) << got.error().text();
    return got.value_or(std::vector<json::Value>{});
  }
  std::string id_;
};

std::vector<std::string> ids_of(const std::vector<json::Value>& rows) {
  std::vector<std::string> out;
  for (const json::Value& r : rows) out.push_back(r["row_id"]);
  return out;
}

TEST_F(Spending, RowsAreNewestFirstAndKeepInputOrderWithinADay) {
  const auto all = rows();
  // Row 0 is pay and is left out, while the refund counts. Rows 1 and 4 share March 4 and keep
  // their stored order, although the days themselves run backwards.
  EXPECT_EQ(ids_of(all), (std::vector<std::string>{row(3), row(2), row(1), row(4)}));
  // The label is compared with itself, so its text is left open while the other fields are pinned.
  EXPECT_EQ(all[2], (json::Value{{"amount", "-50.00"},
                                 {"category", "Groceries"},
                                 {"date", "2024-03-04"},
                                 {"description", "GREENLEAF GROCERY"},
                                 {"label", all[2]["label"]},
                                 {"parts", nullptr},
                                 {"row_id", row(1)}}));
  // Both ends of the range are included, as the rows dated on the 4th and the 6th show. A range
  // that runs backwards gives an empty list, not an error.
  EXPECT_EQ(ids_of(rows("2024-03-04", "2024-03-06")),
            (std::vector<std::string>{row(2), row(1), row(4)}));
  EXPECT_TRUE(rows("2024-03-31", "2024-03-01").empty());
}

TEST_F(Spending, ASplitRowStandsWholeWithItsParts) {
  // Parts are given as positive amounts even though the line is -50.00; 20.00 + 30.00 matches its
  // size without the sign.
  const std::vector<SplitPart> parts = {{"Groceries", dec("20.00")}, {"Shopping", dec("30.00")}};
  auto stored = set_split(vault_, row(1), parts);
  ASSERT_TRUE(stored.has_value()) << stored.error().text();
  EXPECT_EQ(stored->by_row.at(row(1)), parts);
  EXPECT_EQ(stored->history.size(), 1u);

  const auto all = rows();
  ASSERT_EQ(ids_of(all), (std::vector<std::string>{row(3), row(2), row(1), row(4)}));
  EXPECT_EQ(all[2]["amount"], "-50.00");
  // The row keeps its own category next to the parts. It isn't replaced by theirs or repeated once
  // for each part.
  EXPECT_EQ(all[2]["category"], "Groceries");
  EXPECT_EQ(all[2]["parts"], (json::Value::array({{{"amount", "20.00"}, {"category", "Groceries"}},
                                                  {{"amount", "30.00"}, {"category", "Shopping"}}})));

  // Split again: the line is checked whole, not as its parts.
  ASSERT_TRUE(set_split(vault_, row(1), {{"Dining", dec("10")}, {"Shopping", dec("40")}}));
  EXPECT_EQ(spending_row(vault_, row(1)).value().amount, dec("-50.00"));

  // A refund's split reads positive.
  ASSERT_TRUE(set_split(vault_, row(3), {{"Groceries", dec("5")}, {"Dining", dec("7")}}));
  // The stored refund is 12.00, but 5 + 7 reads "12": a split row's amount takes its decimal
  // places from the sum of its parts. The row above read "-50.00" because its parts had two
  // places.
  EXPECT_EQ(rows()[0]["amount"], "12");
}

TEST_F(Spending, RefusedSplitsSayEveryProblemAndWriteNothing) {
  struct Case {
    int index;
    std::vector<SplitPart> parts;
    const char* text;
  };
  // Problems are gathered and joined with "; ", so a single part of 40 is told off both for being
  // alone and for its sum. 20.005 + 29.995 does add up to 50.00, so just the two cent errors
  // remain. 20.000 passes because trailing zeros don't count as fractions of a cent. A null text
  // marks a split that must be accepted.
  const Case cases[] = {
      {1, {{"Groceries", dec("20.00")}, {"Shopping", dec("30.01")}},
       "not split: the parts add up to 50.01, but the line is 50.00; they must match to the cent"},
      {1, {{"Groceries", dec("50.00")}}, "not split: split a line into at least two parts"},
      {1, {{"Groceries", dec("40")}},
       "not split: split a line into at least two parts; the parts add up to 40, but the line is "
       "50.00; they must match to the cent"},
      {1, {{"Groceries", dec("0")}, {"Food", dec("50.00")}},
       "not split: every part must be more than zero; 'Food' is not a budget category"},
      {1, {{"Groceries", dec("20.005")}, {"Dining", dec("29.995")}},
       "not split: amounts are to the cent; amounts are to the cent"},
      {1, {{"Groceries", dec("20.000")}, {"Dining", dec("30")}}, nullptr},
      {2, {{"Dining", dec("3")}, {"Groceries", dec("4")}},
       "not split: the parts add up to 7, but the line is 7.5; they must match to the cent"},
      {0, {{"Dining", dec("500")}, {"Groceries", dec("500")}},
       "only a spending or refund line can be split"},
      {9, {{"Dining", dec("1")}, {"Groceries", dec("1")}},
       "only a spending or refund line can be split"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    // Read again on each turn, because the accepted case in the table changes the stored splits
    // for the cases after it.
    const auto before = splits(vault_).value();
    auto got = set_split(vault_, row(c.index), c.parts);
    if (c.text == nullptr) {
      EXPECT_TRUE(got.has_value()) << got.error().text();
      continue;
    }
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().text(), c.text);
    EXPECT_EQ(splits(vault_).value(), before);
  }
  const std::vector<SplitPart> two = {{"Dining", dec("1")}, {"Groceries", dec("1")}};
  // The shape of the id is checked before the statement is looked up, hence two different
  // refusals.
  EXPECT_EQ(set_split(vault_, "no colon", two).error().text(), "not a row");
  EXPECT_EQ(set_split(vault_, "0123:1", two).error().text(), "no such statement");
}

TEST_F(Spending, EmptyPartsClearASplitAndAreRemembered) {
  // Empty parts are taken for any row id, a row or not, split or not, and each call is one
  // step to undo, even one that changes nothing.
  const std::string other_statement = std::string(32, 'a') + ":1";
  std::size_t steps = 0;
  for (const std::string& id : {std::string("no colon"), row(0), row(5), row(99), id_ + ":01", id_ + ":",
                                other_statement, std::string()}) {
    auto cleared = set_split(vault_, id, {});
    ASSERT_TRUE(cleared.has_value()) << id << ": " << cleared.error().text();
    EXPECT_TRUE(cleared->by_row.empty()) << id;
    // The increment sits in the expectation and runs once for each id, so after the eight ids
    // above steps is 8.
    EXPECT_EQ(cleared->history.size(), ++steps) << id;
    EXPECT_EQ(splits(vault_).value().history.size(), steps) << id;
  }

  ASSERT_TRUE(set_split(vault_, row(1), {{"Dining", dec("25")}, {"Groceries", dec("25")}}));
  auto cleared = set_split(vault_, row(1), {});
  ASSERT_TRUE(cleared.has_value());
  EXPECT_TRUE(cleared->by_row.empty());
  // The split and its clearing add one step each: 8 + 2 = 10.
  EXPECT_EQ(cleared->history.size(), steps + 2);
  EXPECT_EQ(rows()[2]["parts"], nullptr);

  // One undo takes back the clearing alone, so the two parts of 25 return. The earlier steps that
  // changed nothing stay in the history beneath it.
  auto undone = undo_splits(vault_).value();
  ASSERT_TRUE(undone.has_value());
  EXPECT_EQ(undone->by_row.size(), 1u);
  EXPECT_EQ(rows()[2]["parts"].size(), 2u);
}

}  // namespace
}  // namespace vault_core::library
