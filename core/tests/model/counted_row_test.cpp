#include "model/counted_row.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_helpers.h"

namespace vault_core::model {
namespace {

using testing::dec;
using testing::day;

// A row id comes back as it went in when it has the "{id}:{index}" form the library gives;
// any other text is kept whole as the statement id (and so never matches a stored row's id).
TEST(CountedRow, RowIdReadBackIntoItsParts) {
  struct Case {
    const char* row_id;
    const char* statement_id;
    std::uint32_t row;
    const char* formed;
  } cases[] = {
      {"3f2a:0", "3f2a", 0, "3f2a:0"},
      {"a:b:17", "a:b", 17, "a:b:17"},
      {"", "", 0, ""},                            // a row of no statement has no id
      {"x:", "x:", 0, "x::0"},                    // no index
      {"x:07", "x:07", 0, "x:07:0"},              // not as an index is written
      {"x:12345678901", "x:12345678901", 0, "x:12345678901:0"},  // more than an index holds
      {"x:1a", "x:1a", 0, "x:1a:0"},
  };
  std::vector<Transaction> rows;
  for (const Case& c : cases) rows.emplace_back().row_id = c.row_id;
  const std::vector<CountedRow> lean = rows_viewing(rows);
  ASSERT_EQ(lean.size(), std::size(cases));
  for (std::size_t i = 0; i < lean.size(); ++i) {
    SCOPED_TRACE(cases[i].row_id);
    EXPECT_EQ(lean[i].statement_id, cases[i].statement_id);
    EXPECT_EQ(lean[i].row, cases[i].row);
    EXPECT_EQ(lean[i].row_id(), cases[i].formed);
  }
}

TEST(CountedRow, ViewsTheTransactionAndCopiesBackWhatItHolds) {
  Transaction t;
  t.description = "CORNER SHOP 0042 SOMEWHERE WITH A LONG NAME";
  t.kind = "spend";
  t.category = "Groceries";
  t.label = "Corner";
  t.section = "Purchases (money out)";
  t.row_id = "s1:4";
  t.amount = dec("-3.10");
  t.date = day("2024-01-02");
  t.statement_number = 2;
  t.is_check = true;
  t.paired = true;
  t.by_rule = true;
  const std::vector<Transaction> rows{t};
  const CountedRow row = rows_viewing(rows).front();
  EXPECT_EQ(row.description.data(), rows[0].description.data());
  const Transaction back = to_transaction(row);
  Transaction expected = t;
  expected.section.clear();  // the counted row does not carry it
  EXPECT_EQ(back.description, expected.description);
  EXPECT_EQ((std::vector{back.kind, back.category, back.label, back.row_id, back.section}),
            (std::vector{expected.kind, expected.category, expected.label, expected.row_id,
                         expected.section}));
  EXPECT_EQ(back.amount, expected.amount);
  EXPECT_EQ(back.date, expected.date);
  EXPECT_EQ(back.statement_number, 2);
  EXPECT_TRUE(back.is_check && back.paired && back.by_rule);
}

}  // namespace
}  // namespace vault_core::model
