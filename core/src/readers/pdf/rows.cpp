// The row reader of PDF statements: one pass over an account's lines.
#include "readers/pdf/rows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <utility>

#include "base/pattern.h"
#include "base/strings.h"
#include "base/text.h"
#include "readers/pdf/quick_match.h"

namespace vault_core::readers::pdf {

namespace {


const Pattern& R_INT() { static PatternCell c; return rx(c, R"(\binterest charge)"); }
const Pattern& R_FEES() { static PatternCell c; return rx(c, R"(\bfees? charged\b|^fees\b)"); }
const Pattern& R_PUR() { static PatternCell c; return rx(c, R"(^purchases?\b)"); }
const Pattern& R_DESCR() { static PatternCell c; return rx(c, R"(\bdate\b|\bdescription\b)"); }
// Keeps a "total" line that covers a whole year from being compared with the sum of one section's
// rows.
const Pattern& R_YTD() {
  static PatternCell c;
  return rx(c, R"(year[- ]to[- ]date|\bytd\b|\bin (?:19|20)\d\d\b|this year)");
}
// Number, date, amount, as in "1234* 01/15 250.00": group 1 is the number without its star, group
// 2 the date, group 3 the amount. The look-behind keeps a match from starting inside a longer
// number or a date.
const Pattern& R_TRIPLE() {
  static PatternCell c;
  return rx(c,
            R"((?<![\d.,/])(\d{2,6})\*?\s+(\d{1,2}/\d{1,2}(?:/\d{2,4})?)\s+(\(?-?\$?(?:\d{1,3}(?:,\d{3})+|\d+)\.\d{2}\)?))");
}
// The same three parts with the date first, as in "01/15 1234 250.00". Here group 1 is the date
// and group 2 the number, so cheque_line() passes the group numbers in swapped order.
const Pattern& R_TRIPLE_DF() {
  static PatternCell c;
  return rx(c,
            R"((?<![\d.,/])(\d{1,2}/\d{1,2}(?:/\d{2,4})?)\s+(\d{2,6})\*?\s+(\(?-?\$?(?:\d{1,3}(?:,\d{3})+|\d+)\.\d{2}\)?))");
}
const Pattern& R_MD() { static PatternCell c; return rx(c, R"(^(\d{1,2})[/-])"); }
// A cheque number in the first column. White space has to follow the digits, so a date such as
// "01/15" is not taken for one.
const Pattern& R_CHECKNO() { static PatternCell c; return rx(c, R"(^\d{2,6}\*?\s+)"); }
const Pattern& R_MD_B() { static PatternCell c; return rx(c, R"(^(\d{1,2})[/-](\d{1,2})\b)"); }
const Pattern& R_MON() { static PatternCell c; return rx(c, R"(^([A-Za-z]{3}))"); }
const Pattern& R_2ND() { static PatternCell c; return rx(c, R"(^\s*\d{1,2}[/-]\d{1,2})"); }
// The form of drop_references() for text that is not ASCII; the two must keep removing the same
// runs.
const Pattern& R_REF() { static PatternCell c; return rx(c, R"((?<![\w.,])\d{4,}(?![\w.,]))"); }
const Pattern& R_SPACES() { static PatternCell c; return rx(c, R"(\s{2,})"); }
const Pattern& R_ISCHECK() { static PatternCell c; return rx(c, R"((?i)^(check|cheque|chk)\b)"); }
const Pattern& R_FIRST_DATE() {
  static PatternCell c;
  return rx(c, R"((?<![\d/])\d{1,2}/\d{1,2}(?:/\d{2,4})?\b)");
}

enum class Role { debit, credit, amount, balance };

struct RoleWords {
  Role role;
  std::vector<std::string_view> words;
};

// One header cell may fill several roles: "amount withdrawn" equals a debit word and also starts
// with "amount", so both roles get its position.
const std::array<RoleWords, 4>& role_words() {
  static const std::array<RoleWords, 4> table = {{
      {Role::debit,
       {"withdrawals", "withdrawal", "debits", "debit", "charges", "subtractions", "money out",
        "amount withdrawn"}},
      {Role::credit,
       {"deposits", "deposit", "credits", "credit", "additions", "money in", "amount deposited"}},
      {Role::amount, {"amount"}},
      {Role::balance, {"balance", "running balance"}},
  }};
  return table;
}

constexpr std::array<std::string_view, 7> kGridHeadings = {
    "daily ledger balance",         "daily balance",           "balance summary",
    "daily ending balance",         "promotional purchase summary", "special terms expiration",
    "deferred financing promotion"};

// Looked for anywhere in a line, not just at its start. The blank in "total " and "page " asks for
// the word to end there, so "totals" needs an entry of its own.
constexpr std::array<std::string_view, 9> kSkipWords = {
    "total ", "totals", "subtotal", "page ", "continued", "daily balance", "average",
    "interest rate", "annual percentage"};

// Compared with the start of plain_text(), which keeps "&" and ","; that is why those two
// characters may appear in an entry here.
constexpr std::array<std::string_view, 7> kMoneyIn = {
    "deposits", "additions", "credits", "money in", "payments and credits",
    "payments & credits", "payments, credits"};
constexpr std::array<std::string_view, 16> kMoneyOut = {
    "withdrawals", "debits",     "subtractions",  "checks paid",     "checks",
    "electronic payments", "fees", "purchases",  "new charges",     "transactions",
    "card activity", "money out", "charges",     "interest charged", "cash advances",
    "other debits"};

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The patterns below are run only where the text could match them: each test before one is a
// part every match has. In ASCII text the simplest are matched by hand.

// "opening", "closing" or "" for a lower-cased line.
std::string classify_lower(std::string_view lower) {
  static constexpr std::array<std::string_view, 6> kOpening = {
      "beginning balance", "opening balance", "previous balance",
      "starting balance",  "balance forward", "balance last statement"};
  static constexpr std::array<std::string_view, 5> kClosing = {
      "ending balance", "closing balance", "new balance", "balance this statement",
      "statement balance"};
  // Opening phrases are tried first, so a line that holds both "previous balance" and "new
  // balance" counts as an opening.
  for (std::string_view p : kOpening)
    if (contains(lower, p)) return "opening";
  for (std::string_view p : kClosing)
    if (contains(lower, p)) return "closing";
  return "";
}

bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// R_MD_B on ASCII text: the month's digits of a leading "m/d" or "mm-dd" that ends a word.
std::optional<std::string_view> month_day_ascii(std::string_view text) {
  // Stands for the `\b` of the pattern. Setting bit 0x20 folds A to Z onto a to z, so one range
  // test covers both cases; the end of the text also ends a word.
  const auto word_end = [&](std::size_t i) {
    if (i >= text.size()) return true;
    const char lower = static_cast<char>(text[i] | 0x20);
    return !(ascii_digit(text[i]) || (lower >= 'a' && lower <= 'z') || text[i] == '_');
  };
  // Two digits are tried before one, as the pattern does. In "1/15" the second byte is no digit,
  // so the month falls back to one digit. "1/155" fails for both day lengths, because a digit
  // follows either way.
  for (std::size_t month = 2; month >= 1; --month) {
    if (text.size() < month + 2) continue;
    if (!ascii_digit(text[0]) || (month == 2 && !ascii_digit(text[1]))) continue;
    if (text[month] != '/' && text[month] != '-') continue;
    for (std::size_t day = 2; day >= 1; --day) {
      const std::size_t end = month + 1 + day;
      if (end > text.size() || !ascii_digit(text[month + 1]) ||
          (day == 2 && !ascii_digit(text[month + 2])))
        continue;
      if (word_end(end)) return text.substr(0, month);
    }
  }
  return std::nullopt;
}

// R_2ND on ASCII text: after leading white space, one or two digits, "/" or "-", a digit.
bool second_date_ascii(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && ((text[i] >= 0x09 && text[i] <= 0x0D) || text[i] == ' ')) ++i;
  const std::string_view rest = text.substr(i);
  // One digit after the separator is enough, since a second one cannot change a yes or no. In
  // "01/17" the pass for one month digit finds "1" where the separator should be, and the pass for
  // two finds "/" and then "1".
  for (std::size_t month = 1; month <= 2; ++month) {
    if (rest.size() < month + 2) break;
    if (!ascii_digit(rest[month - 1])) break;
    if ((rest[month] == '/' || rest[month] == '-') && ascii_digit(rest[month + 1])) return true;
  }
  return false;
}

// Whether a header cell names a word of a role.
bool names_word(std::string_view cell_lower, std::string_view word) {
  if (cell_lower == word) return true;
  if (cell_lower.size() > word.size()) {
    // The blank test keeps a word from matching inside a longer one: "deposits" is named by
    // "deposits made" and "total deposits" but not by "depositsx".
    if (cell_lower.starts_with(word) && cell_lower[word.size()] == ' ') return true;
    if (cell_lower.ends_with(word) && cell_lower[cell_lower.size() - word.size() - 1] == ' ')
      return true;
  }
  // A cell such as "deposits/credits" is split at its slashes and each trimmed part must equal the
  // word exactly.
  if (contains(cell_lower, "/")) {
    std::size_t start = 0;
    while (true) {
      std::size_t slash = cell_lower.find('/', start);
      std::string_view part = cell_lower.substr(
          start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
      if (trim_white_space(part) == word) return true;
      if (slash == std::string_view::npos) break;
      start = slash + 1;
    }
  }
  return false;
}

bool names_role(std::string_view cell_lower, const RoleWords& rw) {
  for (std::string_view w : rw.words)
    if (names_word(cell_lower, w)) return true;
  return false;
}

// The text without characters that are neither alphabetic nor numeric at its start.
std::string_view drop_leading_non_alnum(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // next_char() moves `pos` past the character it reads, so the start is kept here for the
    // result to include the first letter or digit.
    std::size_t at = pos;
    char32_t c = next_char(text, pos);
    if (is_alphabetic(c) || is_numeric(c)) return text.substr(at);
  }
  return {};
}

// Only a to z, "&", "," and blanks of the lower-cased text, trimmed: the text with every
// character outside that set taken out, so a heading reads alike in any decoration.
std::string plain_text(std::string_view lower) {
  std::string out;
  // Working byte by byte also removes characters outside ASCII whole, because every byte of their
  // UTF-8 form is 0x80 or above. Blanks inside the text are not merged, so "- deposits 2 -"
  // becomes "deposits".
  for (char ch : lower)
    if ((ch >= 'a' && ch <= 'z') || ch == '&' || ch == ',' || ch == ' ') out += ch;
  return std::string(trim_white_space(out));
}

bool begins_with_date(std::string_view text) {
  // The year 2000 is just a fallback that lets a date without a year count too; the date itself is
  // thrown away and nothing but success matters.
  return model::parse_date_prefix(text, 2000).has_value();
}

// A month and day without a year ("01/15", "1-5 text"), the way most statements date their
// rows, at the start of text whose first ten bytes are ASCII: both ways the date reader reads
// text then see the same digits, and without a year to fall back on neither gives a date.
bool month_day_without_year(std::string_view text) {
  const std::string_view t = py_strip(text);
  // Ten bytes hold the longest form looked at here, "mm/dd/yyyy".
  if (!is_ascii(t.substr(0, 10))) return false;
  const auto digits = [&](std::size_t at, std::size_t most) {
    std::size_t n = 0;
    while (n < most && at + n < t.size() && ascii_digit(t[at + n])) ++n;
    return n;
  };
  const auto separator = [&](std::size_t at) {
    return at < t.size() && (t[at] == '/' || t[at] == '-');
  };
  const std::size_t month = digits(0, 2);
  if (month == 0 || !separator(month)) return false;
  const std::size_t day = digits(month + 1, 2);
  if (day == 0) return false;
  const std::size_t end = month + 1 + day;
  // A second separator with two or more digits after it is a year, so "01/15/24" gives false and
  // goes to the date reader. "01/15" ends at offset 5 with no separator and gives true.
  return !(separator(end) && digits(end + 1, 4) >= 2);
}

std::optional<model::DatePrefix> full_date_prefix(std::string_view text) {
  // Answers the common yearless row without calling the date reader. A result from here means that
  // the text prints its own year.
  if (month_day_without_year(text)) return std::nullopt;
  return model::parse_date_prefix(text, std::nullopt);
}

// The year of a date printed without one, in month `month`.
std::int32_t year_for(const Period& p, int month) {
  int sy = static_cast<int>(p.start.year());
  int ey = static_cast<int>(p.end.year());
  if (sy == ey) return sy;
  // For a period from December 2023 to January 2024 the start month is 12, so month 12 falls in
  // 2023 and month 1 in 2024.
  return month >= static_cast<int>(static_cast<unsigned>(p.start.month())) ? sy : ey;
}

std::optional<int> small_number(std::string_view digits) {
  // Takes one or two digits, so "07" gives 7. The range is not checked: "15" gives 15, and the
  // date reader has to decide whether such a month exists.
  if (digits.empty() || digits.size() > 2) return std::nullopt;
  int v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

Decimal signed_value(const AmountCell& a) {
  // A Cr or Dr mark, or no mark, leaves the amount as it is; Minus alone negates it.
  return a.mark == Mark::Minus ? -a.amount : a.amount;
}

// The state carried from line to line while one statement is read. Lines must come in printed
// order through line(), and finish() must run once after the last. The statement and the period
// are held by reference, so both have to outlive the reader.
struct Reader {
  Reader(Statement& st, const std::optional<Period>& period)
      : st(st), period(period), card(st.kind == model::Kind::card) {}

  Statement& st;
  // When empty, a date printed without a year cannot be completed, and such a line gives no row.
  const std::optional<Period>& period;
  bool card;

  // "none" also means that no heading has been met yet, which switches off the check of section
  // totals.
  std::string section_label = "none";
  // 1 for money in, -1 for money out, 0 before the first heading.
  int section_sign = 0;
  bool section_seen = false;
  std::optional<Decimal> section_sum = Decimal();  // empty once it left the decimal range
  std::size_t section_rows = 0;
  // Set by a money-out heading that begins with "check". It lets a line hold several cheques,
  // reads a leading number as the cheque's, and marks every row as a check.
  bool cheque_mode = false;
  // While set, lines that would be rows are dropped, since a grid of dates and balances looks just
  // like a table of transactions. A section heading or a full table header ends it.
  bool grid_mode = false;
  // While set, step 7 ends every line that reaches it, section headings included, so a table
  // header is what brings rows back. Card figures and printed balances come earlier and are still
  // read.
  bool small_print = false;
  // Column positions from the last accepted header. Section headings leave them alone, so a header
  // printed once serves the sections after it.
  std::vector<std::pair<Role, double>> roles;
  bool post_date_first = false;
  bool reference_first = false;
  bool date_not_first = false;
  // An index, not a pointer, because the list of transactions may move when it grows.
  std::optional<std::size_t> last_row;
  double last_edge = 10;
  bool continuation = false;
  int continuation_count = 0;
  // The last balance known before the next row: the opening balance at first, then the balance
  // printed on a row.
  std::optional<Decimal> previous_balance;
  std::vector<Decimal> openings, closings;
  // What a row's running balance needs to be checked later. The check waits for finish(), because
  // a row's sign may still be turned there.
  struct BalanceCheck {
    Decimal previous;
    std::size_t row;
    Decimal printed;
  };
  std::vector<BalanceCheck> balance_checks;
  // Indexes of rows whose sign was assumed, for finish() to turn or to warn about.
  std::vector<std::size_t> defaulted;
  // Whether any row's own amount carried a printed minus, which shows that this statement marks
  // money out.
  bool minus_seen = false;

  void warn(std::string text) { st.warnings.push_back(std::move(text)); }

  std::optional<double> role_x(Role r) const {
    for (const auto& [role, x] : roles)
      if (role == r) return x;
    return std::nullopt;
  }

  void add_to_section(const Decimal& magnitude) {
    // Sums amounts without their signs, the way a section prints its total. Once a sum leaves the
    // decimal range it stays empty until the next heading.
    if (section_sum) section_sum = section_sum->checked_add(magnitude);
    ++section_rows;
  }

  // The date of a month-and-day text, its year from the period.
  std::optional<model::DatePrefix> date_in_period(std::string_view text, int month) const {
    if (!period) return std::nullopt;
    return model::parse_date_prefix(text, year_for(*period, month));
  }

  // Runs numbered steps in a fixed order; a step that claims the line returns, so each later step
  // may rely on the earlier ones having declined it.
  void line(const Line& ln);
  // False leaves the reader's state untouched, and the line goes on to the later steps.
  bool header(const Line& ln);
  // True means that the line was used up as cheques, even when an entry on it could not be read.
  bool cheque_line(std::string_view t, const std::vector<AmountCell>& amounts);
  // Needs at least one amount. The list is taken by value because the balance is removed from it.
  void row(const Line& ln, std::string_view row_text, const model::DatePrefix& d,
           std::vector<AmountCell> amounts, const std::optional<std::string>& cheque_number);
  void finish();
};

void Reader::line(const Line& ln) {
  // 1. Preparation.
  const std::string full = ln.text();
  // A view into `full`, which therefore has to stay alive and unchanged for the whole call.
  const std::string_view t = py_strip(full);
  const std::string lower = to_lower(t);
  const std::vector<AmountCell> amounts = amount_cells(ln.cells);
  // Protects real rows: a dated line with "fee" or "total " in its description is neither a card
  // figure nor a skipped total.
  const bool dated = begins_with_date(t);

  // 2. Card figures.
  if (card) {
    if (!amounts.empty() && !dated) {
      // The first figure found is kept, and the last amount on the line is the one used. The line
      // is not used up here and still passes through the later steps.
      if (!st.interest_charged && contains(lower, "interest charge") && search(R_INT(), lower))
        st.interest_charged = amounts.back().amount;
      else if (!st.fees_charged && contains(lower, "fee") && search(R_FEES(), lower))
        st.fees_charged = amounts.back().amount;
    }
    if (!st.purchase_apr && lower.starts_with("purchase") && search(R_PUR(), lower)) {
      if (auto m = model::percent().find(t)) {
        if (auto g = m->group(1)) st.purchase_apr = Decimal::parse(*g);
      }
    }
  }

  // 3. Small print.
  if (contains(lower, "interest charge calculation") || contains(lower, "annual percentage rate") ||
      contains(lower, "balance subject to interest"))
    small_print = true;

  // 4. Printed balances.
  std::string c = classify_lower(lower);
  // "Balance on" and a date does not say which end is meant: it is the opening balance until one
  // is known, and a closing balance after that.
  if (c.empty() && lower.starts_with("balance on ")) c = st.opening ? "closing" : "opening";
  // Without an amount the words are no printed balance, and the line may still be a header or a
  // heading.
  if (!c.empty() && !amounts.empty()) {
    Decimal v = signed_value(amounts.back());
    if (c == "opening") {
      openings.push_back(v);
      if (!st.opening) {
        st.opening = v;
        // Seeds the running balance, so the first row can already get its sign from the difference
        // and be checked.
        previous_balance = v;
      }
    } else {
      closings.push_back(v);
      if (!st.closing) st.closing = v;
    }
    continuation = false;
    return;
  }

  // 5. Table header.
  if (amounts.empty() && !ln.cells.empty() &&
      (contains(lower, "date") || contains(lower, "description")) && search(R_DESCR(), lower)) {
    if (header(ln)) return;
  }

  // 6. Balance grid.
  if (amounts.empty() && char_count(t) <= 59) {
    // A heading may follow a bullet or other decoration. The length limit above keeps sentences
    // that merely begin with the same words from opening a grid.
    std::string_view rest = drop_leading_non_alnum(lower);
    for (std::string_view h : kGridHeadings) {
      if (rest.starts_with(h)) {
        grid_mode = true;
        continuation = false;
        return;
      }
    }
  }

  // 7. Totals, page furniture and small print.
  bool skip_word = false;
  for (std::string_view w : kSkipWords) skip_word = skip_word || contains(lower, w);
  if (small_print || (skip_word && !dated)) {
    // The total is compared only under a known heading with at least one row, and not when the
    // line speaks of a year. Rows of 10.00 and 5.25 need a last amount of 15.25.
    if (lower.starts_with("total") && !amounts.empty() && section_label != "none" &&
        section_rows > 0 && !search(R_YTD(), lower)) {
      // An empty sum cannot be confirmed, so it is reported as well.
      if (!section_sum || amounts.back().amount != *section_sum)
        warn("a section's rows do not add up to its printed total; layout-check marks it "
             "'section total OFF'");
    }
    continuation = false;
    return;
  }

  // 8. Section heading.
  if (amounts.empty() && char_count(t) <= 59) {
    std::string plain = plain_text(lower);
    int sign = 0;
    for (std::string_view h : kMoneyIn)
      if (plain.starts_with(h)) sign = 1;
    // Money-out words are tried only when no money-in word fits, so the first list wins.
    if (sign == 0)
      for (std::string_view h : kMoneyOut)
        if (plain.starts_with(h)) sign = -1;
    if (sign != 0) {
      section_label = fill(sign > 0 ? "{0} (money in)" : "{0} (money out)", {take_chars(plain)});
      section_sign = sign;
      section_seen = true;
      // The sum and the count start again here, so the next total is compared with this section's
      // rows alone.
      section_sum = Decimal();
      section_rows = 0;
      cheque_mode = sign < 0 && plain.starts_with("check");
      grid_mode = false;
      continuation = false;
      return;
    }
  }

  // 9. Inside a balance grid.
  if (grid_mode) {
    continuation = false;
    return;
  }

  // 10. Cheque tables.
  std::string row_text(t);
  // Kept aside in case the row has no description of its own; row() then writes "CHECK" and this
  // number.
  std::optional<std::string> cheque_number;
  if (cheque_mode) {
    if (!amounts.empty() && cheque_line(t, amounts)) return;
    // Tried after cheque_line() has declined. "1234* 01/15 250.00" gives the number "1234" and
    // leaves "01/15 250.00", so that the date stands first for step 13.
    if (auto m = R_CHECKNO().find(t); m && m->begin() == 0) {
      // The match includes the white space after the number; it has to go first, or the star would
      // not be the last character.
      std::string_view number = trim_white_space(m->str());
      while (number.ends_with('*')) number.remove_suffix(1);
      cheque_number = std::string(number);
      row_text = std::string(t.substr(m->end()));
    }
  }

  // 11. Reference column.
  if (reference_first && !amounts.empty() && !full_date_prefix(row_text)) {
    if (auto m = R_FIRST_DATE().find(row_text); m && m->begin() > 0) {
      std::string_view before = std::string_view(row_text).substr(0, m->begin());
      // Counts the words before the date by their first characters. Up to two are taken as the
      // reference and cut off: "8842 01/15 STORE 12.00" becomes "01/15 STORE 12.00". With more,
      // the date is left where it is as part of the text.
      std::size_t words = 0;
      std::size_t pos = 0;
      bool in_word = false;
      while (pos < before.size()) {
        char32_t ch = next_char(before, pos);
        bool ws = is_white_space(ch);
        if (!ws && !in_word) ++words;
        in_word = !ws;
      }
      if (words <= 2) row_text = row_text.substr(m->begin());
    }
  }

  // 12. Date column not first.
  if (date_not_first && !amounts.empty() && !ln.cells.empty() && !full_date_prefix(row_text)) {
    for (std::size_t i = 0; i < ln.cells.size(); ++i) {
      std::string_view cell = trim_white_space(ln.cells[i].text);
      auto d = full_date_prefix(cell);
      // The whole cell must be a date with its year; a description that merely starts with one is
      // passed over.
      if (!d || d->count != char_count(cell)) continue;
      // Puts the date in front and keeps the other cells in order, so "STORE", "01/15/2024",
      // "12.00" becomes "01/15/2024 STORE 12.00" and row() can treat it like any other row.
      std::string moved(cell);
      for (std::size_t j = 0; j < ln.cells.size(); ++j) {
        if (j == i) continue;
        moved += ' ';
        moved += ln.cells[j].text;
      }
      row_text = std::move(moved);
      break;
    }
  }

  // 13. The date.
  std::optional<model::DatePrefix> d = full_date_prefix(row_text);
  // No date with a year. The month has to be found first, because it decides which year of the
  // period applies; the date reader then reads the text again with that year.
  if (!d) {
    const bool ascii = is_ascii(row_text);
    std::optional<std::string_view> month_digits;
    if (ascii) {
      month_digits = month_day_ascii(row_text);
    } else if (auto m = R_MD_B().find(row_text)) {
      month_digits = *m->group(1);
    }
    if (month_digits) {
      if (auto month = small_number(*month_digits)) d = date_in_period(row_text, *month);
    } else if (ascii) {
      // R_MON: three ASCII letters at the start.
      const bool letters =
          row_text.size() >= 3 && std::all_of(row_text.begin(), row_text.begin() + 3, [](char ch) {
            const char lower = static_cast<char>(ch | 0x20);
            return lower >= 'a' && lower <= 'z';
          });
      if (letters)
        if (auto month = model::month_number(std::string_view(row_text).substr(0, 3)))
          d = date_in_period(row_text, *month);
    } else if (auto m2 = R_MON().find(row_text)) {
      if (auto month = model::month_number(*m2->group(1))) d = date_in_period(row_text, *month);
    }
  }

  // 14. A row, a continuation line, or neither.
  if (d && !amounts.empty()) {
    row(ln, row_text, *d, amounts, cheque_number);
    return;
  }
  // A wrapped description: no amount or date of its own, and starting to the right of the row's
  // first cell by more than the margin in `last_edge`. At most two such lines are joined to a row,
  // so that unrelated text below a table is not swallowed.
  if (continuation && !ln.cells.empty() && ln.cells.front().x > last_edge && amounts.empty() &&
      continuation_count < 2 && !t.empty() && !d && last_row) {
    std::string& desc = st.transactions[*last_row].description;
    desc += ' ';
    desc += t;
    ++continuation_count;
    return;
  }
  // Any other line breaks the link to the last row, even if an indented line follows.
  continuation = false;
}

bool Reader::header(const Line& ln) {
  std::vector<std::string> cell_lower;
  cell_lower.reserve(ln.cells.size());
  for (const Cell& c : ln.cells) cell_lower.push_back(to_lower(c.text));

  std::vector<std::pair<Role, double>> found;
  auto collected = [&](Role r) {
    return std::any_of(found.begin(), found.end(), [&](const auto& p) { return p.first == r; });
  };
  for (std::size_t i = 0; i < ln.cells.size(); ++i) {
    std::string_view cl = py_strip(cell_lower[i]);
    // The leftmost cell that names a role gives its position; later cells cannot replace it.
    for (const RoleWords& rw : role_words())
      if (!collected(rw.role) && names_role(cl, rw)) found.emplace_back(rw.role, ln.cells[i].x);
  }
  if (found.empty()) return false;
  // The grid's own header, such as "Date" and "Balance", must not end the grid. It takes a money
  // column besides the balance and a cell about a description or transaction.
  if (grid_mode) {
    bool other = std::any_of(found.begin(), found.end(),
                             [](const auto& p) { return p.first != Role::balance; });
    bool described = std::any_of(cell_lower.begin(), cell_lower.end(), [](const std::string& c) {
      return contains(c, "description") || contains(c, "transaction");
    });
    if (!other || !described) return false;
  }

  // From here on the header is accepted, and everything learned from the previous one is replaced.
  roles = std::move(found);
  // The position of the leftmost cell containing any of the words; the order of the words does not
  // matter.
  auto first_with = [&](std::initializer_list<std::string_view> words) -> std::optional<double> {
    for (std::size_t i = 0; i < cell_lower.size(); ++i)
      for (std::string_view w : words)
        if (contains(cell_lower[i], w)) return ln.cells[i].x;
    return std::nullopt;
  };
  auto post = first_with({"post date", "posting date", "post"});
  auto trans = first_with({"trans date", "transaction date", "trans"});
  // Both date columns exist and the transaction date stands to the right, so row() takes a row's
  // second date.
  post_date_first = post && trans && *trans > *post;
  auto reference = first_with({"reference"});
  auto date = first_with({"date"});
  reference_first = reference && date && *date > *reference;
  date_not_first = false;
  // A first column that is neither a date nor a reference, with a later cell that is exactly
  // "date", makes step 12 look for the date further right.
  if (ln.cells.size() > 1 && !contains(cell_lower[0], "date") && !contains(cell_lower[0], "ref")) {
    for (std::size_t i = 1; i < ln.cells.size(); ++i)
      if (equal_ascii_nocase(trim_white_space(ln.cells[i].text), "date")) date_not_first = true;
  }
  continuation = false;
  grid_mode = false;
  small_print = false;
  return true;
}

bool Reader::cheque_line(std::string_view t, const std::vector<AmountCell>& amounts) {
  // Views into the line's text, valid only while cheque_line() runs.
  struct Entry {
    std::string_view number, date, amount;
  };
  auto collect = [&](const Pattern& p, std::size_t num_group, std::size_t date_group) {
    std::vector<Entry> out;
    for (const Match& m : p.find_all(t))
      out.push_back({*m.group(num_group), *m.group(date_group), *m.group(3)});
    return out;
  };
  std::vector<Entry> number_first = collect(R_TRIPLE(), 1, 2);
  std::vector<Entry> date_first = collect(R_TRIPLE_DF(), 2, 1);
  bool use_df = date_first.size() > number_first.size();
  const std::vector<Entry>& chosen = use_df ? date_first : number_first;
  // A single number-first entry is left to the caller, which strips the number and reads an
  // ordinary row. A single date-first entry is taken here if its amount is the only one on the
  // line, since row() would see the number as part of the description.
  bool cheques = chosen.size() >= 2 || (use_df && chosen.size() == 1 && amounts.size() == 1);
  if (!cheques) return false;

  for (const Entry& e : chosen) {
    std::optional<std::int32_t> year;
    if (auto m = R_MD().find(e.date); m && period)
      if (auto month = small_number(*m->group(1))) year = year_for(*period, *month);
    auto date = model::parse_date_prefix(e.date, year);
    auto amount = model::parse_amount(e.amount);
    // An entry whose date or amount cannot be read is left out, while the others on the line are
    // kept.
    if (!date || !amount) continue;
    Transaction tx;
    tx.description = fill("CHECK {0}", {e.number});
    tx.section = section_label;
    // A cheque is money out whatever mark is printed with its amount.
    tx.amount = -amount->first;
    tx.date = date->date;
    tx.is_check = true;
    tx.statement_number = st.number;
    st.transactions.push_back(std::move(tx));
    add_to_section(amount->first);
  }
  continuation = false;
  return true;
}

void Reader::row(const Line& ln, std::string_view row_text, const model::DatePrefix& d,
                 std::vector<AmountCell> amounts, const std::optional<std::string>& cheque_number) {
  // 1-2. The text after the date, and a second date.
  std::string rest(skip_chars(py_strip(row_text), d.count));
  Date date = d.date;
  const bool ascii = is_ascii(rest);
  if (ascii ? second_date_ascii(rest) : matches_at_start(R_2ND(), rest)) {
    // A second date without a year borrows the first one's. Whichever date is used, the second is
    // cut from the text below so that it does not end up in the description.
    if (auto d2 = model::parse_date_prefix(rest, static_cast<int>(d.date.year()))) {
      if (post_date_first) {
        date = d2->date;
        // A transaction cannot come after its posting, so the borrowed year was one too high.
        // Posted 01/02 in 2024 with transaction date 12/30, the second date is first read as
        // 2024-12-30 and then set back to 2023-12-30.
        if (d2->date > d.date) {
          if (auto back = make_date(static_cast<int>(d2->date.year()) - 1,
                                    static_cast<int>(static_cast<unsigned>(d2->date.month())),
                                    static_cast<int>(static_cast<unsigned>(d2->date.day()))))
            date = *back;
        }
      }
      rest = std::string(skip_chars(py_strip(rest), d2->count));
    }
  }

  // 3. Description.
  std::string desc;
  if (is_ascii(rest)) {
    // Spaces come last, because taking out amounts and references leaves gaps: "STORE 12345678 NY
    // 12.00" loses both numbers, the double blank becomes one, and the trim below leaves "STORE
    // NY".
    desc = squeeze_spaces(drop_references(drop_amounts(rest)));
  } else {
    desc = model::amount_in_text().replace_all(rest, [](const Match&) { return ""; });
    desc = R_REF().replace_all(desc, [](const Match&) { return ""; });
    desc = R_SPACES().replace_all(desc, [](const Match&) { return " "; });
  }
  {
    std::size_t b = desc.find_first_not_of(" -");
    std::size_t e = desc.find_last_not_of(" -");
    desc = b == std::string::npos ? std::string() : desc.substr(b, e - b + 1);
  }

  // 4. Amount and printed balance.
  AmountCell amount;
  std::optional<Decimal> printed;
  bool card_rule = false;
  // On a tie the amount further left in the list is kept.
  auto nearest = [&](double x) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < amounts.size(); ++i)
      if (std::fabs(amounts[i].x - x) < std::fabs(amounts[best].x - x)) best = i;
    return best;
  };
  // A card row has no running balance, so several amounts are settled by the amount column or,
  // without one, by the last amount.
  if (card && amounts.size() >= 2) {
    card_rule = true;
    auto ax = role_x(Role::amount);
    amount = ax ? amounts[nearest(*ax)] : amounts.back();
  } else {
    std::optional<std::size_t> balance;
    auto bx = role_x(Role::balance);
    if (bx) {
      // A lone amount is the row's own, even where the header names a balance column.
      if (amounts.size() >= 2) {
        bool role_right = std::any_of(roles.begin(), roles.end(),
                                      [&](const auto& r) { return r.second > *bx; });
        // With the balance as the rightmost column, the rightmost amount is the balance. Amounts
        // from one cell share its position, so equality lets the later one win.
        if (!role_right) {
          std::size_t best = 0;
          for (std::size_t i = 1; i < amounts.size(); ++i)
            if (amounts[i].x >= amounts[best].x) best = i;
          balance = best;
        } else {
          balance = nearest(*bx);
        }
      }
    } else if (role_x(Role::debit) || role_x(Role::credit)) {
      // Separate money columns and no balance column: every amount is a candidate.
    } else if (amounts.size() >= 2) {
      // With no useful header the last of several amounts is read as the balance: "01/15 STORE
      // 12.00 988.00" gives a printed balance of 988.00 and an amount of 12.00.
      balance = amounts.size() - 1;
    }
    if (balance) {
      printed = signed_value(amounts[*balance]);
      amounts.erase(amounts.begin() + static_cast<std::ptrdiff_t>(*balance));
    }
    // Never empty here, because a balance is removed only when there were at least two amounts.
    amount = amounts.back();
  }

  // 5. Sign.
  int sign = 0;
  bool default_sign = false;
  auto dx = role_x(Role::debit);
  auto cx = role_x(Role::credit);
  if (dx && cx && !card_rule) {
    // A column counts as reached if its header starts no more than 12 to the right of the amount,
    // and of two reached columns the right one wins. With debit at 300 and credit at 400, an
    // amount at 395 is a credit and one at 310 a debit; one at 280 reaches neither and goes to the
    // nearer, debit.
    double a = amount.x + 12;
    bool d_in = *dx <= a, c_in = *cx <= a;
    if (d_in && c_in) sign = *cx > *dx ? 1 : -1;
    else if (d_in) sign = -1;
    else if (c_in) sign = 1;
    else sign = std::fabs(*cx - amount.x) < std::fabs(*dx - amount.x) ? 1 : -1;
    if (amount.mark == Mark::Minus) minus_seen = true;
  } else if (amount.mark) {
    // On a card a minus or Cr lowers the debt and counts as money in. On a bank account a minus or
    // Dr is money out.
    if (card) sign = *amount.mark == Mark::Dr ? -1 : 1;
    else sign = *amount.mark == Mark::Cr ? 1 : -1;
    if (amount.mark == Mark::Minus) minus_seen = true;
  }
  // The balance shows the direction: from 1000.00 to 988.00 the difference is -12.00, which makes
  // an amount of 12.00 money out.
  if (sign == 0 && !card && previous_balance && printed) {
    if (auto diff = printed->checked_sub(*previous_balance)) {
      if (*diff == amount.amount) sign = 1;
      else if (*diff == -amount.amount) sign = -1;
    }
  }
  if (sign == 0 && section_seen) sign = section_sign;
  if (sign == 0) {
    sign = -1;
    // An unmarked amount on a card is an ordinary purchase, so it is not listed as an assumption.
    default_sign = !card;
  }

  // 6. The row.
  Transaction tx;
  tx.description = desc.empty() && cheque_number ? fill("CHECK {0}", {*cheque_number}) : desc;
  tx.section = section_label;
  tx.amount = sign > 0 ? amount.amount : -amount.amount;
  tx.date = date;
  // Only "c" and "C" fold to the first letter of the three words.
  tx.is_check = cheque_mode ||
                ((tx.description.starts_with('c') || tx.description.starts_with('C')) &&
                 matches_at_start(R_ISCHECK(), tx.description));
  tx.statement_number = st.number;
  std::size_t index = st.transactions.size();
  st.transactions.push_back(std::move(tx));
  if (default_sign) defaulted.push_back(index);
  add_to_section(amount.amount);
  // Must come before the printed balance replaces the previous one below, or the row would be
  // checked against its own result.
  if (!card && printed && previous_balance)
    balance_checks.push_back({*previous_balance, index, *printed});
  if (printed) previous_balance = printed;
  last_row = index;
  // The margin of 10 sets how far a wrapped line has to be indented beyond this row.
  last_edge = ln.cells.empty() ? 10 : ln.cells.front().x + 10;
  continuation = true;
  continuation_count = 0;
  grid_mode = false;
  small_print = false;
}

std::size_t distinct(const std::vector<Decimal>& values) {
  std::unordered_set<Decimal> seen(values.begin(), values.end());
  return seen.size();
}

void Reader::finish() {
  // If money out is marked with a minus somewhere, amounts without any sign are money in, so the
  // assumed rows are turned around. This has to happen before the balance checks, which use the
  // final signs.
  if (minus_seen) {
    for (std::size_t i : defaulted) st.transactions[i].amount = -st.transactions[i].amount;
  } else if (!defaulted.empty()) {
    warn("some amounts had no sign, column or section, and were counted as money out; check "
         "this statement with layout-check");
  }
  std::size_t off = 0;
  for (const BalanceCheck& b : balance_checks) {
    auto expected = b.previous.checked_add(st.transactions[b.row].amount);
    // A sum outside the decimal range counts as a disagreement too.
    if (!expected || *expected != b.printed) ++off;
  }
  if (off > 0)
    warn(fill("{0} row(s) disagree with the printed running balance; layout-check marks them "
              "'running balance OFF'",
              {off}));
  // Distinct values are counted, so a balance repeated on a summary page gives no warning.
  if (std::size_t n = distinct(closings); n > 1)
    warn(fill("this statement prints {0} different closing balances; the first was used", {n}));
  if (std::size_t n = distinct(openings); n > 1)
    warn(fill("this statement prints {0} different opening balances, so it may hold more than "
              "one account (for example checking and savings) and their rows may be mixed; "
              "check it with layout-check",
              {n}));
  // Several sections can raise the same warning; the first copy is kept and the order stays. The
  // set stores its own copy before the text is moved.
  std::vector<std::string> kept;
  std::unordered_set<std::string> seen;
  for (std::string& w : st.warnings)
    if (seen.insert(w).second) kept.push_back(std::move(w));
  st.warnings = std::move(kept);
}

}  // namespace

std::vector<AmountCell> amount_cells(const std::vector<Cell>& cells) {
  std::vector<AmountCell> out;
  for (const Cell& c : cells) {
    // Every amount takes the position of its cell, so two in one cell share it. Text that cannot
    // be parsed as an amount is left out.
    const auto add = [&](std::string_view found) {
      if (auto a = model::parse_amount(found)) out.push_back({c.x, a->first, a->second});
    };
    // Every amount has a point. A cell that is one plain amount, as most amount cells are, is
    // its own only match.
    if (!contains(c.text, ".")) continue;
    if (is_plain_amount(c.text)) {
      add(c.text);
    } else if (is_ascii(c.text)) {
      // Each search goes on from the end of the last match but gets the whole text, so the
      // character before the new start still counts for the matcher.
      for (auto m = find_amount(c.text); m; m = find_amount(c.text, m->second))
        add(std::string_view(c.text).substr(m->first, m->second - m->first));
    } else {
      model::amount_in_text().for_each(c.text, [&](const Match& m) {
        add(m.str());
        return true;
      });
    }
  }
  return out;
}

std::string classify_line(std::string_view text) { return classify_lower(to_lower(text)); }

std::string_view skip_chars(std::string_view text, std::size_t n) {
  // Counts characters, not bytes, to fit the counts of the date reader; a text with fewer than `n`
  // characters gives an empty view.
  std::size_t pos = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (pos >= text.size()) return {};
    next_char(text, pos);
  }
  return text.substr(pos);
}

std::string_view take_chars(std::string_view text) {
  std::size_t pos = 0;
  // At most 24 characters, cut between characters and never inside one; this limits the length of
  // a section label.
  for (std::size_t i = 0; i < 24 && pos < text.size(); ++i) next_char(text, pos);
  return text.substr(0, pos);
}

void parse_rows(std::span<const Line> lines, Statement& statement,
                const std::optional<Period>& period) {
  // Nearly every row takes a line of its own: room for one row per line saves the copies of a
  // list that grows row by row.
  statement.transactions.reserve(statement.transactions.size() + lines.size());
  // A new reader for each call, so no heading, column or balance carries over from one account to
  // the next.
  Reader r(statement, period);
  for (const Line& ln : lines) r.line(ln);
  r.finish();
}

}  // namespace vault_core::readers::pdf
