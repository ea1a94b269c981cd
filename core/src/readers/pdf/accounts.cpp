// Splitting a PDF statement into account sections and reading each one.
#include "readers/pdf/accounts.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "base/pattern.h"
#include "base/strings.h"
#include "base/text.h"
#include "readers/pdf/quick_match.h"

namespace vault_core::readers::pdf {

namespace {


// Group 1 is the start and group 2 the end, each with its own year, as in "01/05/2024 -
// 02/04/2024". Case matters here: a month name needs its capital.
const Pattern& range_pattern() {
  static PatternCell c;
  return rx(c,
            "(\\d{1,2}/\\d{1,2}/\\d{2,4}|[A-Z][a-z]+\\.? \\d{1,2},? \\d{4})\\s*(?:-|\u2013|to|"
            "through|thru)\\s*(\\d{1,2}/\\d{1,2}/\\d{2,4}|[A-Z][a-z]+\\.? \\d{1,2},? \\d{4})");
}
// Only the end carries a year, as in "Dec 15 - Jan 14, 2025"; short_range works out the year of
// the start from the two months.
const Pattern& short_range_pattern() {
  static PatternCell c;
  return rx(c,
            "\\b([A-Z][a-z]{2})\\.? (\\d{1,2})\\s*(?:-|\u2013|to|through)\\s*([A-Z][a-z]{2})\\.? "
            "(\\d{1,2}),? (\\d{4})\\b");
}
// Up to 25 characters that are not digits may stand between the label and its date, so a number in
// between breaks the match.
const Pattern& closing_date_pattern() {
  static PatternCell c;
  return rx(c,
            R"((?i)(?:closing date|statement date|statement closing date|period ending|closing)\D{0,25}?(\d{1,2}/\d{1,2}/\d{2,4}|(?:January|February|March|April|May|June|July|August|September|October|November|December) \d{1,2}, \d{4}))");
}
const Pattern& opening_date_pattern() {
  static PatternCell c;
  return rx(c, R"((?i)(?:opening date|period beginning|cycle start)\D{0,25}?(\d{1,2}/\d{1,2}/\d{2,4}))");
}
// The word boundary after "no" keeps "account now" from passing as an account number label.
const Pattern& account_number_pattern() {
  static PatternCell c;
  return rx(c, R"((?i)\baccount\s*(?:number|no\b|#))");
}
// Four digits must follow "...", three or more "x", "ending in " or "#". The last form, such as
// "account 12 34", counts only at the end of a line, since plain digits after "account" say less
// than a mask does.
const Pattern& masked_number_pattern() {
  static PatternCell c;
  return rx(c, R"((?i)(?:\.\.\.|x{3,}|ending in |#)\s?\d{4}\b|\baccount\s+\d{2} ?\d{2}\s*$)");
}

constexpr std::string_view kEncrypted =
    "this PDF is password-protected or encrypted; open it in your PDF viewer, print it to a new "
    "PDF file (Print to File), and give the tool that copy";
constexpr std::string_view kNoPages = "this PDF has no pages";
constexpr std::string_view kScan =
    "this PDF is a scan (pictures of the pages, with no text in them), which Corvelle can't "
    "read. Download the statement from your bank's website as a PDF, or as a CSV, OFX or QFX "
    "export, and add that instead";
constexpr std::string_view kNoRows =
    "no transaction rows were recognised; run layout-check on this file to see how it was read";

std::unexpected<StatementError> fail(std::string text) {
  return std::unexpected(StatementError{std::move(text)});
}

std::optional<Date> full_date(std::string_view text) {
  auto d = model::parse_date_prefix(text, std::nullopt);
  if (!d) return std::nullopt;
  return d->date;
}

// The whole text must be the number: a character left over or a value too large for T gives
// nothing.
template <typename T>
std::optional<T> number(std::string_view digits) {
  T v{};
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return v;
}

std::optional<Period> short_range(const Match& m) {
  auto m1 = model::month_number(*m.group(1));
  auto m2 = model::month_number(*m.group(3));
  auto d1 = number<int>(*m.group(2));
  auto d2 = number<int>(*m.group(4));
  auto year = number<std::int32_t>(*m.group(5));
  if (!m1 || !m2 || !d1 || !d2 || !year) return std::nullopt;
  auto end = make_date(*year, *m2, *d2);
  // An end month before the start month means the range crosses New Year: "Dec 15 - Jan 14, 2025"
  // starts on 2024-12-15. Within one month the year stays the same, and a start day after the end
  // day is refused below.
  auto start = make_date(*m2 < *m1 ? *year - 1 : *year, *m1, *d1);
  if (!start || !end || *start > *end) return std::nullopt;
  return Period{*start, *end};
}

// The date captured by the first line on which `p` matches with a date.
std::optional<Date> first_date(std::span<const Line> lines, const Pattern& p) {
  // A line that matches but whose date does not parse does not end the search; later lines still
  // get their turn.
  for (const Line& ln : lines) {
    const std::string text = ln.text();
    if (auto m = p.find(text))
      if (auto d = full_date(*m->group(1))) return d;
  }
  return std::nullopt;
}

// Whether ASCII text holds `word` (lower-case ASCII) in any case. Other text may hold it in
// letters that fold to it, which only the pattern engine knows.
bool may_hold_word(std::string_view text, std::string_view word) {
  if (!is_ascii(text)) return true;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  // The bound keeps every comparison inside the text, and a text shorter than the word skips the
  // loop. The word must not be empty, since its first character is read.
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    if (lower(text[i]) != word[0]) continue;
    std::size_t k = 1;
    while (k < word.size() && lower(text[i + k]) == word[k]) ++k;
    if (k == word.size()) return true;
  }
  return false;
}

// The parsed date is thrown away and only its presence counts, so the 2000 passed here never
// reaches a statement.
bool is_transaction_row(const Line& ln) {
  return model::parse_date_prefix(py_strip(ln.text()), 2000) && !amount_cells(ln.cells).empty();
}

// Cells are joined with a blank so that the phrase is found even when "Account" and "Summary" lie
// in neighbouring cells.
bool holds_account_summary(const Line& ln) {
  std::string joined;
  for (std::size_t i = 0; i < ln.cells.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += ln.cells[i].text;
  }
  return to_lower(joined).find("account summary") != std::string::npos;
}

// A section starts at an account number label when "account summary" stands on the same line or
// one of the next seven, with no transaction row between them. A row in between means that the
// summary does not belong to this label.
std::vector<std::size_t> heading_starts(std::span<const Line> lines) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!starts.empty() && i - starts.back() <= 8) continue;
    const std::string text = lines[i].text();
    if (!may_hold_word(text, "account") || !search(account_number_pattern(), text)) continue;
    std::optional<std::size_t> k;
    for (std::size_t j = 0; j < 8 && i + j < lines.size(); ++j) {
      if (holds_account_summary(lines[i + j])) {
        k = j;
        break;
      }
    }
    if (!k) continue;
    bool rows_between = false;
    // Only the lines strictly between the label and the summary are tested, so a date and an
    // amount on either of those two do no harm.
    for (std::size_t j = 1; j < *k && !rows_between; ++j)
      rows_between = is_transaction_row(lines[i + j]);
    if (rows_between) continue;
    starts.push_back(i);
  }
  return starts;
}

// The fallback for statements without such headings: a line of at most 59 characters, with a
// masked number and no amounts, starts a section if one of the six lines after it is classified as
// an opening balance.
std::vector<std::size_t> masked_starts(std::span<const Line> lines) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string text = lines[i].text();
    // Every match holds "...", "x" three times, "ending in ", "#" or "account".
    const bool may_match = text.find("...") != std::string::npos || may_hold_word(text, "xxx") ||
                           may_hold_word(text, "ending in ") ||
                           text.find('#') != std::string::npos || may_hold_word(text, "account");
    // The cheap tests run before the pattern search. The length is counted in characters, not
    // bytes, so accented names do not use up the limit faster.
    if (char_count(text) > 59 || !may_match || !amount_cells(lines[i].cells).empty() ||
        !search(masked_number_pattern(), text))
      continue;
    for (std::size_t j = 1; j <= 6 && i + j < lines.size(); ++j) {
      if (classify_line(lines[i + j].text()) == "opening") {
        starts.push_back(i);
        break;
      }
    }
  }
  return starts;
}

// The first character that is not "-", "=", a blank or "+".
std::optional<char32_t> first_significant(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = next_char(text, pos);
    if (c != '-' && c != '=' && c != ' ' && c != '+') return c;
  }
  return std::nullopt;
}

// Leading signs and blanks are passed over, so "+ Deposit" counts as alphabetic, while "-12.50"
// and an empty cell do not.
bool starts_alphabetic(std::string_view text) {
  auto c = first_significant(text);
  return c && is_alphabetic(*c);
}

// The text is tried as it stands first; if that fails, leading "=" and "+" are dropped, so "=
// 12.50" gets a second try as "12.50".
bool is_amount(std::string_view text) {
  // Every amount has a point.
  if (text.find('.') == std::string_view::npos) return false;
  std::string_view trimmed = trim_white_space(text);
  if (model::parse_amount(trimmed)) return true;
  while (!trimmed.empty() && (trimmed.front() == '=' || trimmed.front() == '+'))
    trimmed.remove_prefix(1);
  return model::parse_amount(trim_white_space(trimmed)).has_value();
}

}  // namespace

// A printed range wins over labelled dates. It is looked for in the first 120 lines only, while
// the closing and opening dates may stand anywhere in the lines given.
std::optional<Period> find_period(std::span<const Line> lines) {
  std::size_t n = std::min<std::size_t>(lines.size(), 120);
  for (std::size_t i = 0; i < n; ++i) {
    std::string text = lines[i].text();
    if (auto m = range_pattern().find(text)) {
      auto a = full_date(*m->group(1));
      auto b = full_date(*m->group(2));
      if (a && b && *a <= *b) return Period{*a, *b};
      continue;
    }
    if (auto m = short_range_pattern().find(text))
      if (auto p = short_range(*m)) return p;
  }
  auto closing = first_date(lines, closing_date_pattern());
  if (!closing) return std::nullopt;
  auto opening = first_date(lines, opening_date_pattern());
  if (opening && *opening <= *closing) return Period{*opening, *closing};
  // With a closing date but no usable opening date the start is estimated: closing on 2025-03-31
  // gives a start of 2025-02-25.
  return Period{add_days(*closing, -34), *closing};
}

// Fewer than two starts leave all lines as one section. Otherwise each section runs to the next
// start: starts 10 and 60 in 100 lines give 10 to 59 and 60 to 99, and lines before the first
// start belong to none. The spans point into the caller's lines, which must outlive them and stay
// unchanged.
std::vector<std::span<const Line>> split_accounts(std::span<const Line> lines) {
  std::vector<std::size_t> starts = heading_starts(lines);
  if (starts.size() < 2) starts = masked_starts(lines);
  if (starts.size() < 2) return {lines};
  std::vector<std::span<const Line>> sections;
  for (std::size_t s = 0; s < starts.size(); ++s) {
    std::size_t end = s + 1 < starts.size() ? starts[s + 1] : lines.size();
    sections.push_back(lines.subspan(starts[s], end - starts[s]));
  }
  return sections;
}

// Cuts a line that holds several records next to each other: the cells "Deposit", "50.00",
// "Check", "20.00" become two lines of two cells. The parts keep the page and height of their line
// and take its place in the order.
std::vector<Line> split_side_by_side(std::vector<Line> lines) {
  std::vector<Line> out;
  out.reserve(lines.size());
  for (Line& ln : lines) {
    const std::size_t m = ln.cells.size();
    if (m < 2) {
      out.push_back(std::move(ln));
      continue;
    }
    std::vector<bool> amount(m), alpha(m);
    for (std::size_t i = 0; i < m; ++i) {
      amount[i] = is_amount(ln.cells[i].text);
      alpha[i] = starts_alphabetic(ln.cells[i].text);
    }
    // amount_after[i]: some cell at i or later is an amount.
    std::vector<bool> amount_after(m + 1, false);
    // Filled from the back, since each entry builds on the one after it. The extra last entry
    // stays false, so looking one past the last cell below is valid.
    for (std::size_t i = m; i-- > 0;) amount_after[i] = amount_after[i + 1] || amount[i];
    std::vector<std::size_t> splits;
    bool alpha_before = alpha[0];
    for (std::size_t k = 1; k < m; ++k) {
      // A new record begins at a text cell right after an amount, provided another amount follows
      // and some earlier cell had text. The last condition keeps "50.00", "Deposit", "20.00"
      // whole, as its first part would have no description.
      if (amount[k - 1] && !ln.cells[k].text.empty() && alpha[k] && !amount[k] &&
          amount_after[k + 1] && alpha_before)
        splits.push_back(k);
      alpha_before = alpha_before || alpha[k];
    }
    if (splits.empty()) {
      out.push_back(std::move(ln));
      continue;
    }
    // The end of the line closes the last part, so the loop below needs no separate step for the
    // cells after the final split.
    splits.push_back(m);
    std::size_t from = 0;
    for (std::size_t to : splits) {
      Line part;
      part.y = ln.y;
      part.page = ln.page;
      part.cells.assign(ln.cells.begin() + static_cast<std::ptrdiff_t>(from),
                        ln.cells.begin() + static_cast<std::ptrdiff_t>(to));
      out.push_back(std::move(part));
      from = to;
    }
  }
  return out;
}

std::expected<std::vector<Statement>, StatementError> parse_pdf_accounts(ByteView file,
                                                                         std::int64_t base) {
  // 1-4. The pages, each one's lines made as soon as it is read, so that only one page's runs
  // are held at a time (a scan, refused below, costs no more than reading it did), and
  // side-by-side records split there, line by line; the scan test.
  std::vector<std::string> blank_pages;
  std::size_t chars = 0;
  bool unmapped = false;
  std::size_t page_count = 0;
  std::vector<Line> all;
  auto read = each_page(file, [&](PageText& p) {
    ++page_count;
    if (!p.has_text()) blank_pages.push_back(std::to_string(p.page));
    // Blanks around a run are not counted, so a page holding nothing but spaces adds nothing to
    // the scan test.
    for (const Run& r : p.runs) chars += char_count(py_strip(r.text));
    unmapped = unmapped || p.unmapped_text;
    std::vector<Line> page_lines = split_side_by_side(lines(p));
    std::move(page_lines.begin(), page_lines.end(), std::back_inserter(all));
  });
  if (!read) {
    // The exact message "encrypted" selects the advice on printing a copy; any other message is
    // quoted in the general error.
    if (read.error().message == "encrypted") return fail(std::string(kEncrypted));
    return fail(fill("could not read this PDF ({0})", {read.error().message}));
  }
  // This must come before the scan test: with no pages, zero blank pages would equal zero pages
  // and the file would be called a scan.
  if (page_count == 0) return fail(std::string(kNoPages));
  // A few stray characters do not make a text layer: three pages need 120 characters between them,
  // and 119 are refused.
  if (blank_pages.size() == page_count || chars < 40 * page_count)
    return fail(std::string(kScan));

  // 5. Card or deposit account.
  model::Kind kind = model::Kind::deposit;
  {
    // Lines are joined with a line end, so a phrase counts only within one line. The kind is
    // decided once for the file, and one phrase anywhere makes every section a card.
    std::string joined;
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (i > 0) joined += '\n';
      joined += all[i].text();
    }
    std::string lower = to_lower(joined);
    static constexpr std::array<std::string_view, 6> kCardPhrases = {
        "minimum payment", "credit limit", "payment due date", "available credit",
        "credit line",     "minimum amount due"};
    for (std::string_view phrase : kCardPhrases)
      if (lower.find(phrase) != std::string::npos) kind = model::Kind::card;
  }

  // 6. Period and sections.
  const std::optional<Period> file_period = find_period(all);
  // The sections are views into `all`, which must not change from here on.
  const std::vector<std::span<const Line>> sections = split_accounts(all);
  const std::size_t n = sections.size();

  // 7. One statement per section.
  std::vector<Statement> out;
  for (std::size_t i = 0; i < n; ++i) {
    Statement st;
    // "A", "B", ...: the character 65 + i, written as UTF-8 so that files with very many
    // sections still give valid text.
    if (n > 1) append_utf8(st.account, static_cast<char32_t>(65 + i));
    st.format = "pdf";
    // With base 3, a file with one section gives number 3 and a file with two gives 3001 and 3002;
    // the file number is 3 in both cases.
    st.number = n == 1 ? base : base * 1000 + 1 + static_cast<std::int64_t>(i);
    st.file_number = base;
    st.kind = kind;
    if (!blank_pages.empty())
      st.warnings.push_back(fill("page(s) {0} have no text layer (a scan); they were not read",
                                 {join(blank_pages, ", ")}));
    if (unmapped)
      st.warnings.push_back(
          "some text uses a font without a character map and could not be read; check this "
          "statement with layout-check");
    // A section's own period comes first; the one found in the whole file stands in when the
    // section prints none.
    std::optional<Period> period = find_period(sections[i]);
    if (!period) period = file_period;
    if (period) {
      st.period_start = period->start;
      st.period_end = period->end;
    }
    parse_rows(sections[i], st, period);

    // Once the statement balances, doubts about running balances or printed totals are moot and
    // go. They are recognised by their wording, so a change to those texts must be matched here.
    // Without a balanced result they stay.
    if (auto rec = st.reconcile(); rec && rec->balanced) {
      std::erase_if(st.warnings, [](const std::string& w) {
        return w.find("running balance") != std::string::npos ||
               w.find("printed total") != std::string::npos;
      });
    }

    if (st.transactions.empty()) {
      // Equal balances explain the absence of rows, so even a single account is accepted.
      // Otherwise a lone account fails the file, while one of several only gets a warning.
      if (st.opening && st.closing && *st.opening == *st.closing)
        st.warnings.push_back(
            "no activity this period: the opening and closing balances are the same");
      else if (n == 1)
        return fail(std::string(kNoRows));
      else
        st.warnings.push_back("no transaction rows were recognised for this account");
    } else {
      auto [lo, hi] = std::minmax_element(
          st.transactions.begin(), st.transactions.end(),
          [](const Transaction& a, const Transaction& b) { return a.date < b.date; });
      if (st.period_start) {
        // A row slightly before the stated start leaves the period alone. For a start of
        // 2025-03-01, a row on 02-09 changes nothing, but one on 02-08 moves the start to that
        // day.
        if (lo->date < add_days(*st.period_start, -20)) st.period_start = lo->date;
      } else {
        st.period_start = lo->date;
        st.period_end = hi->date;
      }
    }
    out.push_back(std::move(st));
  }

  // With several sections, one that has rows or equal balances is enough to keep them all,
  // including the empty ones with their warnings.
  bool usable = std::any_of(out.begin(), out.end(), [](const Statement& s) {
    return !s.transactions.empty() || (s.opening && s.closing && *s.opening == *s.closing);
  });
  if (!usable) return fail(std::string(kNoRows));
  return out;
}

}  // namespace vault_core::readers::pdf
