/*
 * Reads a CSV bank export into signed rows and decides whether it looks like a card or a deposit
 * account. parse_csv decodes the text, finds the columns, reads the rows, and only then settles
 * the signs, because whether a bank shows spending as positive can be judged only from the rows
 * together. Rows and their lower-cased type cells grow in step, so one index serves both lists in
 * the later passes. read_csv wraps the outcome in a single statement.
 */
#include "readers/csv/parse_csv.h"

#include <algorithm>

#include "base/strings.h"
#include "base/text.h"
#include "model/model.h"
#include "readers/csv/columns.h"
#include "readers/csv/records.h"

namespace vault_core::readers::csv {

namespace {

// Records above the header are skipped as preamble, but only this many leading records are tried.
constexpr std::size_t kHeaderSearch = 40;

// A role without a column and a record too short to reach it both give an empty view, so callers
// treat them like a blank cell.
std::string_view cell(const Record& record, const ColumnMap& map, Role role) {
  auto column = map[role];
  if (!column || *column >= record.size()) return {};
  return trim_white_space(record[*column]);
}

// Full Unicode lower-casing into a buffer that is reused from row to row.
void lower_into(std::string_view text, std::string& out) { to_lower(text, out); }

std::string lower(std::string_view text) { return to_lower(text); }

bool equals_ascii_ci(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// The word must end there: "check 101" and "check#101" match "check", while "checking", "check101"
// and "check_1" don't. The text must already be lower-case.
bool starts_with_word(std::string_view lower, std::string_view word) {
  if (!lower.starts_with(word)) return false;
  std::size_t pos = word.size();
  if (pos == lower.size()) return true;
  char32_t next = next_char(lower, pos);
  return !(is_alphabetic(next) || is_numeric(next) || next == U'_');
}

bool is_check_description(std::string_view description) {
  // Every word starts with "c", and nothing beyond ASCII lower-cases to a "c": most lines are
  // settled by their first byte.
  if (description.empty() || (description[0] | 0x20) != 'c') return false;
  // The words are short: lower-casing the first characters is enough to compare them.
  std::string start = lower(char_slice(description, 0, 12));
  return starts_with_word(start, "check") || starts_with_word(start, "cheque") ||
         starts_with_word(start, "chk");
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> needles) {
  return std::ranges::any_of(needles, [&](std::string_view n) {
    return text.find(n) != std::string_view::npos;
  });
}

// A cell that holds something the reader cannot read as an amount (as opposed to nothing).
bool unreadable_amount(std::string_view text) {
  return !text.empty() && !model::parse_amount(text);
}

std::string skipped_warning(std::size_t n) {
  if (n == 1) return "1 row was skipped because their date or amount couldn't be read.";
  return fill("{0} rows were skipped because their date or amount couldn't be read.", {n});
}

}  // namespace

std::expected<CsvImport, ImportError> parse_csv(std::string_view bytes) {
  // Valid text is read where it lies; only damaged text is copied to be mended.
  std::string decoded;
  // The view may point into decoded, which therefore has to outlive each use of text.
  std::string_view text = bytes;
  if (!is_valid_utf8(bytes)) {
    decoded = decode_lossy(bytes);
    text = decoded;
  }
  // Repeats until the length stops shrinking, so several byte order marks in a row are all
  // removed.
  for (std::string_view rest = strip_bom(text); rest.size() != text.size(); rest = strip_bom(text))
    text = rest;

  const Records records = read_records(text, vote_delimiter(text));

  ColumnMap map;
  std::size_t first_data = 0;
  std::string header_text;
  bool found_header = false;
  for (std::size_t i = 0; i < records.size() && i < kHeaderSearch; ++i) {
    ColumnMap candidate = header_columns(records[i]);
    // A date name alone is not enough; a money column must stand in the same record, which keeps
    // preamble lines from passing as the header.
    if (candidate.has(Role::date) && (candidate.has(Role::amount) ||
                                      candidate.has(Role::debit) || candidate.has(Role::credit))) {
      // A header in the last record has no data below it.
      if (i + 1 == records.size()) return std::unexpected(ImportError{ImportError::NoTransactions});
      map = candidate;
      first_data = i + 1;
      std::vector<std::string> cells;
      for (std::string_view c : records[i]) cells.push_back(lower(trim_white_space(c)));
      // Kept for the card test further down. The separator lets a phrase there span neighbouring
      // columns; without a header the text stays empty and that test fails.
      header_text = join(cells, " | ");
      found_header = true;
      break;
    }
  }
  if (!found_header) {
    // first_data stays 0 on this path, so the first record is read as data too.
    auto guessed = headerless(records);
    if (!guessed) return std::unexpected(ImportError{ImportError::NoHeaderRow});
    map = *guessed;
  }

  CsvImport result;
  result.rows.reserve(records.size() - first_data);
  std::vector<std::string> types;
  types.reserve(records.size() - first_data);
  std::size_t unreadable = 0;
  for (std::size_t i = first_data; i < records.size(); ++i) {
    const Record record = records[i];
    std::string_view date_cell = cell(record, map, Role::date);
    auto date = model::parse_date_prefix(date_cell, std::nullopt);
    if (!date) {
      // A blank date cell is dropped silently; only one with unreadable content counts towards the
      // warning.
      unreadable += !date_cell.empty();
      continue;
    }
    // Pending rows leave before their amount is looked at, so they don't count as unreadable.
    if (equals_ascii_ci(cell(record, map, Role::status), "pending")) continue;

    Decimal amount;
    std::string_view amount_cell = cell(record, map, Role::amount);
    // A filled amount cell takes precedence, and one that can't be parsed doesn't fall back to
    // debit and credit. Those are consulted only when it is blank.
    if (!amount_cell.empty()) {
      auto parsed = model::parse_amount(amount_cell);
      if (!parsed) {
        ++unreadable;
        continue;
      }
      bool minus = parsed->second == model::Mark::Minus || parsed->second == model::Mark::Dr;
      amount = minus ? -parsed->first : parsed->first;
    } else {
      // Only the magnitude counts here: the column says which way the money went.
      std::string_view debit = cell(record, map, Role::debit);
      std::string_view credit = cell(record, map, Role::credit);
      auto out = model::parse_amount(debit);
      auto in = model::parse_amount(credit);
      // Zero is treated like blank, because some exports fill the unused column: debit "0.00" with
      // credit "50.00" gives 50.00. If both are non-zero, the debit is used.
      if (out && !out->first.is_zero()) {
        amount = -out->first;
      } else if (in && !in->first.is_zero()) {
        amount = in->first;
      } else {
        // Adds at most one per row, and nothing when both cells are blank or zero.
        unreadable += unreadable_amount(debit) || unreadable_amount(credit);
        continue;
      }
    }

    Row row;
    row.date = date->date;
    row.amount = amount;
    row.description = cell(record, map, Role::description);
    row.bank_category = cell(record, map, Role::category);
    std::string type = lower(cell(record, map, Role::type));
    row.is_check = !cell(record, map, Role::check).empty() ||
                   is_check_description(row.description) || type == "check";
    // Must be pushed together with the row, or the type indexes below would point at other rows.
    types.push_back(std::move(type));
    result.rows.push_back(std::move(row));
  }
  if (result.rows.empty()) return std::unexpected(ImportError{ImportError::NoTransactions});

  auto& rows = result.rows;
  const std::size_t n = rows.size();
  auto negate = [](Row& r) { r.amount = -r.amount; };

  // A bank that writes every amount unsigned and says the direction in a type column.
  bool any_negative = std::ranges::any_of(rows, [](const Row& r) { return r.amount.is_negative(); });
  // One negative amount shows that the file carries its own signs, and the type column is then
  // left alone. Otherwise a "debit" of 20 and a "credit" of 50 become -20 and 50. This comes
  // before the flip test, which relies on the signs.
  if (!any_negative && std::ranges::find(types, "debit") != types.end()) {
    for (std::size_t i = 0; i < n; ++i)
      if (types[i] == "debit") negate(rows[i]);
  }

  std::vector<std::size_t> purchases, payments;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& t = types[i];
    if (t == "sale" || t == "purchase" || t == "purchases" || t == "debit card purchase")
      purchases.push_back(i);
    if (t == "payment") payments.push_back(i);
  }
  // Descriptions are searched only when no type cell says "payment".
  if (payments.empty()) {
    std::string low;
    for (std::size_t i = 0; i < n; ++i) {
      lower_into(rows[i].description, low);
      // Every phrase holds "payment".
      if (low.find("payment") != std::string::npos &&
          contains_any(low,
                       {"payment thank you", "payment - thank you", "autopay payment",
                        "online payment", "payment received", "mobile payment",
                        "payment, thank you", "thank you for your payment"}))
        payments.push_back(i);
    }
  }
  bool card_header =
      contains_any(header_text, {"purchased by", "card member", "cardmember", "card no",
                                 "card number", "clearing date", "merchant",
                                 "posted date | description | category"});
  // Any one sign of a card is enough, but the header alone never causes a flip below.
  result.kind = !purchases.empty() || !payments.empty() || card_header ? Kind::card : Kind::deposit;

  // Card exports that show purchases as positive amounts are turned around, so that money
  // spent is negative as on every other statement.
  bool flip = false;
  if (!purchases.empty()) {
    std::size_t positive = std::ranges::count_if(
        purchases, [&](std::size_t i) { return rows[i].amount.is_positive(); });
    // A strict majority, so that a few refunds don't hide the pattern: 2 positive of 3 purchases
    // flips (4 > 3), 2 of 4 doesn't.
    flip = 2 * positive > purchases.size();
  } else if (!payments.empty()) {
    // Without typed purchases, the rows that aren't payments stand in for them. Payments of -200
    // beside others of 30, 12 and -5 flip, as 4 > 3 and the payment is negative. If there are only
    // payments, 0 > 0 fails and the signs stay.
    std::vector<bool> is_payment(n, false);
    for (std::size_t i : payments) is_payment[i] = true;
    std::size_t others = 0, others_positive = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (is_payment[i]) continue;
      ++others;
      others_positive += rows[i].amount.is_positive();
    }
    bool payments_negative = std::ranges::all_of(
        payments, [&](std::size_t i) { return rows[i].amount.is_negative(); });
    flip = 2 * others_positive > others && payments_negative;
  }
  // Turns every row, payments and refunds included, so their signs stay opposite to the purchases.
  if (flip) std::ranges::for_each(rows, negate);

  result.warnings.emplace_back(CSV_WARNING);
  if (unreadable > 0) result.warnings.push_back(skipped_warning(unreadable));
  return result;
}

std::expected<std::vector<model::Statement>, ImportError> read_csv(std::string_view bytes) {
  auto found = parse_csv(bytes);
  if (!found) return std::unexpected(found.error());
  std::vector<model::Statement> out;
  // The warnings are moved out of found, so they must not be read from it afterwards.
  out.push_back(rows_statement(found->rows, std::move(found->warnings), found->kind, true));
  return out;
}

}  // namespace vault_core::readers::csv
