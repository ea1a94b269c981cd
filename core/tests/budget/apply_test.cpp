/*
 * Runs merchant rules and splits over small hand-made rows and compares what comes back. Two local
 * helpers take transactions, turn them into counted rows for the functions under test and turn the
 * outcome back, so the tests can build and read ordinary transactions. Rules change rows in place
 * and report how many matched, while splits give a new list in which a row may be replaced by its
 * parts. The last test asks for the parts of a single row instead, which leaves that row's own
 * amount as it was.
 */
#include "budget/apply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_helpers.h"

namespace vault_core::budget {
namespace {

using testing::dec;

using model::Transaction;

// The rules and splits run on counted rows that view the test's transactions; what they give
// back is read as transactions again.
std::size_t apply_merchant_rules(std::vector<Transaction>& rows,
                                 const std::vector<MerchantRule>& rules) {
  // Declared before the counted rows, so it is destroyed after them. It has to stay alive until
  // the loop below has copied the texts out.
  KeptTexts texts;
  std::vector<model::CountedRow> lean = model::rows_viewing(rows);
  // The qualified name looks in the budget namespace itself and so reaches the function under
  // test, not this helper of the same name in the unnamed namespace.
  const std::size_t matched = budget::apply_merchant_rules(lean, rules, texts);
  // Rows are matched up by index, which relies on the rules neither adding, dropping nor
  // reordering rows. Category, label and by_rule are copied back; the other fields keep what the
  // caller put in them.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].category = std::string(lean[i].category);
    rows[i].label = std::string(lean[i].label);
    rows[i].by_rule = lean[i].by_rule;
  }
  return matched;
}

std::vector<Transaction> apply_splits(const std::vector<Transaction>& rows,
                                      const SplitMap& by_row) {
  // Kept until the function returns, because the rows made by the split are turned into owned
  // transactions only in the loop below.
  KeptTexts texts;
  std::vector<Transaction> out;
  const std::vector<model::CountedRow> lean =
      budget::apply_splits(model::rows_viewing(rows), by_row, texts);
  // The result can be longer than the input, so there is no pairing by index here: each counted
  // row becomes a transaction of its own.
  for (const model::CountedRow& row : lean) out.push_back(model::to_transaction(row));
  return out;
}

// Amounts are given as text so that the number of decimal places is under the test's control. The
// label stays empty and by_rule keeps its default unless a test sets them.
Transaction row(std::string description, std::string kind, std::string_view amount,
                std::string category = "Uncategorized", std::string row_id = "") {
  Transaction t;
  t.description = std::move(description);
  t.kind = std::move(kind);
  t.amount = dec(amount);
  t.category = std::move(category);
  t.row_id = std::move(row_id);
  return t;
}

// What a rule may leave on a row. by_rule goes with the category: a rule that gives just a name
// sets the label and leaves by_rule false.
struct Seen {
  std::string category;
  std::string label;
  bool by_rule;
  friend bool operator==(const Seen&, const Seen&) = default;
};

// Each rule is listed as match, name, category. Matching is on lower-cased text, not on spellings
// taken as equal: "STRASSE" becomes "strasse", which does not contain "straße", so that case
// counts 0. A match of blanks is dropped, since trimmed to nothing it would be contained in any
// description. An empty or blank name or category leaves that field as it was.
TEST(ApplyMerchantRules, FirstContainingRuleWinsOnSpendingAndRefunds) {
  struct Case {
    const char* what;
    Transaction row;
    std::vector<MerchantRule> rules;
    Seen expected;
    std::size_t matched;
  };
  const Case cases[] = {
      {"any case, any position",
       row("Cafe Royal", "spend", "-3"),
       {{"CAFE", "", "Dining"}},
       {"Dining", "", true},
       1},
      {"inside a word",
       row("NESCAFE 200G", "spend", "-3"),
       {{"CAFE", "", "Dining"}},
       {"Dining", "", true},
       1},
      {"match is trimmed",
       row("NESCAFE 200G", "spend", "-3"),
       {{" cafe ", "", "Dining"}},
       {"Dining", "", true},
       1},
      {"full lower-casing",
       row("STRASSE CAFE", "refund", "3"),
       {{"straße", "Strasse", ""}},
       {"Uncategorized", "", false},
       0},
      {"full lower-casing of the description",
       row("GROSSE \xC3\x9F"
           "TRASSE",
           "spend", "-3"),
       {{"\xC3\x9Ftrasse", "Street", ""}},
       {"Uncategorized", "Street", false},
       1},
      {"refund",
       row("Tesco refund", "refund", "5"),
       {{"tesco", "", "Groceries"}},
       {"Groceries", "", true},
       1},
      {"card payment untouched",
       row("CAFE card payment", "card_payment", "-50", ""),
       {{"cafe", "Cafe", "Dining"}},
       {"", "", false},
       0},
      {"transfer untouched",
       row("cafe transfer", "transfer", "-50", ""),
       {{"cafe", "Cafe", "Dining"}},
       {"", "", false},
       0},
      {"income untouched",
       row("cafe wages", "income", "500", "Wages"),
       {{"cafe", "Cafe", "Dining"}},
       {"Wages", "", false},
       0},
      {"first rule only, even with a name only",
       row("Costa Coffee", "spend", "-3"),
       {{"costa", "Costa", ""}, {"coffee", "", "Dining"}},
       {"Uncategorized", "Costa", false},
       1},
      {"blank name keeps the label",
       row("Costa Coffee", "spend", "-3"),
       {{"costa", "   ", "Dining"}},
       {"Dining", "", true},
       1},
      {"name trimmed",
       row("Costa Coffee", "spend", "-3"),
       {{"costa", "  Costa \t", ""}},
       {"Uncategorized", "Costa", false},
       1},
      {"blank match dropped",
       row("Costa Coffee", "spend", "-3"),
       {{"  ", "Everything", ""}, {"zzz", "", "Dining"}},
       {"Uncategorized", "", false},
       0},
      {"no rules", row("Costa Coffee", "spend", "-3"), {}, {"Uncategorized", "", false}, 0},
  };
  // The case is constant, so the rules run on a copy and the untouched original serves for the
  // comparison.
  for (const Case& c : cases) {
    std::vector<Transaction> rows{c.row};
    rows[0].label = "";
    EXPECT_EQ(apply_merchant_rules(rows, c.rules), c.matched) << c.what;
    EXPECT_EQ((Seen{rows[0].category, rows[0].label, rows[0].by_rule}), c.expected) << c.what;
    EXPECT_EQ(rows[0].kind, c.row.kind) << c.what;
    EXPECT_EQ(rows[0].amount, c.row.amount) << c.what;
    EXPECT_EQ(rows[0].description, c.row.description) << c.what;
  }
}

// Of the four rows, the first and the last count, giving 2. The second contains "tesco" but is a
// transfer, and the third is spending that does not contain it.
TEST(ApplyMerchantRules, CountsMatchedRowsAndLeavesOthersAlone) {
  std::vector<Transaction> rows{row("Tesco", "spend", "-1"), row("Tesco", "transfer", "-1", ""),
                                row("Aldi", "spend", "-1"), row("TESCO EXPRESS", "refund", "1")};
  Transaction kept = rows[2];
  // A label and basis set beforehand show that a row without a match keeps them, rather than
  // having them cleared.
  kept.label = "card";
  rows[2].label = "card";
  rows[2].basis = "card category";
  kept.basis = "card category";
  EXPECT_EQ(apply_merchant_rules(rows, {{"tesco", "Tesco", "Groceries"}}), 2u);
  EXPECT_EQ(rows[0].label, "Tesco");
  EXPECT_EQ(rows[1].label, "");
  EXPECT_EQ(rows[3].category, "Groceries");
  EXPECT_EQ(rows[2].label, kept.label);
  EXPECT_EQ(rows[2].basis, kept.basis);

  // Both descriptions match, yet neither kind takes part, so the count is 0 and the category and
  // label stay as they were.
  std::vector<Transaction> none{row("Tesco", "income", "1", "Wages"),
                                row("Tesco", "loan_payment", "-1", "")};
  EXPECT_EQ(apply_merchant_rules(none, {{"tesco", "Tesco", "Groceries"}}), 0u);
  EXPECT_EQ(none[0].category, "Wages");
  EXPECT_EQ(none[1].label, "");
}

// Fills many more fields than a split changes, so a field lost on the way to a part shows up as a
// default value.
Transaction full_row(std::string row_id, std::string kind, std::string_view amount) {
  Transaction t = row("Big Shop", std::move(kind), amount, "Groceries", std::move(row_id));
  t.section = "Purchases (money out)";
  t.bank_category = "Food";
  t.label = "Shop";
  t.basis = "card category";
  t.statement_number = 3;
  t.date = *make_date(2026, 3, 14);
  t.is_check = true;
  t.paired = true;
  return t;
}

// Parts are stored without a sign and take that of their row: 12.50, 20 and 7.5 under a row of
// -40.00 come out as -12.50, -20 and -7.5. They appear in stored order at the place of their row.
// Their sum is not compared with the row, as the row of 0 with parts 1 and 1 shows.
TEST(ApplySplits, PartsReplaceTheirRowSignedLikeIt) {
  SplitMap by_row{
      {"3:1", {{"Groceries", dec("15.00")}, {"Dining", dec("5.00")}}},
      {"3:2", {{"Housing", dec("12.50")}, {"Health", dec("20")}, {"Personal", dec("7.5")}}},
      {"3:3",
       {{
            "Dining",
            dec("1"),
        },
        {"Health", dec("1")}}},
      {"3:5", {{"Dining", dec("1")}, {"Health", dec("1")}}}};
  std::vector<Transaction> rows{
      full_row("3:0", "spend", "-1"),     full_row("3:1", "refund", "20.00"),
      full_row("3:2", "spend", "-40.00"), full_row("3:3", "income", "2"),
      full_row("3:4", "spend", "-4"),     full_row("3:5", "spend", "0")};
  const std::vector<Transaction> before = rows;
  auto out = apply_splits(rows, by_row);

  // Amounts are held as printed text, so that "15.00" and "15" count as different.
  struct Expect {
    std::string row_id, category, amount;
    bool by_rule;
  };
  const Expect expected[] = {
      {"3:0", "Groceries", "-1", false}, {"3:1", "Groceries", "15.00", true},
      {"3:1", "Dining", "5.00", true},   {"3:2", "Housing", "-12.50", true},
      {"3:2", "Health", "-20", true},    {"3:2", "Personal", "-7.5", true},
      {"3:3", "Groceries", "2", false},  // not a spending or refund row: comes through whole
      {"3:4", "Groceries", "-4", false}, {"3:5", "Dining", "1", true},
      {"3:5", "Health", "1", true},  // a row of zero counts as positive
  };
  // Has to stop the test on a mismatch, because the loop uses the same index into both lists.
  ASSERT_EQ(out.size(), std::size(expected));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const Transaction& t = out[i];
    EXPECT_EQ(t.row_id, expected[i].row_id) << i;
    EXPECT_EQ(t.category, expected[i].category) << i;
    EXPECT_EQ(t.amount.to_string(), expected[i].amount) << i;
    EXPECT_EQ(t.by_rule, expected[i].by_rule) << i;
    // Everything else the counted row has is the split row's own.
    EXPECT_EQ(t.description, "Big Shop");
    EXPECT_EQ(t.label, "Shop");
    EXPECT_EQ(t.statement_number, 3);
    EXPECT_EQ(t.date, *make_date(2026, 3, 14));
    EXPECT_TRUE(t.is_check);
    EXPECT_TRUE(t.paired);
  }
  EXPECT_EQ(rows.size(), before.size());
}

// Both ways a row can go without parts: no entry under its id, or an entry with an empty list.
TEST(ApplySplits, EmptyMapOrEmptyStoredPartsKeepRowsWhole) {
  std::vector<Transaction> rows{full_row("1:0", "spend", "-5"), full_row("1:1", "refund", "5")};
  auto out = apply_splits(rows, {});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].row_id, "1:0");
  EXPECT_FALSE(out[0].by_rule);

  // Stored text could hold an empty list; the row must not disappear because of it.
  out = apply_splits(rows, {{"1:0", {}}, {"1:1x", {{"Dining", dec("5")}}}});
  // The key "1:1x" only begins with the id "1:1". Ids are compared whole, so that row keeps its
  // category and its amount.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].amount, dec("-5"));
  EXPECT_EQ(out[1].category, "Groceries");
}

// A part is a pair of signed amount and category. Unlike a split of the list, the row stays one
// line and just its figures per category are divided.
TEST(CategoryParts, SplitLinesCarryTheirPartsAndKeepTheirOwnFigures) {
  SplitMap by_row{{"1:0", {{"Groceries", dec("15.00")}, {"Dining", dec("5.00")}}},
                  {"1:2", {{"Groceries", dec("1")}, {"Dining", dec("1")}}}};
  Transaction split = full_row("1:0", "spend", "-20.00");
  auto parts = category_parts(split, by_row);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].first.to_string(), "-15.00");
  EXPECT_EQ(parts[0].second, "Groceries");
  EXPECT_EQ(parts[1].first.to_string(), "-5.00");
  EXPECT_EQ(parts[1].second, "Dining");
  EXPECT_EQ(split.amount.to_string(), "-20.00");

  // An id missing from the map gives one part, made of the row's own amount and category, so a
  // caller can loop without a special case.
  Transaction whole = full_row("1:1", "spend", "-7.25");
  parts = category_parts(whole, by_row);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].first.to_string(), "-7.25");
  EXPECT_EQ(parts[0].second, "Groceries");

  // The map does hold parts for this id, but a transfer is not divided. It yields a single part
  // with its empty category, not "Uncategorized".
  Transaction other_kind = full_row("1:2", "transfer", "-2");
  other_kind.category = "";
  parts = category_parts(other_kind, by_row);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].second, "");
}

}  // namespace
}  // namespace vault_core::budget
