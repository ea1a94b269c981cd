/*
 * Turns a finished report into ten named CSV texts, held in memory. `to_csvs` takes the sections
 * one after another, fills a shared `rows` buffer and hands it with its header to `file_of`; the
 * three month tables go through `month_table` instead. Both routes end in `csv`, the one place
 * where quoting and the apostrophe rule are applied, so cells must reach it raw. Month and owner
 * tables carry rounded amounts, while recurring, reconciliation and item amounts are written
 * unrounded.
 */
#include "report/csv_bundle.h"

#include "base/strings.h"

namespace vault_core::report {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The header passes through the same quoting as the rows, so a section without rows still gives a
// file holding its header line.
std::string file_of(const std::vector<std::string>& header, const Rows& rows) {
  std::string out = csv(header);
  for (const auto& row : rows) out += csv(row);
  return out;
}

// Columns are matched by position: `amounts[i]` and `missing[i]` belong to `months[i]`, so the
// three lists must keep the same order.
std::string month_table(const MonthTable& table) {
  std::vector<std::string> header{"row"};
  header.insert(header.end(), table.months.begin(), table.months.end());
  Rows rows;
  for (const auto& [label, amounts] : table.rows) {
    std::vector<std::string> row{label};
    for (std::size_t i = 0; i < amounts.size(); ++i) {
      // `missing` may be shorter than the amounts; months past its end count as present. A marked
      // month hides only a zero: 0 becomes "missing", but a recorded 12.5 is still written as
      // "12.5".
      const bool marked = i < table.missing.size() && table.missing[i];
      row.push_back(marked && amounts[i].is_zero() ? "missing" : rounded_amount(amounts[i]));
    }
    rows.push_back(std::move(row));
  }
  return file_of(header, rows);
}

// An unknown balance gives an empty cell, which keeps it distinct from a balance of zero.
std::string plain(const std::optional<Decimal>& amount) {
  return amount ? amount->to_string() : "";
}

}  // namespace

std::string csv(const std::vector<std::string>& cells) {
  std::string out;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += ',';
    const std::string& cell = cells[i];
    out += '"';
    // The apostrophe goes inside the quotes, ahead of the cell's own text, so =A"1 comes out as
    // "'=A""1".
    if (!cell.empty() && (cell[0] == '+' || cell[0] == '=' || cell[0] == '@')) out += '\'';
    for (char c : cell) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out + "\n";
}

std::string rounded_amount(const Decimal& amount) {
  return amount.round(2, Rounding::half_even).to_string();
}

std::vector<std::pair<std::string, std::string>> to_csvs(const Report& report) {
  std::vector<std::pair<std::string, std::string>> out;

  Rows rows;
  for (const AccountRow& a : report.accounts) {
    rows.push_back(
        {a.name, a.account_type, a.owner, a.institution, a.last4, a.covered, join(a.gaps, "; ")});
  }
  out.emplace_back("1-accounts.csv", file_of({"account", "type", "owner", "institution", "last4",
                                              "statements", "months_missing"},
                                             rows));

  out.emplace_back("2-income.csv", month_table(report.income));
  out.emplace_back("2b-transfers.csv", month_table(report.transfers));
  out.emplace_back("3-spending.csv", month_table(report.spending));

  // The buffer is shared by the sections, so it must be cleared before each one or the previous
  // section's rows would be repeated in the next file.
  rows.clear();
  for (const auto& [label, by_owner] : report.spending_by_owner) {
    std::vector<std::string> row{label};
    for (const std::string& owner : report.owners) {
      // Looping over `report.owners`, not over the map, keeps the cells under the header built
      // from the same list below. An owner without spending in a category gets "0", so the row
      // never shifts.
      const auto it = by_owner.find(owner);
      row.push_back(it == by_owner.end() ? "0" : rounded_amount(it->second));
    }
    rows.push_back(std::move(row));
  }
  std::vector<std::string> header{"category"};
  header.insert(header.end(), report.owners.begin(), report.owners.end());
  out.emplace_back("3b-spending-by-owner.csv", file_of(header, rows));

  rows.clear();
  for (const RecurringRow& r : report.recurring) {
    rows.push_back({r.category, r.label, r.amount.to_string(), r.frequency, r.account});
  }
  out.emplace_back("4-recurring.csv",
                   file_of({"category", "item", "amount", "frequency", "account"}, rows));

  rows.clear();
  for (const ReconRow& r : report.reconciliation) {
    rows.push_back({r.statement, r.account, r.period, plain(r.opening), r.credits.to_string(),
                    r.debits.to_string(), plain(r.closing), r.status});
  }
  out.emplace_back("5-reconciliation.csv", file_of({"statement", "account", "period", "opening",
                                                    "credits", "debits", "closing", "status"},
                                                   rows));

  rows.clear();
  for (const NotableRow& n : report.transfer_items) {
    rows.push_back({format_date(n.date), n.account, n.description, n.amount.to_string()});
  }
  out.emplace_back("2c-transfer-items.csv",
                   file_of({"date", "account", "description", "amount"}, rows));

  rows.clear();
  for (const NotableRow& n : report.notable) {
    rows.push_back({format_date(n.date), n.account, n.description, n.amount.to_string(), n.what});
  }
  out.emplace_back("6-notable.csv",
                   file_of({"date", "account", "description", "amount", "type"}, rows));

  rows.clear();
  for (const IndexRow& i : report.index) {
    rows.push_back({i.account, i.period, i.file_name, i.fingerprint});
  }
  out.emplace_back("appendix-a-statement-index.csv",
                   file_of({"account", "period", "file", "fingerprint"}, rows));
  return out;
}

}  // namespace vault_core::report
