#include "library/export.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/date.h"
#include "base/strings.h"
#include "library/lines.h"
#include "library/statements.h"
#include "pdfwrite/doc.h"

namespace vault_core::library {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether the whole text reads as a floating-point number: an optional sign, then digits with
// at most one point and at least one digit, then an optional exponent ("e" or "E", optional
// sign, digits); or the words inf, infinity and nan in any case. No blanks, no hexadecimal,
// no digit grouping: "-1,234.50" is text.
bool reads_as_number(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  if (equal_ascii_nocase(s, "inf") || equal_ascii_nocase(s, "infinity") ||
      equal_ascii_nocase(s, "nan"))
    return true;
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t exponent_start = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    if (i == exponent_start) return false;
  }
  return i == s.size();
}

std::string_view check_text(Check c) {
  switch (c) {
    case Check::reconciles:
      return "checked";
    case Check::gap:
      return "gap";
    case Check::not_checkable:
      return "no balances";
  }
  return {};
}

}  // namespace

namespace {

bool takes_apostrophe(std::string_view text) {
  return !text.empty() && (text[0] == '+' || text[0] == '=' || text[0] == '@' ||
                           (text[0] == '-' && !reads_as_number(text)));
}

// The field as csv_field writes it, handed to `out` piece by piece (characters and runs of
// text); runs without a quote go whole.
template <class Out>
void put_csv_field(Out& out, std::string_view text) {
  out.put('"');
  if (takes_apostrophe(text)) out.put('\'');
  for (std::size_t quote; (quote = text.find('"')) != std::string_view::npos;) {
    out.put(text.substr(0, quote + 1));
    out.put('"');
    text.remove_prefix(quote + 1);
  }
  out.put(text);
  out.put('"');
}

struct ToString {
  std::string& out;
  void put(char c) { out += c; }
  void put(std::string_view text) { out.append(text); }
};

// Writes into room already made for what it writes.
struct ToBuffer {
  char* at;
  void put(char c) { *at++ = c; }
  void put(std::string_view text) {
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    at += text.size();
  }
};

// The bytes put_csv_field writes for the text.
std::size_t csv_field_size(std::string_view text) {
  return text.size() + 2 + (takes_apostrophe(text) ? 1 : 0) +
         static_cast<std::size_t>(std::count(text.begin(), text.end(), '"'));
}

constexpr std::string_view kCsvHeader =
    "statement_file,account,profile,date,description,amount,kind,category,owner,use,note,"
    "counted,statement_check\n";

// The line's fields, each handed to `field` in the order of the header.
template <class Field>
void csv_row(const Line& line, Field&& field) {
  field(line.file_name());
  field(line.account());
  field(line.profile());
  field(format_date(line.date));
  field(line.description);
  field(line.amount.to_string());
  field(line.kind);
  field(line.category);
  field(line.owner());
  field(line.purpose());
  field(line.note);
  field(line.also_on_pdf ? "no (also on a PDF statement)" : "yes");
  field(check_text(line.check()));
}

}  // namespace

std::string csv_field(std::string_view text) {
  std::string out;
  ToString to{out};
  put_csv_field(to, text);
  return out;
}

Bytes write_csv(std::span<const Line> lines) {
  // The file is measured first and then written into bytes made at its exact size: it is
  // neither regrown nor copied.
  std::size_t size = kCsvHeader.size();
  for (const Line& line : lines)
    csv_row(line, [&size](std::string_view text) { size += csv_field_size(text) + 1; });
  Bytes out(size);
  ToBuffer to{reinterpret_cast<char*>(out.data())};
  to.put(kCsvHeader);
  for (const Line& line : lines) {
    char separator = 0;
    csv_row(line, [&](std::string_view text) {
      if (separator) to.put(separator);
      separator = ',';
      put_csv_field(to, text);
    });
    to.put('\n');
  }
  return out;
}

namespace {

constexpr std::string_view kTitle = "Corvelle export";
constexpr std::string_view kFooter =
    "Prepared by the account holder from their own statements. Not legal or financial advice.";
constexpr std::string_view kNone = "\u2013";

std::string date_or_empty(const std::optional<Date>& d) {
  return d ? format_date(*d, "%Y-%m-%d") : std::string();
}

std::string amount_or_dash(const std::optional<Decimal>& d) {
  return d ? d->to_string() : std::string(kNone);
}

std::string summary_check(const Summary& s) {
  switch (s.check) {
    case Check::reconciles:
      return "checked";
    case Check::gap:
      return "gap " + (s.difference ? s.difference->to_string() : std::string("0"));
    case Check::not_checkable:
      return "no balances";
  }
  return {};
}

// A table row from its cells, each moved or copied once (a braced list would copy every cell
// a second time).
template <class... Cells>
std::vector<std::string> row_of(Cells&&... cells) {
  std::vector<std::string> row;
  row.reserve(sizeof...(cells));
  (row.emplace_back(std::forward<Cells>(cells)), ...);
  return row;
}

}  // namespace

Bytes write_pdf(std::span<const Summary> summaries, std::span<const Line> lines,
                std::string_view generated) {
  using pdfwrite::Align;
  pdfwrite::Doc doc{std::string(kTitle), std::string(kFooter)};
  doc.heading(kTitle, 18);
  doc.para(fill("Generated {}. Figures come from the statements listed below. Each statement was "
                "checked against its printed balances where it prints them.",
                {generated}),
           9);

  doc.heading("Statements", 12);
  {
    constexpr std::array<double, 7> widths = {150, 110, 50, 55, 55, 50, 42};
    constexpr std::array<Align, 7> aligns = {Align::Left,  Align::Left,  Align::Right,
                                             Align::Right, Align::Right, Align::Right,
                                             Align::Left};
    const std::array<std::string, 7> headers = {"Statement", "Period", "Opening", "In",
                                                "Out",       "Closing", "Check"};
    std::vector<std::vector<std::string>> rows;
    rows.reserve(summaries.size());
    for (const Summary& s : summaries) {
      rows.push_back(row_of(s.file_name,
                            date_or_empty(s.period_start) + " \u2013 " + date_or_empty(s.period_end),
                            amount_or_dash(s.opening), s.money_in.to_string(),
                            s.money_out.to_string(), amount_or_dash(s.closing), summary_check(s)));
    }
    doc.table(widths, aligns, headers, rows, 8);
  }

  doc.heading("Transactions", 12);
  {
    constexpr std::array<double, 7> widths = {58, 170, 58, 80, 40, 50, 56};
    constexpr std::array<Align, 7> aligns = {Align::Left, Align::Left, Align::Right,
                                             Align::Left, Align::Left, Align::Left,
                                             Align::Left};
    const std::array<std::string, 7> headers = {"Date",  "Description", "Amount", "Category",
                                                "Owner", "Use",         "Account"};
    // Each row's cells are made as the row is drawn, in room reused from row to row.
    doc.table_made(
        widths, aligns, headers, lines.size(),
        [&lines](std::size_t i, std::vector<std::string>& cells) {
          const Line& l = lines[i];
          cells.resize(7);
          cells[0] = format_date(l.date);
          cells[1].assign(l.description);
          cells[2] = l.amount.to_string();
          cells[3].assign(l.category);
          cells[4].assign(l.owner());
          cells[5].assign(l.purpose());
          cells[6].assign(l.account());
        },
        7.5);
  }
  return std::move(doc).finish();
}

std::expected<Bytes, LibraryError> export_csv(Reading from) {
  auto all = lines(from);
  if (!all) return std::unexpected(std::move(all.error()));
  return write_csv(**all);
}

std::expected<Bytes, LibraryError> export_pdf(Reading from,
                                              std::string_view generated) {
  auto summaries = list(from);
  if (!summaries) return std::unexpected(std::move(summaries.error()));
  auto all = lines(from);
  if (!all) return std::unexpected(std::move(all.error()));
  return write_pdf(*summaries, **all, generated);
}

}  // namespace vault_core::library
