/*
 * Checks problems, which scans a text line by line for things that should not leave the machine,
 * such as long digit runs, account shapes, email addresses and names from a deny-list, and returns
 * pairs of line number and reason. The rules are tried in a fixed order and a line is reported
 * once, for the first rule that matches. Most cases go through reason_of, which feeds in a single
 * line and gives back its reason. The last tests cover line counting, the step limit of the
 * pattern engine and concurrent calls.
 */
#include "redact/privacy_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace vault_core::redact {
namespace {

// These reasons are written out here, so a changed wording fails the tests; the deny-list reason
// comes from the header instead.
const std::string kDigits =
    "a run of 4 or more digits (an account, card, routing, check or reference number)";
const std::string kShaped = "something shaped like a card or account number";
const std::string kIban = "an IBAN-shaped string";
const std::string kEmail = "an email address";
const std::string kMasked = "a masked number (like ending in, x or * followed by digits)";
const std::string kDeny(kDenyListReason);

// The reason the one-line text is reported for, or "" when it passes.
std::string reason_of(const std::string& line, const std::vector<std::string>& deny = {}) {
  // An empty result is returned before found[0] is touched. The checks below use EXPECT because
  // ASSERT cannot be used in a function that returns a value.
  const std::vector<Finding> found = problems(line, deny);
  if (found.empty()) return "";
  EXPECT_EQ(found.size(), 1u) << line;
  EXPECT_EQ(found[0].first, 1u) << line;
  return found[0].second;
}

TEST(PrivacyChecks, FixedRules) {
  // Several cases sit right at a limit. "12 34 56 78" has eight digits in short groups and is
  // reported, while "12-34-56-7" with seven passes. 2024-01 is accepted as a date, but the year in
  // 15/01/2024 counts as a run of four digits. Where two rules fit, as in "card ending in 1234",
  // the digit run is named.
  const struct {
    std::string line, reason;
  } cases[] = {
      {"1,234.56 on 2024-01", ""},
      {"-1,234.56", ""},
      {"- 2024-01: total 12,345,678.90; Groceries 0.05", ""},
      {"on 2024-01-15 and 15.00", ""},
      {"Total 1234.56", kDigits},
      {"paid 15/01/2024", kDigits},
      {"1,234.5678", kDigits},
      {"12 34 56 78", kShaped},
      {"1234 5678 9012 3456", kDigits},
      {"12-34-56-7", ""},
      {"GB82WEST12345698765432", kDigits},
      {"GB82 WEST 123 456", ""},
      {"DE89AB12CD34EF56GH", kIban},
      {"write to ann.lee+bank@mail.example.org", kEmail},
      {"card ending in 123", kMasked},
      {"ENDING 12", kMasked},
      {"card **12 and xx 99", kMasked},
      {"card \u2022\u202245", kMasked},
      {"card ending in 1234", kDigits},
      {"item 1, item 2", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(reason_of(c.line), c.reason) << c.line;
}

TEST(PrivacyChecks, DenyList) {
  // Entries are trimmed, compared without regard to case and matched as whole words, though a
  // digit may follow, as in "ann2". Their characters are literal: "a.b" does not find "axb". Blank
  // entries and the single letter "J" match nothing, since they would block nearly any text.
  const struct {
    std::string line;
    std::vector<std::string> deny;
    std::string reason;
  } cases[] = {
      {"ANN's card", {"Ann"}, kDeny},
      {"paid to ann", {"  Ann\t"}, kDeny},
      {"Anna", {"Ann"}, ""},
      {"Joanne", {"Ann"}, ""},
      {"ann2", {"Ann"}, kDeny},
      {"axb", {"a.b"}, ""},
      {"at a.b street", {"a.b"}, kDeny},
      {"see (x) here", {"(x)"}, kDeny},
      {"a\\Eb", {"\\E"}, ""},
      {"a \\E b", {"\\E"}, kDeny},
      {"J", {"J"}, ""},
      {"   ", {"   ", ""}, ""},
      {"\u00C9lise", {"\u00E9lise"}, kDeny},
      // The first matching rule wins, and the fixed rules come before the deny-list.
      {"ann@mail.example.org", {"Ann"}, kEmail},
      {"Smith Ann", {"Ann", "Smith"}, kDeny},
  };
  for (const auto& c : cases) EXPECT_EQ(reason_of(c.line, c.deny), c.reason) << c.line;
}

TEST(PrivacyChecks, LineNumbers) {
  EXPECT_TRUE(problems("", {"Ann"}).empty());
  const std::vector<Finding> expected = {{2, kDigits}, {4, kDeny}};
  EXPECT_EQ(problems("ok\nacct 12345\n\nAnn\n", {"Ann"}), expected);
  EXPECT_EQ(problems("ok\r\nacct 12345\r\n\r\nAnn\r\n", {"Ann"}), expected);
}

TEST(PrivacyChecks, EngineLimitBlocksTheLine) {
  // Lines that pass, but on which the engine may take only one step: the rule it gives up
  // on counts as found.
  const std::string text = "1 2 3 4 5 6 7\nitem 1, item 22";
  // The same text passes with a limit of a million steps, so both findings come from the limit
  // alone.
  const std::vector<Finding> blocked = {{1, kShaped}, {2, kShaped}};
  EXPECT_EQ(problems(text, {}, 1), blocked);
  EXPECT_TRUE(problems(text, {}, 1'000'000).empty());
  // Text the engine refuses (not UTF-8) is blocked, not waved through.
  EXPECT_EQ(reason_of("caf\xE9"), kDigits);
}

TEST(PrivacyChecks, FirstUseFromManyThreads) {
  std::vector<std::thread> threads;
  std::vector<std::size_t> counts(8);
  for (std::size_t i = 0; i < counts.size(); ++i) {
    threads.emplace_back([&, i] { counts[i] = problems("x 1234\nok\nann", {"ann"}).size(); });
  }
  for (std::thread& t : threads) t.join();
  for (std::size_t n : counts) EXPECT_EQ(n, 2u);
}

}  // namespace
}  // namespace vault_core::redact
