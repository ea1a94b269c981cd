/*
 * Checks the budget records kept in the vault: the plan, the merchant rules and the splits. Each
 * is held as a single object that a save replaces in place, and reading one that was never saved
 * gives a default without creating it. Rules and splits also carry their earlier states, which
 * undo brings back newest first until none is left.
 */
#include "library/budget_records.h"

#include <gtest/gtest.h>

#include "budget/json_forms.h"
#include "library/splits.h"
#include "library_fixture.h"

namespace vault_core::library {
namespace {

using budget::MerchantRule;
using testing::dec;

class BudgetRecords : public testing::LibraryTest {};

// A list of one rule that differs by name, so a list found in the history can be traced to the
// save that made it.
std::vector<MerchantRule> rules_named(const std::string& name) {
  return {{"shop " + name, "Shop " + name, "Shopping"}};
}

TEST_F(BudgetRecords, ReadingDefaultsWritesNothing) {
  EXPECT_EQ(budget_plan(vault_).value(), budget::Plan{});
  EXPECT_EQ(merchant_rules(vault_).value(), budget::MerchantRules{});
  EXPECT_EQ(splits(vault_).value(), budget::Splits{});
  EXPECT_EQ(undo_merchant_rules(vault_).value(), std::nullopt);
  EXPECT_EQ(undo_splits(vault_).value(), std::nullopt);
  // Asks for items of every kind, so a default stored by any of the reads or undos above would
  // show.
  EXPECT_TRUE(vault_.items().empty());
}

TEST_F(BudgetRecords, ThePlanIsOneObjectReplacedInPlace) {
  budget::Plan plan;
  plan.include_theirs = true;
  ASSERT_EQ(save_budget_plan(vault_, plan).value(), plan);
  const auto first = vault_.items("budget");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].second["name"], "budget plan");
  plan.separate_income = {"Pay"};
  ASSERT_TRUE(save_budget_plan(vault_, plan).has_value());
  const auto second = vault_.items("budget");
  ASSERT_EQ(second.size(), 1u);
  // The same id after the second save shows a replacement, not a new object beside the old one.
  EXPECT_EQ(second[0].first, first[0].first);
  EXPECT_EQ(budget_plan(vault_).value(), plan);

  budget::Plan bad = plan;
  // The pair of limits, one of them negative and both on Dining, draws more than one objection.
  // The message joins them with "; ".
  bad.limits = {{"", {"Dining"}, dec("-5"), false, {}}, {"", {"Dining"}, dec("10"), false, {}}};
  auto refused = save_budget_plan(vault_, bad);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().text().starts_with("not saved: ")) << refused.error().text();
  EXPECT_NE(refused.error().text().find("; "), std::string::npos) << refused.error().text();
  // A refused save leaves the last good plan in force.
  EXPECT_EQ(budget_plan(vault_).value(), plan);
}

TEST_F(BudgetRecords, MerchantRulesKeepTwentyEarlierListsAndUndoNewestFirst) {
  ASSERT_TRUE(save_merchant_rules(vault_, rules_named("a")).has_value());
  ASSERT_TRUE(save_merchant_rules(vault_, rules_named("b")).has_value());
  auto undone = undo_merchant_rules(vault_).value();
  ASSERT_TRUE(undone.has_value());
  EXPECT_EQ(undone->rules, rules_named("a"));
  // This is a history holding one empty list, the state before the first save, and not an empty
  // history. A second undo therefore still succeeds, and the third finds nothing.
  EXPECT_EQ(undone->history, (std::vector<std::vector<MerchantRule>>{{}}));
  EXPECT_EQ(merchant_rules(vault_).value(), *undone);
  ASSERT_TRUE(undo_merchant_rules(vault_).value().has_value());
  EXPECT_EQ(undo_merchant_rules(vault_).value(), std::nullopt);

  // 21 saves from empty: the empty list first current is gone, the 20 before the last stay.
  budget::MerchantRules last;
  // Each save moves the current list into the history. After 21 saves that would be the empty list
  // and lists 1 to 20; the limit of 20 drops the oldest, and list 21 is the current one.
  for (int i = 1; i <= 21; ++i) last = save_merchant_rules(vault_, rules_named(std::to_string(i))).value();
  ASSERT_EQ(last.history.size(), 20u);
  EXPECT_EQ(last.history.front(), rules_named("1"));
  EXPECT_EQ(last.history.back(), rules_named("20"));
  EXPECT_EQ(merchant_rules(vault_).value(), last);
  EXPECT_EQ(vault_.items("merchant_rules").size(), 1u);
  EXPECT_EQ(vault_.items("merchant_rules")[0].second["name"], "merchant rules");

  // Rules are counted from 1 in the message, and the stored list stays as it was.
  auto refused = save_merchant_rules(vault_, {{"", "", ""}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().text().starts_with("not saved: rule 1: ")) << refused.error().text();
  EXPECT_EQ(merchant_rules(vault_).value(), last);
}

TEST_F(BudgetRecords, SplitsUndoBringsBackEachEarlierMap) {
  budget::Splits record;
  record.set("s:0", {{"Groceries", dec("60.00")}, {"Shopping", dec("40.00")}});
  ASSERT_TRUE(store_splits(vault_, record).has_value());
  // Setting the same row again replaces its whole split. The earlier 60.00 and 40.00 live on only
  // in the stored history, which the first undo below reads.
  record.set("s:0", {{"Dining", dec("100.00")}, {"Health", dec("0.00")}});
  ASSERT_TRUE(store_splits(vault_, record).has_value());
  ASSERT_EQ(vault_.items("splits").size(), 1u);

  auto first = undo_splits(vault_).value();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->by_row.at("s:0")[0].category, "Groceries");
  EXPECT_EQ(first->by_row.at("s:0")[1].amount.to_string(), "40.00");
  auto second = undo_splits(vault_).value();
  ASSERT_TRUE(second.has_value());
  // The second undo reaches the state before the first save, an empty map, and after that there is
  // nothing to undo.
  EXPECT_TRUE(second->by_row.empty());
  EXPECT_EQ(undo_splits(vault_).value(), std::nullopt);
  EXPECT_EQ(splits(vault_).value(), budget::Splits{});
}

}  // namespace
}  // namespace vault_core::library
