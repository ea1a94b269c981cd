/*
 * Splits a text into lines and tests each one against a fixed rule table, then against patterns
 * built from the caller's deny-list. The fixed rules see a copy of the line with amounts and dates
 * blanked out, while the deny terms see the line as it came. Both loops stop at the first hit, so
 * table order decides which reason is reported.
 */
#include "redact/privacy_checks.h"

#include <array>
#include <memory>

#include "base/pattern.h"
#include "base/strings.h"
#include "base/text.h"

namespace vault_core::redact {
namespace {

struct Rule {
  std::string_view pattern;
  std::string_view reason;
};

// Order matters because the first hit names the reason. "12-34-56-78" has no run of four digits
// and passes the first rule, but its eight digits with single separators meet the second.
constexpr std::array<Rule, 5> kRules = {{
    {R"(\d{4,})",
     "a run of 4 or more digits (an account, card, routing, check or reference number)"},
    {R"((?:\d[ -]?){8,})", "something shaped like a card or account number"},
    {R"(\b[A-Z]{2}\d{2}[A-Z0-9]{10,30}\b)", "an IBAN-shaped string"},
    {R"([\w.+-]+@[\w-]+\.[\w.-]+)", "an email address"},
    {"(?i)(?:[xX*\u2022#]{2,}|ending in|ending)\\s*\\d{2,}",
     "a masked number (like ending in, x or * followed by digits)"},
}};

// "-1,234.56" is blanked whole. "1234.56" is not, since digits must be grouped by commas, so its
// "1234" still meets the first rule.
constexpr std::string_view kAmount = R"((?<![\d,.])-?\d{1,3}(?:,\d{3})*\.\d{2}(?![\d]))";
// Without this, the year in "2024-03" would count as a run of four digits. The digit guards at
// both ends keep it from cutting a piece out of a longer number.
constexpr std::string_view kMonthOrDate = R"((?<!\d)\d{4}-\d{2}(?:-\d{2})?(?!\d))";

PatternCell g_rule_cells[kRules.size()];
PatternCell g_amount_cell;
PatternCell g_date_cell;

// Matched, or the engine could not decide (counted as matched: the checks fail closed).
bool hits(const Pattern& p, std::string_view line, std::optional<std::uint32_t> step_limit) {
  auto r = p.try_find(line, 0, step_limit);
  return !r || r->has_value();
}

std::string blank(const Pattern& p, std::string_view line) {
  // A space rather than nothing keeps the digits on either side of a removed amount from fusing
  // into one longer run.
  return p.replace_all(line, [](const Match&) { return std::string(" "); });
}

std::vector<std::unique_ptr<Pattern>> deny_patterns(const std::vector<std::string>& deny) {
  std::vector<std::unique_ptr<Pattern>> out;
  for (const std::string& raw : deny) {
    const std::string_view term = trim_white_space(raw);
    // The length is taken after trimming and in characters, so a blank or one-letter term cannot
    // flag nearly every line.
    if (char_count(term) < 2) continue;
    // The case-blind part is the term alone: the letters around it are plain ASCII letters,
    // so a sign that merely folds to one (the Kelvin sign) does not join a word to the term.
    auto p = Pattern::compile(cat("(?<![A-Za-z])(?i:", escape(term), ")(?![A-Za-z])"),
                              Pattern::Dialect::text);
    if (p) out.push_back(std::move(*p));
  }
  return out;
}

}  // namespace

std::vector<Finding> problems(std::string_view text, const std::vector<std::string>& deny,
                              std::optional<std::uint32_t> step_limit) {
  const Pattern& amount = rx(g_amount_cell, kAmount);
  const Pattern& month_or_date = rx(g_date_cell, kMonthOrDate);
  const std::vector<std::unique_ptr<Pattern>> denied = deny_patterns(deny);

  std::vector<Finding> out;
  std::uint64_t number = 0;
  for (std::string_view line : split_lines(text)) {
    ++number;
    const std::string cleaned = blank(month_or_date, blank(amount, line));
    bool found = false;
    for (std::size_t i = 0; i < kRules.size() && !found; ++i) {
      if (hits(rx(g_rule_cells[i], kRules[i].pattern), cleaned, step_limit)) {
        out.emplace_back(number, std::string(kRules[i].reason));
        found = true;
      }
    }
    for (std::size_t i = 0; i < denied.size() && !found; ++i) {
      if (hits(*denied[i], line, step_limit)) {
        out.emplace_back(number, std::string(kDenyListReason));
        found = true;
      }
    }
  }
  return out;
}

}  // namespace vault_core::redact
