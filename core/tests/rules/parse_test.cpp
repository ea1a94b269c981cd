/*
 * Feeds rule text to the parser and checks both the rules that come out and what they match. One
 * group holds the built-in rule text to a hand-written table, to its line layout and to the rule
 * that wins for sample lines. The other uses small texts to pin error messages, targets, comments,
 * cheque amounts and patterns. The last test compares the byte-level shortcuts in the rules with
 * the pattern engine itself. Successful parses go through one shared helper, and line numbers,
 * counted from 1, tie each rule back to its text.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/decimal.h"
#include "model/categories.h"
#include "rules/parse.h"
#include "rules/starter_rules.h"
#include "test_helpers.h"

namespace vault_core::rules {
namespace {

using testing::dec;

// Reports a failed parse as a test failure but does not stop the caller: ASSERT macros need a
// function returning void, and this one returns the rules. After a failure the caller gets an
// empty list, so check the size before indexing into the result.
std::vector<Rule> parsed(std::string_view text) {
  auto rules = parse_rules(text);
  EXPECT_TRUE(rules.has_value()) << (rules ? "" : rules.error().message);
  return rules ? std::move(*rules) : std::vector<Rule>{};
}

// One expected built-in rule. The line is its place in the whole rule text, with comment and blank
// lines counted, so a line inserted in that text shifts the number of every row below it. A text
// starting with "re:" stands for a pattern.
struct StarterRow {
  std::size_t line;
  std::string_view looks_for;
  std::string_view kind;
  std::string_view category;
  std::string_view label;
};

// Written from the published list of built-in rules, not from the text itself.
const StarterRow STARTER_TABLE[] = {
    {8, "ONLINE TRANSFER", "transfer", "", ""},
    {9, "TRANSFER TO", "transfer", "", ""},
    {10, "TRANSFER FROM", "transfer", "", ""},
    {11, "INTERNAL TRANSFER", "transfer", "", ""},
    {14, "CREDIT CARD PAYMENT", "card_payment", "", "Card"},
    {15, "CARD PAYMENT", "card_payment", "", "Card"},
    {16, "AUTOPAY TO CARD", "card_payment", "", "Card"},
    {17, "PAYMENT TO CARD", "card_payment", "", "Card"},
    {18, "CRCARDPMT", "card_payment", "", "Card"},
    {19, "re:\\bEPAY\\b", "card_payment", "", "Card"},
    {22, "PAYROLL", "income", "Wages", ""},
    {23, "DIRECT DEP", "income", "Wages", ""},
    {24, "UI BENEFIT", "income", "Benefits", ""},
    {25, "UNEMPLOYMENT", "income", "Benefits", ""},
    {26, "re:\\bDUA\\b", "income", "Benefits", ""},
    {29, "re:\\bATM\\b", "spend", "Cash/ATM", ""},
    {30, "CASH WITHDRAWAL", "spend", "Cash/ATM", ""},
    {33, "NETFLIX", "spend", "Subscriptions", "Streaming"},
    {34, "SPOTIFY", "spend", "Subscriptions", "Music"},
    {35, "HULU", "spend", "Subscriptions", "Streaming"},
    {36, "DISNEY PLUS", "spend", "Subscriptions", "Streaming"},
    {37, "APPLE.COM/BILL", "spend", "Subscriptions", "App store"},
    {38, "GOOGLE *", "spend", "Subscriptions", "App store"},
    {39, "AMAZON PRIME", "spend", "Subscriptions", "Prime"},
    {42, "WHOLE FOODS", "spend", "Groceries", ""},
    {43, "TRADER JOE", "spend", "Groceries", ""},
    {44, "MARKET BASKET", "spend", "Groceries", ""},
    {45, "STOP & SHOP", "spend", "Groceries", ""},
    {46, "SUPERMARKET", "spend", "Groceries", ""},
    {47, "GROCERY", "spend", "Groceries", ""},
    {48, "STARBUCKS", "spend", "Dining", ""},
    {49, "DUNKIN", "spend", "Dining", ""},
    {50, "DOORDASH", "spend", "Dining", ""},
    {51, "UBER EATS", "spend", "Dining", ""},
    {52, "GRUBHUB", "spend", "Dining", ""},
    {53, "RESTAURANT", "spend", "Dining", ""},
    {56, "UBER", "spend", "Transport", ""},
    {57, "LYFT", "spend", "Transport", ""},
    {58, "re:\\bSHELL\\b", "spend", "Transport", ""},
    {59, "EXXON", "spend", "Transport", ""},
    {60, "re:\\bMOBIL\\b", "spend", "Transport", ""},
    {61, "SUNOCO", "spend", "Transport", ""},
    {62, "PARKING", "spend", "Transport", ""},
    {63, "E-ZPASS", "spend", "Transport", ""},
    {64, "MBTA", "spend", "Transport", ""},
    {67, "re:\\bELECTRIC\\b", "spend", "Utilities", ""},
    {68, "NATIONAL GRID", "spend", "Utilities", ""},
    {69, "EVERSOURCE", "spend", "Utilities", ""},
    {70, "COMCAST", "spend", "Utilities", ""},
    {71, "XFINITY", "spend", "Utilities", ""},
    {72, "VERIZON", "spend", "Utilities", ""},
    {73, "re:\\bWATER\\b", "spend", "Utilities", ""},
    {74, "INSURANCE", "spend", "Insurance", ""},
    {75, "GEICO", "spend", "Insurance", ""},
    {76, "PROGRESSIVE", "spend", "Insurance", ""},
    {79, "CVS", "spend", "Health", ""},
    {80, "WALGREENS", "spend", "Health", ""},
    {81, "PHARMACY", "spend", "Health", ""},
    {82, "AMAZON", "spend", "Shopping", ""},
    {83, "TARGET", "spend", "Shopping", ""},
    {84, "WALMART", "spend", "Shopping", ""},
    {85, "COSTCO", "spend", "Shopping", ""},
    {89, "re:\\bMORTGAGE\\b", "spend", "Housing", ""},
    {90, "re:\\bRENT\\b", "spend", "Housing", ""},
    {91, "PROPERTY MGMT", "spend", "Housing", ""},
    {92, "re:\\bGROCER(Y|S)?\\b", "spend", "Groceries", ""},
    {93, "re:\\bPANTRY\\b", "spend", "Groceries", ""},
    {94, "re:\\bMARKET\\b", "spend", "Groceries", ""},
    {95, "re:\\bFOODS\\b", "spend", "Groceries", ""},
    {96, "re:\\b(DINER|BISTRO|CAFE|TACO|NOODLE|PIZZA|PIZZERIA|GRILL|BAKERY|RESTAURANT|BURGER|SUSHI|COFFEE)\\b", "spend", "Dining", ""},
    {97, "FUEL", "spend", "Transport", ""},
    {98, "re:\\bGAS\\b", "spend", "Transport", ""},
    {99, "re:\\bTRANSIT\\b", "spend", "Transport", ""},
    {100, "re:\\bPARKING\\b", "spend", "Transport", ""},
    {101, "re:\\bGARAGE\\b", "spend", "Transport", ""},
    {102, "AUTO REPAIR", "spend", "Transport", ""},
    {103, "re:\\b(DENTAL|DENTIST|CLINIC|OPTICAL)\\b", "spend", "Health", ""},
    {104, "POWER AND LIGHT", "spend", "Utilities", ""},
    {105, "re:\\bELECTRIC\\b", "spend", "Utilities", ""},
    {106, "WATERWORKS", "spend", "Utilities", ""},
    {107, "re:\\bUTILITY\\b", "spend", "Utilities", ""},
    {108, "re:\\bINTERNET\\b", "spend", "Utilities", ""},
    {109, "re:\\bWIRELESS\\b", "spend", "Utilities", ""},
    {110, "re:\\bMARKETPLACE\\b", "spend", "Shopping", ""},
    {111, "re:\\b(OUTFITTERS|HARDWARE|HOMEGOODS|DEPOT)\\b", "spend", "Shopping", ""},
    {112, "re:\\bSTREAM\\w*\\b", "spend", "Subscriptions", "Streaming"},
    {113, "re:\\bMUSIC\\b", "spend", "Subscriptions", "Music"},
    {114, "re:\\bGYM\\b", "spend", "Subscriptions", ""},
};

// Rows and rules are paired by position, so the table must keep the order of the rule text. The
// size is asserted first because the loop indexes both lists with the same counter. For "re:" rows
// the pattern text itself is not compared, just the line, kind, category and label.
TEST(StarterRules, ParsesToTheListedRules) {
  const std::vector<Rule> rules = parsed(STARTER_RULES);
  ASSERT_EQ(rules.size(), std::size(STARTER_TABLE));
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const StarterRow& want = STARTER_TABLE[i];
    const Rule& got = rules[i];
    SCOPED_TRACE(std::string(want.looks_for));
    EXPECT_EQ(got.line, want.line);
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.category, want.category);
    EXPECT_EQ(got.label, want.label);
    EXPECT_FALSE(got.check_amount);
    ASSERT_TRUE(got.pattern);
    // A plain-text rule finds its own text in any case, inside a longer line.
    if (!want.looks_for.starts_with("re:")) {
      const std::string text(want.looks_for);
      // The text is wrapped in other words here and lowered below, and the amount changes sign
      // between the two calls, so neither position, case nor sign may matter to a plain-text rule.
      EXPECT_TRUE(got.matches("POS " + text + " #123", dec("-1.00"), false));
      std::string lower;
      // tolower is undefined for negative values, which a plain char can hold, hence the cast to
      // unsigned char first.
      for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_TRUE(got.matches(lower, dec("1.00"), false));
    }
  }
}

TEST(StarterRules, KindsAndLayout) {
  const std::vector<Rule> rules = parsed(STARTER_RULES);
  std::map<std::string, int> kinds;
  for (const Rule& r : rules) ++kinds[r.kind];
  // The counts add up to 73 + 6 + 5 + 4 = 88 rules. With the 16 comment lines and 10 blank lines
  // listed below, that makes the 114 lines expected at the end, so adding a rule means updating
  // the kind count, the line sets and the total together.
  EXPECT_EQ(kinds, (std::map<std::string, int>{
                       {"spend", 73}, {"card_payment", 6}, {"income", 5}, {"transfer", 4}}));

  const std::set<std::size_t> comments = {1, 2, 3, 4, 5, 7, 13, 21, 28, 32, 41, 55, 66, 78, 87, 88};
  const std::set<std::size_t> blanks = {6, 12, 20, 27, 31, 40, 54, 65, 77, 86};
  // The loop below relies on this final line feed. Without it the last find would return npos, end
  // + 1 would wrap round to 0, and the walk would start again from the top without ever ending.
  ASSERT_TRUE(STARTER_RULES.ends_with('\n'));
  std::size_t number = 0;
  std::size_t start = 0;
  std::size_t rule_column = 0;
  while (start < STARTER_RULES.size()) {
    const std::size_t end = STARTER_RULES.find('\n', start);
    const std::string_view line = STARTER_RULES.substr(start, end - start);
    start = end + 1;
    ++number;
    SCOPED_TRACE(number);
    EXPECT_EQ(line.starts_with('#'), comments.contains(number));
    EXPECT_EQ(line.empty(), blanks.contains(number));
    EXPECT_FALSE(line.ends_with(' '));
    if (!line.empty() && !line.starts_with('#')) {
      // Every rule's arrow stands in one column.
      const std::size_t arrow = line.find("=>");
      // Zero means that no rule line has been seen yet; the first one sets the column and the
      // later ones are held to it. A line without an arrow gives npos and so fails the comparison.
      if (rule_column == 0) rule_column = arrow;
      EXPECT_EQ(arrow, rule_column);
    }
  }
  EXPECT_EQ(number, 114u);
}

TEST(StarterRules, ShadowedAndPatternRules) {
  const std::vector<Rule> rules = parsed(STARTER_RULES);
  // Walks the list in order and returns the first rule that matches, so the cases below pin
  // precedence as well as matching. The fixed amount and the false cheque flag play no part, since
  // no built-in rule has a cheque amount. The pointer refers into the rules vector above.
  auto first = [&](std::string_view text) -> const Rule* {
    for (const Rule& r : rules)
      if (r.matches(text, dec("-5.00"), false)) return &r;
    return nullptr;
  };
  struct Case {
    std::string_view text;
    std::size_t line;  // 0: no rule matches
  } cases[] = {
      {"CITY PARKING GARAGE", 62},         // the plain rule wins over the later word rule
      {"EPAY 4471", 19},
      {"REPAY LOAN", 0},                   // \b keeps EPAY from matching inside a word
      {"Google *Cloud", 38},
      {"GOOGLE STORAGE", 0},               // "*" is literal
      {"corner bistro", 96},
      {"STREAMING CO", 112},
      {"SHELLFISH SHACK", 0},
      {"Shell Oil 123", 58},
      {"ELECTRIC CO", 67},
      {"UBER EATS 55", 51},               // before the plain UBER rule
      {"AMAZON PRIME MEMBERSHIP", 39},
      {"AMAZON MKTP", 82},
      {"PAYROLL ACME", 22},
  };
  for (const Case& c : cases) {
    const Rule* r = first(c.text);
    // Rule lines count from 1, which leaves 0 free to mean that nothing matched.
    EXPECT_EQ(r ? r->line : 0, c.line) << c.text;
  }
}

TEST(ParseRules, Errors) {
  // The error message lists every category in this order, so adding, renaming or moving a category
  // changes the expected text here.
  const std::string categories =
      "Housing, Support, Utilities, Insurance, Education/childcare, Groceries, Dining, "
      "Shopping, Transport, Health, Personal, Subscriptions, Cash/ATM, Card interest and fees, "
      "Uncategorized";
  // The rows also show how a line is taken apart. It splits at the first arrow, so "a => b =>
  // transfer" has the target "b => transfer". The target is then cut at its first bar before the
  // category is looked up, which is why "Groceries and more | Food" is reported without "Food". A
  // payment needs the colon and a name: "card payment" alone is taken for a category, and a name
  // standing only after the bar does not count.
  struct Case {
    std::string_view text;
    // An owning string, because several messages are joined from a literal and the category list;
    // a view would be left pointing at a destroyed temporary.
    std::string message;
  } cases[] = {
      {"no arrow here", "rules line 1: expected 'what to look for => where it goes'"},
      {"# 1\n# 2\n# 3\n# 4\n# 5\n# 6\n# 7\n# 8\nbad line\n",
       "rules line 9: expected 'what to look for => where it goes'"},
      {"re:(unbalanced => Housing", "rules line 1: the regular expression does not compile"},
      {"  => transfer", "rules line 1: nothing to look for"},
      {"X => income:", "rules line 1: income type must be one of Wages, Self-employment, "
                       "Benefits, Other"},
      {"X => income: salary", "rules line 1: income type must be one of Wages, "
                              "Self-employment, Benefits, Other"},
      {"X => card payment:", "rules line 1: give the payment a generic label, e.g. "
                             "'card payment: Card A'"},
      {"X => loan payment:   | Car", "rules line 1: give the payment a generic label, e.g. "
                                     "'card payment: Card A'"},
      {"X => card payment", "rules line 1: 'card payment' is not a category; use one of " +
                                categories},
      {"X => Groceries and more | Food",
       "rules line 1: 'Groceries and more' is not a category; use one of " + categories},
      {"X => transfer: savings",
       "rules line 1: 'transfer: savings' is not a category; use one of " + categories},
      {"a => b => transfer",
       "rules line 1: 'b => transfer' is not a category; use one of " + categories},
      // The left side is judged first.
      {"=> nowhere", "rules line 1: nothing to look for"},
      // A good rule after a bad line is never reached; a bad line after good ones is reported.
      {"A => Housing\n\nB => nowhere\nC => Dining\n",
       "rules line 3: 'nowhere' is not a category; use one of " + categories},
      {"A => Housing\r\nB\r\n", "rules line 2: expected 'what to look for => where it goes'"},
  };
  for (const Case& c : cases) {
    auto rules = parse_rules(c.text);
    // The error may be read only after a failed parse, so a text that is wrongly accepted ends the
    // test here.
    ASSERT_FALSE(rules.has_value()) << c.text;
    EXPECT_EQ(rules.error().message, c.message) << c.text;
    EXPECT_EQ(rules.error().text(), c.message);
  }
}

// Targets are compared without regard to case, and short names lead to the full category: "ATM"
// and "cash" both give Cash/ATM, and "income: DUA" gives Benefits. The label is all that follows
// the first bar, so "Night out | late" stays whole. Payments differ: their label comes from after
// the colon, and text after a bar is dropped, so "Card A | ignored" gives "Card A".
TEST(ParseRules, Targets) {
  struct Case {
    std::string_view target;
    std::string_view kind;
    std::string_view category;
    std::string_view label;
  } cases[] = {
      {"transfer", "transfer", "", ""},
      {"TRANSFER | own", "transfer", "", "own"},
      {"groceries", "spend", "Groceries", ""},
      {"ATM", "spend", "Cash/ATM", ""},
      {"cash", "spend", "Cash/ATM", ""},
      {"Interest and fees", "spend", "Card interest and fees", ""},
      {"fees", "spend", "Card interest and fees", ""},
      {"interest", "spend", "Card interest and fees", ""},
      {"childcare", "spend", "Education/childcare", ""},
      {"education", "spend", "Education/childcare", ""},
      {"EDUCATION/CHILDCARE", "spend", "Education/childcare", ""},
      {"Dining | Night out | late", "spend", "Dining", "Night out | late"},
      {"income: payroll", "income", "Wages", ""},
      {"INCOME: other", "income", "Other", ""},
      {"income:self-employment|Side work", "income", "Self-employment", "Side work"},
      {"income: DUA", "income", "Benefits", ""},
      {"income: unemployment", "income", "Benefits", ""},
      {"card payment: Card A | ignored", "card_payment", "", "Card A"},
      {"Loan Payment: Car loan", "loan_payment", "", "Car loan"},
  };
  for (const Case& c : cases) {
    // The view is turned into a string first, since joining a string and a string_view with + is
    // not available in the language versions before C++26.
    const std::vector<Rule> rules = parsed(std::string("X => ") + std::string(c.target));
    ASSERT_EQ(rules.size(), 1u) << c.target;
    EXPECT_EQ(rules[0].kind, c.kind) << c.target;
    EXPECT_EQ(rules[0].category, c.category) << c.target;
    EXPECT_EQ(rules[0].label, c.label) << c.target;
  }
}

TEST(ParseRules, LinesCommentsAndLineEnds) {
  const std::vector<Rule> rules = parsed(
      "# heading\n"
      "\n"
      "   # indented comment\n"
      "ONLINE TRANSFER => transfer  # own accounts\n"
      "A #1 => Shopping\r\n"
      "\t\r\n"
      "last => Dining");  // no final line feed
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules[0].line, 4u);
  EXPECT_EQ(rules[0].kind, "transfer");
  EXPECT_EQ(rules[0].label, "");
  EXPECT_TRUE(rules[0].matches("online transfer to savings", dec("-1.00"), false));
  EXPECT_EQ(rules[1].line, 5u);
  EXPECT_TRUE(rules[1].matches("shop a #1 downtown", dec("-1.00"), false));
  // The "#" in "A #1" belongs to the text looked for and does not start a comment, so the same
  // words without it must not match.
  EXPECT_FALSE(rules[1].matches("shop a 1", dec("-1.00"), false));
  EXPECT_EQ(rules[2].line, 7u);

  EXPECT_TRUE(parsed("").empty());
  EXPECT_TRUE(parsed("\n\n# only comments\n").empty());
  // CRLF and LF texts parse alike.
  const auto crlf = parsed("A => Housing\r\nB => Dining | x\r\n");
  const auto lf = parsed("A => Housing\nB => Dining | x\n");
  ASSERT_EQ(crlf.size(), lf.size());
  for (std::size_t i = 0; i < lf.size(); ++i) {
    EXPECT_EQ(crlf[i].line, lf[i].line);
    EXPECT_EQ(crlf[i].category, lf[i].category);
    EXPECT_EQ(crlf[i].label, lf[i].label);
  }
}

// "check" followed by an amount with two decimals makes a rule on the amount instead of the text.
// Such a rule has check_amount set and no pattern, so code that walks a list must look at
// check_amount before it uses the pattern.
TEST(ParseRules, CheckRules) {
  const std::vector<Rule> rules = parsed("CHECK 120.00 => Housing\ncheck 120 => Dining\n");
  ASSERT_EQ(rules.size(), 2u);
  const Rule& check = rules[0];
  ASSERT_TRUE(check.check_amount);
  EXPECT_FALSE(check.pattern);
  EXPECT_EQ(*check.check_amount, dec("120"));
  // The text plays no part in a cheque rule, and even an empty one matches. What counts is the
  // cheque flag and the size of the amount, so -120.00 and 120.0 both match while -120.01 does
  // not.
  EXPECT_TRUE(check.matches("CHECK 1043", dec("-120.00"), true));
  EXPECT_TRUE(check.matches("", dec("120.0"), true));
  EXPECT_FALSE(check.matches("CHECK 120.00", dec("-120.00"), false));
  EXPECT_FALSE(check.matches("CHECK 1043", dec("-120.01"), true));

  // Without two decimals it is plain text.
  const Rule& plain = rules[1];
  EXPECT_FALSE(plain.check_amount);
  EXPECT_TRUE(plain.matches("Check 120 paid", dec("-5.00"), false));
  // Neither the cheque flag nor an amount of 120 makes this rule match, because its text "check
  // 120" is missing from the line.
  EXPECT_FALSE(plain.matches("check 121", dec("-120.00"), true));

  // Amount forms the amount reader takes, magnitude only.
  for (std::string_view left : {"check $1,200.00", "Check\t(1,200.00)", "CHECK 1,200.00 DR"}) {
    const auto r = parsed(std::string(left) + " => Housing");
    ASSERT_EQ(r.size(), 1u) << left;
    ASSERT_TRUE(r[0].check_amount) << left;
    // The parentheses and the DR mark leave no minus sign behind: the stored amount is plain 1200,
    // ready to be compared with the absolute value of a line's amount.
    EXPECT_EQ(*r[0].check_amount, dec("1200")) << left;
  }
  // "check" must be followed by white space, and must not stand alone.
  for (std::string_view left : {"check120.00", "check"}) {
    const auto r = parsed(std::string(left) + " => Housing");
    ASSERT_EQ(r.size(), 1u) << left;
    EXPECT_FALSE(r[0].check_amount) << left;
    EXPECT_TRUE(r[0].matches(left, dec("-120.00"), true)) << left;
  }
}

TEST(ParseRules, PatternRules) {
  // The "re:" prefix may be in either case, and matching ignores case as well. White space around
  // the pattern is trimmed: the third rule finds "B" although its source has spaces on both sides
  // of "a|b".
  const std::vector<Rule> rules =
      parsed("RE:\\bRENT\\b => Housing\nre: => Dining\nre:  a|b  => Shopping\n");
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_TRUE(rules[0].matches("monthly rent payment", dec("-900.00"), false));
  // In "RENTAL" the T is followed by another letter, so there is no word boundary for the closing
  // \b.
  EXPECT_FALSE(rules[0].matches("RENTAL CAR", dec("-900.00"), false));
  // "re:" alone matches every text, the empty one too.
  EXPECT_TRUE(rules[1].matches("", dec("0"), false));
  EXPECT_TRUE(rules[1].matches("anything", dec("1"), true));
  // A bar on the left belongs to the pattern.
  EXPECT_EQ(rules[2].category, "Shopping");
  EXPECT_TRUE(rules[2].matches("B", dec("-1"), false));
  EXPECT_FALSE(rules[2].matches("c", dec("-1"), false));
}

TEST(ParseRules, StepLimitGivesUpAsNotFound) {
  // The first alternative retries 2^20 ways at every start before "b" can be tried: the text
  // holds a match, but the search gives up at its step limit, which counts as not found.
  const std::vector<Rule> rules = parsed("re:(a+)+c|b => Housing\n");
  ASSERT_EQ(rules.size(), 1u);
  // On a short run the failed tries of the first alternative stay under the limit, so the search
  // gets as far as "b". The longer run below differs only in the number of tries.
  EXPECT_TRUE(rules[0].matches("aab", dec("-1"), false));
  EXPECT_FALSE(rules[0].matches(std::string(20, 'a') + "b", dec("-1"), false));
  // A plain-text rule is not held to that limit.
  const std::vector<Rule> plain = parsed("aaaaaaaaaaaaaaaaaaaab => Housing\n");
  // The text has many more leading letters than the rule, so a search meets long partial matches
  // at start after start before it reaches the real one near the end. It must still answer yes.
  EXPECT_TRUE(plain[0].matches(std::string(40, 'a') + "b", dec("-1"), false));
}

// Lines that are all ASCII skip the pattern engine when a byte comparison already gives its
// answer; the answers must be the engine's own, whatever the pattern.
TEST(ParseRules, AsciiShortcutsAgreeWithTheEngine) {
  // Many of these patterns look as if they need a certain word but do not. In "AB{0}C" the B is
  // repeated zero times, so "ACC" matches without holding "AB"; in "AB|X" a lone "x" is enough; in
  // "(A|)" one choice is empty. Others hide a bracket or bar inside a quote, a comment or a
  // character class, where it has no grouping meaning. A shortcut that reads words out of a
  // pattern has to get these right or leave them to the engine.
  const char* const patterns[] = {
      "re:\\bRENT\\b",           "re:\\bGROCER(Y|S)?\\b",   "re:\\bSTREAM\\w*\\b",
      "re:\\b(DENTAL|CLINIC)\\b", "re:\\b(?:A|B)\\b",         "re:\\b(A|)\\b",
      "re:\\bAB|X",               "re:\\bAB\\Q(\\E|X",         "re:\\bAB(?#()|X",
      "re:\\bAB(?x) C",           "re:\\bA?B",                "re:\\bAB{0}C",
      "re:\\bAB[(]|X",            "re:\\bAB[]|(]|X",           "re:\\bAB(?=C)|X",
      "re:\\bAB(?-i)C",           "re:\\bab\\b",              "Plain Words",
      "re:^AMZN",                "re:^AB?",                 "re:^AB|X",
      "re:\\b42\\b",               "re:\\b(A|AB)\\b",           "re:\\b(?:RENT|AB_)\\b",
      "re:\\bA\\\\b",              "Caf\xC3\xA9",             "\xE2\x84\xAA",
      "\xC5\xBFT",                "AB \xC3\xA9",
  };
  // The texts put the same words in different settings: inside longer words, next to digits,
  // hyphens and underscores, and in other cases. An underscore or digit is a word character, so
  // "RENT_" and "9rent" have no boundary beside the word, while "rent-9" has one. The plain "k"
  // and "st" meet patterns whose special letters fold to k and s.
  const char* const texts[] = {
      "",      "RENT",       "rental", "Monthly rent due", "x",  "AB",         "ab c",
      "abc",   "ACC",        "b",      "GROCERS",          "grocer", "STREAMING now",
      "DENTAL", "clinic 9", "A", "ac", "xyz", "plain words here", "PLAIN  WORDS",
      "RENT_",  "9rent",    "rent-9", "amzn mktp", "x AMZN", "42", "x42y", "a-42", "k",
      "st",     "cafe",     "ab_",    "a\\b",    "CAF\xC3\x89", "\xE2\x84\xAA", "\xC5\xBFt",
  };
  for (const char* p : patterns) {
    const std::vector<Rule> rules = parsed(std::string(p) + " => Housing");
    ASSERT_EQ(rules.size(), 1u) << p;
    const Rule& rule = rules[0];
    for (const char* t : texts) {
      // The result has two levels: the outer one says whether the search finished within its step
      // limit, the inner one whether it found a match. Only both together count as found, so a
      // search that gives up expects false from finds as well.
      auto engine = rule.pattern->try_find(t, 0, rule.step_limit);
      const bool expected = engine.has_value() && engine->has_value();
      EXPECT_EQ(rule.finds(SearchText(t)), expected) << p << " on " << t;
    }
  }
  // The built-in word rules do take the shortcut.
  const std::vector<Rule> starter = parsed(STARTER_RULES);
  // Agreement alone would also hold if no rule ever took a shortcut, so these two counts make sure
  // that the built-in rules still carry the words that the shortcuts work from. Simplifying the
  // built-in patterns or the word extraction can bring the counts under these floors.
  std::size_t with_words = 0;
  for (const Rule& r : starter) with_words += !r.ascii_needs_one_of.empty();
  EXPECT_GT(with_words, 25u);
  std::size_t whole = 0;
  for (const Rule& r : starter) whole += !r.ascii_whole_words.empty();
  EXPECT_GT(whole, 20u);
  // A long text asks the engine even when the bytes hold the word.
  const std::string long_text = std::string(600, '.') + " RENT";
  for (const Rule& r : starter) {
    auto engine = r.pattern->try_find(long_text, 0, r.step_limit);
    EXPECT_EQ(r.finds(SearchText(long_text)), engine.has_value() && engine->has_value())
        << "line " << r.line << " on a long text";
  }
  // The same texts now meet the real built-in patterns, which covers plain-text and word rules
  // beyond the hand-picked patterns above.
  for (const Rule& r : starter) {
    for (const char* t : texts) {
      auto engine = r.pattern->try_find(t, 0, r.step_limit);
      EXPECT_EQ(r.finds(SearchText(t)), engine.has_value() && engine->has_value())
          << "line " << r.line << " on " << t;
    }
  }
}

}  // namespace
}  // namespace vault_core::rules
