/*
 * Checks the fault messages for a list of merchant rules, and the record that keeps earlier lists
 * for undo. A table feeds rule lists to merchant_rule_problems and compares the messages, which
 * number the rules from 1. The history tests drive replace and undo on a fresh MerchantRules, then
 * compare its current rules and its history, which runs from oldest to newest.
 */
#include "budget/merchant_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vault_core::budget {
namespace {

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Whole vectors are compared, so the wording, number and order of the messages all count. Lengths
// are in characters, not bytes: the accented match has 5 bytes but 3 characters and passes. The
// match is trimmed first, so "ab " counts as 2. A name of 61 blanks counts as no name but is still
// measured untrimmed, which gives two messages.
TEST(MerchantRuleChecks, ReportsEveryProblemRuleByRule) {
  struct Case {
    const char* what;
    std::vector<MerchantRule> rules;
    std::vector<std::string> problems;
  };
  const Case cases[] = {
      {"empty list", {}, {}},
      {"short match, nothing to give",
       {{"ab ", "", ""}},
       {"rule 1: what to look for needs at least 3 characters",
        "rule 1: give a new name, a category, or both"}},
      {"trimmed match with a category", {{" tea ", "", "Dining"}}, {}},
      {"match with a name", {{"coffee", "Coffee", ""}}, {}},
      {"accented three characters", {{"\xC3\xA9t\xC3\xA9", "Summer", ""}}, {}},
      {"category in lower case",
       {{"tesco", "", "groceries"}},
       {"rule 1: 'groceries' is not a budget category"}},
      {"category with a trailing blank",
       {{"tesco", "Tesco", "Dining "}},
       {"rule 1: 'Dining ' is not a budget category"}},
      {"a category of blanks is not empty",
       {{"tesco", "", "  "}},
       {"rule 1: '  ' is not a budget category"}},
      {"60 characters", {{"shop", repeat("a", 60), ""}}, {}},
      {"60 two-byte characters", {{"shop", repeat("\xC3\xA9", 60), ""}}, {}},
      {"61 characters",
       {{"shop", repeat("a", 61), ""}},
       {"rule 1: the name is longer than 60 characters"}},
      {"61 blanks and no category",
       {{"shop", repeat(" ", 61), ""}},
       {"rule 1: give a new name, a category, or both",
        "rule 1: the name is longer than 60 characters"}},
      {"name ending in a line feed", {{"shop", "Shop\n", ""}}, {"rule 1: one line only"}},
      {"match ending in a line feed is trimmed", {{"shop\n", "Shop", ""}}, {}},
      {"line feed inside both, said once", {{"sh\nop", "Sh\nop", ""}}, {"rule 1: one line only"}},
      {"a carriage return is no line break", {{"sh\rop", "Sh\rop", ""}}, {}},
      {"only the third is faulty",
       {{"aaa", "A", ""}, {"bbb", "", "Dining"}, {"c", "", "dining"}},
       {"rule 3: what to look for needs at least 3 characters",
        "rule 3: 'dining' is not a budget category"}},
      {"every rule is looked at",
       {{"x", "X", ""}, {"yyy", "", ""}},
       {"rule 1: what to look for needs at least 3 characters",
        "rule 2: give a new name, a category, or both"}},
  };
  for (const Case& c : cases) EXPECT_EQ(merchant_rule_problems(c.rules), c.problems) << c.what;
}

std::vector<MerchantRule> list(int k) { return {{"shop " + std::to_string(k), "", "Shopping"}}; }

TEST(MerchantRulesHistory, KeepsTheTwentyNewestEarlierLists) {
  MerchantRules record;
  for (int k = 1; k <= 25; ++k) record.replace(list(k));
  EXPECT_EQ(record.rules, list(25));
  // The 25 calls put aside the empty starting list and lists 1 to 24. The oldest five of these
  // drop out, so history[0] is list 5 and history[19] is list 24.
  ASSERT_EQ(record.history.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(record.history[i], list(i + 5)) << i;
}

TEST(MerchantRulesHistory, UndoTakesTheNewestBackAndCannotRedo) {
  MerchantRules record;
  EXPECT_FALSE(record.undo());
  EXPECT_EQ(record, MerchantRules{});

  record.replace(list(1));
  record.replace(list(2));
  record.replace(list(2));  // an equal list is remembered too
  EXPECT_EQ(record.history.size(), 3u);
  // The third replace put aside a list equal to the new one, so this undo shortens the history but
  // leaves the rules at list 2.
  EXPECT_TRUE(record.undo());
  EXPECT_EQ(record.rules, list(2));
  EXPECT_TRUE(record.undo());
  EXPECT_EQ(record.rules, list(1));
  EXPECT_TRUE(record.undo());
  EXPECT_EQ(record, MerchantRules{});
  EXPECT_FALSE(record.undo());

  // Replacing nothing with nothing still adds an entry; the inner braces below stand for that one
  // empty list.
  record.replace({});
  EXPECT_TRUE(record.rules.empty());
  EXPECT_EQ(record.history, std::vector<std::vector<MerchantRule>>{{}});
}

}  // namespace
}  // namespace vault_core::budget
