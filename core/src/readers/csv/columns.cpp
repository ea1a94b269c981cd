/*
 * Works out which CSV column plays which role, either from the names in a header record or from
 * the shape of the data. For a header, header_columns sends each cell through header_role, which
 * normalises it and looks it up in a fixed table of names. headerless is the separate route for
 * records without a header: it tests a sample of them and gives up with nullopt when the layout
 * doesn't fit. Nothing is kept between calls.
 */
#include "readers/csv/columns.h"

#include <utility>

#include "base/text.h"
#include "model/model.h"

namespace vault_core::readers::csv {

namespace {

// White-space runs become one blank; the ends are trimmed.
std::string collapse_white_space(std::string_view text) {
  text = trim_white_space(text);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  bool in_space = false;
  while (pos < text.size()) {
    std::size_t start = pos;
    char32_t c = next_char(text, pos);
    if (is_white_space(c)) {
      in_space = true;
      continue;
    }
    // A blank is written only once a further character turns up, so a run of white space gives one
    // blank and none can end the result.
    if (in_space) out += ' ';
    in_space = false;
    out.append(text.substr(start, pos - start));
  }
  return out;
}

// Expects text that is already lower-cased. Three letters are not checked against a list of codes,
// so "amount due" is also reduced to "amount".
bool is_currency(std::string_view rest) {
  if (rest == "$" || rest == "\xC2\xA3" || rest == "\xE2\x82\xAC") return true;
  if (rest.size() != 3) return false;
  for (char c : rest)
    if (c < 'a' || c > 'z') return false;
  return true;
}

// Names are compared whole with a normalised cell, so an entry must be lower-case with single
// blanks or it can't match.
constexpr std::pair<std::string_view, Role> kRoleNames[] = {
    {"date", Role::date},
    {"trans date", Role::date},
    {"post date", Role::date},
    {"posting date", Role::date},
    {"posted date", Role::date},
    {"transaction date", Role::date},
    {"description", Role::description},
    {"transaction description", Role::description},
    {"payee", Role::description},
    {"name", Role::description},
    {"details", Role::description},
    {"transaction", Role::description},
    {"merchant", Role::description},
    {"memo", Role::description},
    {"narrative", Role::description},
    {"amount", Role::amount},
    {"transaction amount", Role::amount},
    {"debit", Role::debit},
    {"debits", Role::debit},
    {"withdrawal", Role::debit},
    {"withdrawals", Role::debit},
    {"withdrawal amount", Role::debit},
    {"charge", Role::debit},
    {"charges", Role::debit},
    {"money out", Role::debit},
    {"credit", Role::credit},
    {"credits", Role::credit},
    {"deposit", Role::credit},
    {"deposits", Role::credit},
    {"deposit amount", Role::credit},
    {"money in", Role::credit},
    {"check", Role::check},
    {"check number", Role::check},
    {"check #", Role::check},
    {"check no", Role::check},
    {"cheque", Role::check},
    {"cheque number", Role::check},
    {"category", Role::category},
    {"transaction category", Role::category},
    {"merchant category", Role::category},
    {"spend category", Role::category},
    {"type", Role::type},
    {"transaction type", Role::type},
    {"details type", Role::type},
    {"status", Role::status},
    {"transaction status", Role::status},
};

}  // namespace

std::string normalize_header(std::string_view cell) {
  std::string header = to_lower(collapse_white_space(cell));
  // Longer names before their own prefixes, so "withdrawals (usd)" keeps its "s".
  static constexpr std::string_view kMoneyNames[] = {
      "amount", "debit", "credit", "withdrawals", "withdrawal", "deposits", "deposit"};
  for (std::string_view name : kMoneyNames) {
    // A bare name has no suffix to drop and is returned unchanged at the end.
    if (header.size() <= name.size() || !header.starts_with(name)) continue;
    // For "amount (usd)" the rest is "(usd)", which loses its brackets and passes as a currency,
    // leaving "amount". For "debits" the rest is "s", so the name stays whole.
    std::string_view rest = trim_white_space(std::string_view(header).substr(name.size()));
    while (rest.starts_with('[') || rest.starts_with('(')) rest.remove_prefix(1);
    while (rest.ends_with(']') || rest.ends_with(')')) rest.remove_suffix(1);
    rest = trim_white_space(rest);
    if (is_currency(rest)) return std::string(name);
  }
  return header;
}

std::optional<Role> header_role(std::string_view cell) {
  std::string header = normalize_header(cell);
  for (const auto& [name, role] : kRoleNames)
    if (header == name) return role;
  return std::nullopt;
}

// Matters only for cells whose role is description; names such as "memo" and "details" fall
// through to 2.
int description_rank(std::string_view cell) {
  std::string text = to_lower(collapse_white_space(cell));
  if (text == "description" || text == "transaction description") return 0;
  if (text == "name" || text == "payee" || text == "merchant" || text == "narrative") return 1;
  return 2;
}

ColumnMap header_columns(Record record) {
  ColumnMap map;
  for (std::size_t column = 0; column < record.size(); ++column) {
    auto role = header_role(record[column]);
    if (!role) continue;
    // The leftmost column keeps a role, except that a strictly better-ranked description replaces
    // the one held. With "Memo", "Payee", "Description" the ranks 2, 1, 0 move the choice to the
    // third column; on a tie the earlier one stays.
    if (!map.has(*role)) {
      map.set(*role, column);
    } else if (*role == Role::description &&
               description_rank(record[column]) <
                   description_rank(record[*map[Role::description]])) {
      map.set(Role::description, column);
    }
  }
  return map;
}

std::optional<ColumnMap> headerless(const Records& records) {
  constexpr std::size_t kSampleSize = 20;
  std::vector<Record> sample;
  for (std::size_t i = 0; i < records.size() && sample.size() < kSampleSize; ++i) {
    // Records with nothing but blank cells are passed over and don't use up the sample.
    for (std::string_view cell : records[i]) {
      if (!trim_white_space(cell).empty()) {
        sample.push_back(records[i]);
        break;
      }
    }
  }
  if (sample.size() < 2) return std::nullopt;
  // One sampled record that doesn't fit rejects the whole guess.
  for (const Record& r : sample) {
    if (r.size() < 3) return std::nullopt;
    std::string_view first = trim_white_space(r[0]);
    auto date = model::parse_date_prefix(first, std::nullopt);
    // The date must fill the entire cell, measured in characters rather than bytes, so a date
    // followed by other text is refused.
    if (!date || date->count != char_count(first)) return std::nullopt;
    if (!model::parse_amount(trim_white_space(r[1]))) return std::nullopt;
  }

  auto has_words = [](std::string_view cell) {
    std::size_t letters = 0;
    std::size_t pos = 0;
    while (pos < cell.size() && letters < 3)
      if (is_alphabetic(next_char(cell, pos))) ++letters;
    return letters >= 3;
  };
  // The size check above guarantees at least three columns, so the unsigned start can't wrap and
  // the loop stops before the amount column. A record too short to have the column counts against
  // it.
  for (std::size_t column = sample.front().size() - 1; column >= 2; --column) {
    std::size_t with_words = 0;
    for (const Record& r : sample)
      if (column < r.size() && has_words(r[column])) ++with_words;
    // More than half is needed: 11 of 20 records, while 10 are not enough.
    if (2 * with_words > sample.size()) {
      ColumnMap map;
      map.set(Role::date, 0);
      map.set(Role::amount, 1);
      map.set(Role::description, column);
      return map;
    }
  }
  return std::nullopt;
}

}  // namespace vault_core::readers::csv
