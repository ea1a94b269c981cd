// The index must give, for every line, the rule that walking the list from first to last
// gives: over the lines of the readers' fixtures and over generated lines made of the rules'
// own words, their neighbours, and the characters that fold to ASCII letters.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "base/strings.h"
#include "base/text.h"
#include "readers/csv/parse_csv.h"
#include "readers/ofx/parse_ofx.h"
#include "rules/parse.h"
#include "rules/rule_index.h"
#include "rules/starter_rules.h"

namespace vault_core::rules {
namespace {

namespace fs = std::filesystem;

// A user's own rules after the built-in ones: plain texts (one not ASCII), patterns with and
// without words the index can look for, cheque rules, and texts that overlap built-in ones.
constexpr std::string_view kUserRules =
    "TRADER JOE => Groceries\n"
    "re:\\bUBER\\b => Transport\n"
    "re:^AMZN => Shopping\n"
    "check 120.00 => Housing | Landlord\n"
    "Caf\xC3\xA9 M\xC3\xBCller => Dining\n"
    "re:\\b(NETFLIX|HULU|SPOTIFY)\\b => Subscriptions | Streaming\n"
    "re:STORE #\\d+ => Shopping\n"
    "SQ * => Dining\n"
    "re:\\bGAS\\b => Utilities\n"
    "KIOSK => Personal\n"
    "re:\\bPHARMA\\w* => Health\n"
    "MERCHANT 4 => Shopping\n"
    "re:(?i)zoo|aquarium => Personal\n"
    "check 1,500.00 => Housing\n"
    "re:\\bSCHOOL\\b => Education/childcare\n"
    "re:\\bk\\b => Personal\n"
    "SUPPORT PAYMENT => Support\n"
    "re:\\bINSUR(ANCE|ER)\\b => Insurance\n"
    "re:[0-9]{4}$ => Personal\n"
    "HARDWARE => Shopping\n";

// Parses both texts as one, so the user rules follow the built-in ones in order and lose to them
// when both match. That makes 88 + 20 = 108 rules, above the 100 that the first test asserts. A
// failed parse gives an empty list.
std::vector<Rule> all_rules() {
  std::string text(STARTER_RULES);
  // Joining works only because the built-in text ends in a line feed; otherwise its last rule and
  // the first user rule would run together on one line.
  text += kUserRules;
  auto rules = parse_rules(text);
  EXPECT_TRUE(rules.has_value()) << (rules ? "" : rules.error().text());
  return rules ? *rules : std::vector<Rule>{};
}

// Collects the descriptions from all fixture files that parse. A file that a reader rejects is
// passed over without a failure, so the caller has to check that enough lines came back. The order
// in which a directory is listed is unspecified, so line positions can differ between machines.
std::vector<std::string> fixture_descriptions() {
  std::vector<std::string> out;
  const fs::path root = fs::path(CORE_TEST_DIR) / "readers";
  for (const char* dir : {"realdata", "golden"}) {
    for (const auto& entry : fs::directory_iterator(root / dir)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      const std::string ext = entry.path().extension().string();
      if (ext == ".csv") {
        if (auto r = readers::csv::parse_csv(s.str()))
          for (const auto& row : r->rows) out.push_back(row.description);
      } else if (ext != ".json" && ext != ".err" && ext != ".md") {
        if (auto r = readers::ofx::parse_ofx(s.str()))
          for (const auto& st : *r)
            for (const auto& row : st.rows) out.push_back(row.description);
      }
    }
  }
  return out;
}

std::vector<std::string> generated_descriptions(const std::vector<Rule>& rules) {
  std::vector<std::string> pieces = {
      " ",    "  ",  "#12",  "4",     "STORE", "x",    "\xE2\x84\xAA" /* KELVIN SIGN */,
      "\xC5\xBF" /* LONG S */, "\xC4\xB0" /* I WITH DOT */, "\xC4\xB1" /* DOTLESS I */,
      "\xC3\xA9", "-",  "_",    "1234",  "fee",   "Interest", "PAYMENT", "BAL XFER",
      "Thank You", "ma", "rket", "k",    "S",     "AMZN"};
  for (const Rule& rule : rules) {
    if (rule.ascii_literal) pieces.push_back(to_upper(*rule.ascii_literal));
    for (const auto& word : rule.ascii_needs_one_of) {
      pieces.push_back(word);
      // A word with an S added holds the word's bytes but is a different word, which separates
      // whole-word rules from plain containment.
      pieces.push_back(cat(to_upper(word), "S"));
    }
  }
  // With a fixed seed, mt19937 gives the same numbers on every platform, and taking remainders
  // avoids the library's distributions, whose results may differ. A failing line therefore comes
  // back on the next run with the same rules.
  std::mt19937 random(7);
  std::vector<std::string> out;
  for (int i = 0; i < 30000; ++i) {
    std::string line;
    const int n = 1 + static_cast<int>(random() % 5);
    for (int k = 0; k < n; ++k) line += pieces[random() % pieces.size()];
    out.push_back(std::move(line));
  }
  return out;
}

TEST(RuleIndex, AgreesWithTheWalkOnEveryLine) {
  const std::vector<Rule> rules = all_rules();
  ASSERT_GT(rules.size(), 100u);
  const RuleIndex index(rules);
  std::vector<std::string> lines = fixture_descriptions();
  ASSERT_GT(lines.size(), 50u);
  for (auto& line : generated_descriptions(rules)) lines.push_back(std::move(line));
  // The first two amounts fit the two cheque rules in size, the third fits neither.
  const Decimal amounts[] = {*Decimal::parse("-120.00"), *Decimal::parse("1500"),
                             *Decimal::parse("-7.99")};
  std::size_t i = 0;
  for (const std::string& line : lines) {
    const Decimal& amount = amounts[i % 3];
    // Amounts repeat every 3 lines and the cheque flag every 4, so each pairing turns up within 12
    // lines.
    const bool is_check = ++i % 4 == 0;
    const std::string lower = to_lower(line);
    const SearchText text(line, lower);
    const Rule* walked = first_match_walk(rules, text, amount, is_check);
    // Pointers are compared, not contents, so the index must return the very same element of the
    // list. This matters for texts that occur twice, such as "TRADER JOE".
    ASSERT_EQ(index.first_match(text, amount, is_check), walked) << line;
    const Rule* found = nullptr;
    // first_finding takes no amount, so cheque rules are left out of this walk.
    for (const Rule& rule : rules)
      if (!rule.check_amount && rule.pattern && rule.finds(text)) {
        found = &rule;
        break;
      }
    ASSERT_EQ(index.first_finding(text), found) << line;
  }
}

// The walk with the engine alone, none of the byte-comparing shortcuts: the index and the
// shortcuts together must give its answers.
const Rule* engine_walk(const std::vector<Rule>& rules, std::string_view text,
                        const Decimal& amount, bool is_check) {
  for (const Rule& rule : rules) {
    if (rule.check_amount) {
      if (is_check && amount.abs() == *rule.check_amount) return &rule;
      // A cheque rule has no pattern, so the walk must move on before the line below uses it.
      continue;
    }
    auto found = rule.pattern->try_find(text, 0, rule.step_limit);
    if (found.has_value() && found->has_value()) return &rule;
  }
  return nullptr;
}

TEST(RuleIndex, AgreesWithTheEngineAlone) {
  const std::vector<Rule> rules = all_rules();
  const RuleIndex index(rules);
  std::vector<std::string> lines = fixture_descriptions();
  const std::vector<std::string> generated = generated_descriptions(rules);
  // Takes every tenth generated line, 3,000 of the 30,000.
  for (std::size_t i = 0; i < generated.size(); i += 10) lines.push_back(generated[i]);
  const Decimal amount = *Decimal::parse("-120.00");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string lower = to_lower(lines[i]);
    const SearchText text(lines[i], lower);
    // Every second line is a cheque of 120.00, so for those the "check 120.00" rule is found at
    // the latest.
    ASSERT_EQ(index.first_match(text, amount, i % 2 == 0),
              engine_walk(rules, lines[i], amount, i % 2 == 0))
        << lines[i];
  }
}

TEST(RuleIndex, EmptyListAndOnlyPatterns) {
  const std::vector<Rule> none;
  const SearchText text("ANYTHING");
  EXPECT_EQ(RuleIndex(none).first_match(text, Decimal(), false), nullptr);
  auto patterns = parse_rules("re:THING => Shopping\nre:^ANY => Dining\n");
  ASSERT_TRUE(patterns.has_value());
  // Both patterns match "ANYTHING". The first rule wins by its place in the list, although the
  // second one matches earlier in the text.
  EXPECT_EQ(RuleIndex(*patterns).first_match(text, Decimal(), false), &(*patterns)[0]);
}

}  // namespace
}  // namespace vault_core::rules
