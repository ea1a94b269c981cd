// Regular expressions on PCRE2, compiled once per process into static cells.
//
// Two dialects:
//  - Text patterns (rx): UTF + UCP, with look-around and back-references. The pattern text is
//    translated first so that `\s` means exactly Unicode White_Space (U+0085 included), `\w`
//    means Alphabetic + Mark + Decimal_Number + Connector_Punctuation + Join_Control (and `\S`,
//    `\W` their complements, inside and outside classes; `\b` and `\B` are boundaries of that
//    `\w`), and `$` matches only at the very end (never before a final "\n"). `\d` is any
//    Unicode decimal digit and "(?i)" folds case by Unicode rules.
//  - Byte patterns (rx_bytes): no UTF, so classes are ASCII and any bytes, valid UTF-8 or not,
//    can be searched.
// A matching failure of the engine (match or depth limit, bad UTF) counts as no match in
// find/search and the rest; try_find reports it instead, for callers that must tell the two apart.
// Offsets in results are bytes; use char_index() from text.h for character positions.
//
// Thread-safety: a cell's first compilation happens once (others wait for it); afterwards the
// compiled pattern is only read. Match data is per call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vault_core {

class Pattern;

// One group of a match: byte offsets into the searched text; empty when the group took no part.
struct Group {
  std::size_t begin = 0;
  std::size_t end = 0;
};

class Match {
 public:
  Match(std::string_view subject, std::vector<std::optional<Group>> groups)
      : subject_(subject), groups_(std::move(groups)) {}
  // Group 0 is the whole match.
  std::size_t begin() const { return groups_[0]->begin; }
  std::size_t end() const { return groups_[0]->end; }
  std::string_view str() const { return *group(0); }
  std::size_t size() const { return groups_.size(); }
  bool has(std::size_t i) const { return i < groups_.size() && groups_[i].has_value(); }
  // The text of group i, empty optional when it did not take part.
  std::optional<std::string_view> group(std::size_t i) const;
  // Named group (?<name>...).
  std::optional<std::string_view> group(const Pattern& p, std::string_view name) const;
  const std::optional<Group>& span(std::size_t i) const { return groups_[i]; }

 private:
  std::string_view subject_;
  std::vector<std::optional<Group>> groups_;
};

// Why a matching attempt gave up.
struct MatchFailure {
  enum class Kind {
    limit,   // the step (match), depth or heap limit was reached
    engine,  // anything else the engine refused, such as a subject that is not valid UTF-8
  };
  Kind kind = Kind::engine;
  std::string message;  // the engine's own wording
};

class Pattern {
 public:
  enum class Dialect { text, bytes };
  // Compiles a pattern text known only at run time; the error is the engine's message with the
  // offset of the fault (in the translated text for the text dialect).
  static std::expected<std::unique_ptr<Pattern>, std::string> compile(std::string_view pattern,
                                                                     Dialect dialect,
                                                                     bool caseless = false);
  // Compiles or stops the program: the patterns are fixed texts of the program.
  Pattern(std::string_view pattern, Dialect dialect, bool caseless = false);
  ~Pattern();
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  // Leftmost match starting at byte offset `start` or later (lookbehind sees text before it).
  std::optional<Match> find(std::string_view text, std::size_t start = 0) const;
  // As find, but an engine failure is an error rather than no match. With a match_limit, one
  // matching attempt may take at most that many steps of the engine's backtracking; past it the
  // result is a failure of kind limit.
  std::expected<std::optional<Match>, MatchFailure> try_find(
      std::string_view text, std::size_t start = 0,
      std::optional<std::uint32_t> match_limit = std::nullopt) const;
  // Every non-overlapping match left to right; after an empty match the search steps on by one
  // character (one byte for byte patterns).
  std::vector<Match> find_all(std::string_view text) const;
  // Calls f for each match as find_all would find them, stopping when f returns false.
  void for_each(std::string_view text, const std::function<bool(const Match&)>& f) const;
  // Replaces every match with the result of f (non-overlapping, left to right).
  std::string replace_all(std::string_view text,
                          const std::function<std::string(const Match&)>& f) const;
  // Group number of a named group, or -1.
  int group_number(std::string_view name) const;
  std::size_t group_count() const;
  Dialect dialect() const { return dialect_; }

 private:
  explicit Pattern(Dialect dialect);
  std::expected<std::optional<Match>, MatchFailure> match(std::string_view text, std::size_t start,
                                                          std::optional<std::uint32_t> match_limit,
                                                          bool text_checked) const;
  struct Code;
  std::unique_ptr<Code> code_;
  Dialect dialect_;
};

// A static, once-initialised holder of one compiled pattern.
struct PatternCell {
  std::once_flag once;
  std::unique_ptr<Pattern> pattern;
};

// The compiled pattern of the cell, compiling `pattern` into it on the first call.
const Pattern& rx(PatternCell& cell, std::string_view pattern);
const Pattern& rx_caseless(PatternCell& cell, std::string_view pattern);
const Pattern& rx_bytes(PatternCell& cell, std::string_view pattern);

// True when the pattern matches anywhere in text.
bool search(const Pattern& p, std::string_view text);
// True when the leftmost match begins at the first byte of text.
bool matches_at_start(const Pattern& p, std::string_view text);

// The pattern text that matches `text` literally (every character with a meaning in the pattern
// syntax escaped); valid in both dialects and under "(?i)".
std::string escape(std::string_view text);

// The dialect translation of a text pattern, exposed for tests.
std::string translate_text_pattern(std::string_view pattern);

}  // namespace vault_core
