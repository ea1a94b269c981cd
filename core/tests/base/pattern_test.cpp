/*
 * Checks how patterns compile, match, iterate and report failure, in a text dialect with Unicode
 * classes over UTF-8 and a byte dialect with ASCII classes over arbitrary bytes. Tables of
 * pattern, subject and expected result drive the dialect and iteration tests through small helpers
 * that compile a pattern and copy out what it found. Positions are byte offsets in both dialects.
 * The last tests cover cells, which hold a pattern compiled on first use and hand the same object
 * to later callers, including callers on several threads.
 */
#include "base/pattern.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/strings.h"

namespace vault_core {
namespace {

using Dialect = Pattern::Dialect;
using Span = std::pair<std::size_t, std::size_t>;

// Records a test failure and returns null when the pattern does not compile; the error text is
// read only in that case.
std::unique_ptr<Pattern> text_pattern(std::string_view p) {
  auto r = Pattern::compile(p, Dialect::text);
  EXPECT_TRUE(r.has_value()) << p << ": " << (r ? "" : r.error());
  return r ? std::move(*r) : nullptr;
}

// Keeps no match (nullopt) apart from an empty match (an empty string), and returns a copy that
// does not depend on the match object.
std::optional<std::string> first(const Pattern& p, std::string_view text) {
  auto m = p.find(text);
  if (!m) return std::nullopt;
  return std::string(m->str());
}

std::vector<Span> spans(const Pattern& p, std::string_view text) {
  std::vector<Span> out;
  for (const Match& m : p.find_all(text)) out.emplace_back(m.begin(), m.end());
  return out;
}

TEST(Pattern, TextDialectMeansUnicodeClassesAndAnEndOnlyDollar) {
  struct Case {
    const char* pattern;
    const char* text;
    std::optional<std::string> match;
  };
  // Literals are split after a hex escape where the next letter is itself a hex digit: "\x85b"
  // would be read as one oversized escape. As a worked case, [a\W]+ on "bba-a c" skips both b's,
  // takes "a-a " and stops at c, which is a word character.
  const Case cases[] = {
      {"abc$", "abc\n", std::nullopt},
      {"abc$", "xabc", "abc"},
      {"(?m)^b$", "a\nb\nc", "b"},
      // \s is exactly White_Space: NEL, no-break space and ideographic space, no zero-width space.
      {"a\\sb", "a\xC2\x85" "b", "a\xC2\x85" "b"},
      {"a\\sb", "a\xC2\xA0" "b", "a\xC2\xA0" "b"},
      {"a\\s+b", "a \xE3\x80\x80\tb", "a \xE3\x80\x80\tb"},
      {"a\\sb", "a\xE2\x80\x8B" "b", std::nullopt},
      {"a\\Sb", "a\xE2\x80\x8B" "b", "a\xE2\x80\x8B" "b"},
      {"a\\Sb", "a\xC2\x85" "b", std::nullopt},
      {"a[\\s]b", "a\xC2\x85" "b", "a\xC2\x85" "b"},
      {"a[^\\s]b", "a\xC2\x85" "b", std::nullopt},
      {"a[\\S]b", "a\xC2\x85" "b", std::nullopt},
      {"a[x\\s]+b", "ax\xC2\x85x" "b", "ax\xC2\x85x" "b"},
      // \w: letters with accents, combining marks, digits of any script, connector punctuation,
      // and the joiners.
      {"^\\w+$", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"^\\w+$", "cafe\xCC\x81", "cafe\xCC\x81"},
      {"^\\w+$", "x_\xD9\xA3\xE2\x80\x8D" "y", "x_\xD9\xA3\xE2\x80\x8D" "y"},
      {"\\w", "-+ .\xC2\xA0", std::nullopt},
      {"\\W", "\xCC\x81", std::nullopt},
      {"\\W+", "ab-+cd", "-+"},
      {"[\\w]+", "-\xC3\xA9t\xC3\xA9-", "\xC3\xA9t\xC3\xA9"},
      {"[^\\w]+", "ab, cd", ", "},
      {"[\\W]+", "ab, cd", ", "},
      {"[^\\W]+", ", \xC3\xA9t\xC3\xA9,", "\xC3\xA9t\xC3\xA9"},
      {"[a\\W]+", "bba-a c", "a-a "},
      {"[^a\\W]+", "-abcab", "bc"},
      {"[\\W^]+", "a^ b", "^ "},
      {"[]\\W]+", "a] b", "] "},
      // \b and \B follow that \w, so a combining mark stays inside its word.
      {"\\bcafe\xCC\x81\\b", "un cafe\xCC\x81 noir", "cafe\xCC\x81"},
      {"\\bcafe\\b", "un cafe\xCC\x81 noir", std::nullopt},
      {"\\Bfe\\b", "un cafe\xCC\x81 noir", std::nullopt},
      {"\\Bfe\\b", "un cafe noir", "fe"},
      // \d is any decimal digit.
      {"\\d+", "x\xD9\xA3\xD9\xA4" "5", "\xD9\xA3\xD9\xA4" "5"},
      // Escapes are left alone where the backslash itself is escaped or quoted.
      {"\\\\s", "a\\sb", "\\s"},
      {"\\\\\\s", "\\ x", "\\ "},
      {"\\Q\\s\\w\\E+", "\\s\\www", "\\s\\www"},
      {"[\\\\s]+", "as\\d", "s\\"},
      {"[[:alpha:]\\s]+", "1ab c2", "ab c"},
      {"a(?#\\s)b", "ab", "ab"},
      // Case folds by Unicode rules.
      {"(?i)\xC3\x89T\xC3\x89", "l'\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"(?i)groceries", "WHOLE GROCERIES", "GROCERIES"},
      // Look-around and back-references.
      {"(?<![\\w.,/])\\d+\\.\\d{2}(?![\\w.,/%])", "x1.50 2.50 3.50%", "2.50"},
      {"(ab)\\1", "xababy", "abab"},
  };
  for (const Case& c : cases) {
    auto p = text_pattern(c.pattern);
    // A null pattern ends the test here, before it is dereferenced below. A wrong match only
    // records a failure, with the translated pattern shown, and the loop goes on.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(first(*p, c.text), c.match) << c.pattern << " in " << c.text << " as "
                                          << translate_text_pattern(c.pattern);
  }
}

TEST(Pattern, ByteDialectTakesAnyBytesWithAsciiClasses) {
  struct Case {
    const char* pattern;
    std::string_view text;
    std::optional<std::string> match;
  };
  // Subjects are string views so that one can hold a NUL: the explicit length 7 counts the NUL and
  // the six characters of "<0041>". In the \w+ case the accented letters are bytes outside ASCII,
  // so only "t" matches.
  const Case cases[] = {
      {"\\d+ 0 obj", "\xFF\xFE 12 0 obj", "12 0 obj"},
      {"\\xff+", "a\xFF\xFF" "b", "\xFF\xFF"},
      {"a.b", "a\xC3" "b", "a\xC3" "b"},
      {"\\w+", "\xC3\xA9t\xC3\xA9", "t"},
      {"\\s", "\xC2\xA0", std::nullopt},
      {"<([0-9A-Fa-f]+)>", std::string_view("\0<0041>", 7), "<0041>"},
  };
  for (const Case& c : cases) {
    auto p = Pattern::compile(c.pattern, Dialect::bytes);
    ASSERT_TRUE(p.has_value()) << c.pattern;
    EXPECT_EQ(first(**p, c.text), c.match) << c.pattern;
  }
  // The same text is refused by the text dialect, and that counts as no match.
  auto text = text_pattern("a.b");
  EXPECT_FALSE(search(*text, "a\xC3" "b"));
  // try_find tells a refused subject from one that merely lacks a match; search and find_all give
  // false and an empty list for both.
  auto tried = text->try_find("a\xC3" "b");
  ASSERT_FALSE(tried.has_value());
  EXPECT_EQ(tried.error().kind, MatchFailure::Kind::engine);
  EXPECT_TRUE(text->find_all("ab a\xFF" "b").empty());
}

TEST(Pattern, IterationStepsPastEmptyMatchesByOneCharacter) {
  struct Case {
    const char* pattern;
    Dialect dialect;
    std::string_view text;
    std::vector<Span> expected;
  };
  // For a* on "baac": an empty match at 0, a step over b, "aa" from 1 to 3, an empty match at 3
  // where c stands, then one at the end, 4. The empty pattern shows the size of a step: 2 and then
  // 3 bytes over the two characters in text, one byte at a time in bytes.
  const Case cases[] = {
      {"a*", Dialect::text, "baac", {{0, 0}, {1, 3}, {3, 3}, {4, 4}}},
      {"", Dialect::text, "\xC3\xA9\xE2\x82\xAC", {{0, 0}, {2, 2}, {5, 5}}},
      {"", Dialect::bytes, "\xC3\xA9", {{0, 0}, {1, 1}, {2, 2}}},
      {"\\d+", Dialect::text, "1 22 333", {{0, 1}, {2, 4}, {5, 8}}},
      {"\\b", Dialect::text, "ab cd", {{0, 0}, {2, 2}, {3, 3}, {5, 5}}},
      {"x", Dialect::text, "", {}},
  };
  for (const Case& c : cases) {
    auto p = Pattern::compile(c.pattern, c.dialect);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(spans(**p, c.text), c.expected) << c.pattern << " in " << c.text;
  }
  auto digits = text_pattern("\\d");
  EXPECT_EQ(digits->replace_all("a1b22", [](const Match& m) { return cat("<", m.str(), ">"); }),
            "a<1>b<2><2>");
  int seen = 0;
  // The callback's result says whether to go on. It returns true for the first digit and false for
  // the second, so the third is never visited.
  digits->for_each("123", [&](const Match&) { return ++seen < 2; });
  EXPECT_EQ(seen, 2);
}

TEST(Pattern, FindReportsGroupsStartsAndAnchors) {
  auto p = text_pattern("(?<month>[A-Z][a-z]{2})\\s+(\\d{1,2})(?:,\\s*(\\d{4}))?");
  auto m = p->find("on Mar 5 then");
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->begin(), 3u);
  EXPECT_EQ(m->end(), 8u);
  // size counts the whole match as group 0, giving 4, while group_count below counts just the
  // three groups in the pattern.
  EXPECT_EQ(m->size(), 4u);
  EXPECT_EQ(m->group(*p, "month"), "Mar");
  EXPECT_EQ(m->group(2), "5");
  // The optional year part took no part in this match, so group 3 exists but is unset.
  EXPECT_FALSE(m->has(3));
  EXPECT_EQ(m->group(3), std::nullopt);
  // The third group has no name, so asking for "year" gives nullopt just as an unset group does.
  EXPECT_EQ(m->group(*p, "year"), std::nullopt);
  EXPECT_EQ(p->group_number("month"), 1);
  EXPECT_EQ(p->group_count(), 3u);

  // A later start still lets look-behind see the text before it.
  auto after_digit = text_pattern("(?<=\\d)x");
  // The search starts at the "2", and the x at 3 is found. The result is an offset into the whole
  // text, not one relative to the start position.
  EXPECT_EQ(after_digit->find("1x2x", 2)->begin(), 3u);
  EXPECT_FALSE(after_digit->find("1x", 2).has_value());

  auto amount = text_pattern("\\d+\\.\\d{2}");
  EXPECT_TRUE(matches_at_start(*amount, "12.50 paid"));
  EXPECT_FALSE(matches_at_start(*amount, "paid 12.50"));
  EXPECT_TRUE(search(*amount, "paid 12.50"));
  EXPECT_FALSE(search(*amount, "paid 12.5"));
}

TEST(Pattern, CompilesRuntimeTextsAndEscapesLiterals) {
  auto bad = Pattern::compile("(?i)(unclosed", Dialect::text);
  ASSERT_FALSE(bad.has_value());
  // The check relies on the wording of the engine's own message, so a change in that wording would
  // fail it.
  EXPECT_NE(bad.error().find("missing closing parenthesis"), std::string::npos) << bad.error();
  EXPECT_FALSE(Pattern::compile("[a-", Dialect::text).has_value());
  EXPECT_TRUE(Pattern::compile("(?i)", Dialect::text).has_value());

  // The literals hold metacharacters, class escapes and a \Q\E pair; a plain \Q...\E wrapping
  // would be ended early by the \E inside the text.
  const char* literals[] = {"GOOGLE *", "a.b(c)[d]{e}|f^g$h\\i?+#", "\\s\\w\\Q\\E", "1+1=2 -x",
                            "tab\there", "caf\xC3\xA9 (Paris)"};
  for (const char* literal : literals) {
    for (Dialect d : {Dialect::text, Dialect::bytes}) {
      auto p = Pattern::compile("(?i)" + escape(literal), d);
      ASSERT_TRUE(p.has_value()) << literal;
      const std::string subject = std::string("<<") + literal + ">>";
      auto m = (*p)->find(subject);
      ASSERT_TRUE(m.has_value()) << literal;
      EXPECT_EQ(m->str(), literal);
    }
  }
  // Unescaped, " *" would mean any number of spaces and would match "GOOGLE SERVICES". Escaped,
  // the star must be present, while the (?i) in front still applies to the letters.
  auto google = Pattern::compile("(?i)" + escape("GOOGLE *"), Dialect::text);
  EXPECT_TRUE(search(**google, "google *services"));
  EXPECT_FALSE(search(**google, "GOOGLE SERVICES"));
}

TEST(Pattern, AStepLimitIsReportedByTryFindAndIsNoMatchElsewhere) {
  auto p = text_pattern("(a|aa)+$");
  // The forty a's can be split into ones and twos in over a hundred million ways, and the final b
  // makes each of them fail at $, so backtracking runs far past 10,000 steps.
  const std::string text = std::string(40, 'a') + "b";
  auto limited = p->try_find(text, 0, 10'000);
  ASSERT_FALSE(limited.has_value());
  EXPECT_EQ(limited.error().kind, MatchFailure::Kind::limit);
  EXPECT_FALSE(limited.error().message.empty());

  auto fine = p->try_find("aaaa", 0, 10'000);
  // The result has two layers: the outer one says whether matching ran to completion, the inner
  // one whether a match was found. "aab" below completes and finds none, which is not an error.
  ASSERT_TRUE(fine.has_value());
  ASSERT_TRUE(fine->has_value());
  EXPECT_EQ((*fine)->str(), "aaaa");
  auto none = p->try_find("aab", 0, 10'000);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
}

TEST(Pattern, LongRepeatedGroupsStillMatch) {
  // Deep backtracking state on a long line must not turn a real match into no match.
  auto p = text_pattern("(x|y)*z");
  const std::string text = std::string(100'000, 'x') + "z";
  auto m = p->find(text);
  ASSERT_TRUE(m.has_value());
  // The end must be 100,001, just past the z.
  EXPECT_EQ(m->end(), text.size());
}

TEST(Pattern, CellsCompileOnceAcrossThreads) {
  static PatternCell cell;
  std::atomic<int> ready{0};
  std::vector<const Pattern*> seen(6, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&, i] {
      // Each thread counts itself in and then waits for all six, so that the first calls to rx on
      // the empty cell overlap as closely as possible.
      ready.fetch_add(1);
      while (ready.load() < static_cast<int>(seen.size())) std::this_thread::yield();
      const Pattern& p = rx(cell, "\\d{4}-\\d{2}-\\d{2}");
      // Each thread writes only its own slot and the vector is never resized, so no lock is
      // needed. The slots are read after the joins.
      seen[i] = &p;
      EXPECT_TRUE(search(p, "on 2024-03-05"));
    });
  }
  for (auto& t : threads) t.join();
  for (const Pattern* p : seen) EXPECT_EQ(p, seen[0]);

  static PatternCell caseless, bytes;
  EXPECT_TRUE(search(rx_caseless(caseless, "total"), "TOTAL DUE"));
  EXPECT_TRUE(search(rx_bytes(bytes, "obj"), "\xFF obj"));
  // Once filled, a cell ignores the pattern text passed to it, so a cell must not be shared
  // between different patterns.
  EXPECT_EQ(&rx_bytes(bytes, "ignored after the first call"), &rx_bytes(bytes, "obj"));
}

TEST(PatternDeathTest, AFixedPatternThatDoesNotCompileStopsTheProgram) {
  PatternCell cell;
  // The statement runs in a child process, and the second argument is matched against what that
  // process prints to standard error. The cell has to be empty, or rx would not compile the
  // pattern at all.
  EXPECT_DEATH(rx(cell, "(unclosed"), "does not compile");
}

}  // namespace
}  // namespace vault_core
