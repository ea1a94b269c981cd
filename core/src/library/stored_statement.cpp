/*
 * Turns a stored statement into its model, its summary and its text, and back from text. summary()
 * adds up the rows itself but takes the balance verdict from the model's reconcile().
 * summary_meta() and summary_of_entry() are a pair: they must agree on the member name and on the
 * id being left out.
 */
#include "library/stored_statement.h"

namespace vault_core::library {

model::Statement StoredStatement::as_model() const {
  model::Statement s;
  s.transactions.reserve(rows.size());
  for (const Row& r : rows) {
    // The description stays behind, so reconciling makes no further copy of the rows' texts.
    model::Transaction t;
    t.amount = r.amount;
    t.date = r.date;
    t.is_check = r.is_check;
    s.transactions.push_back(std::move(t));
  }
  s.format = "stored";
  s.opening = opening;
  s.closing = closing;
  s.kind = kind;
  return s;
}

std::vector<Row> StoredStatement::from_model(const std::vector<model::Transaction>& transactions) {
  std::vector<Row> out;
  out.reserve(transactions.size());
  for (const model::Transaction& t : transactions)
    out.push_back(Row{t.date, t.amount, t.description, t.is_check});
  return out;
}

Summary StoredStatement::summary(std::string_view id) const {
  Summary s;
  s.id = std::string(id);
  s.file_name = file_name;
  s.format = format;
  s.kind = kind;
  s.account = account;
  s.period_start = period_start;
  s.period_end = period_end;
  s.opening = opening;
  s.closing = closing;
  s.balances_entered = balances_entered;
  s.warnings = warnings;
  s.rows = rows.size();

  // A stored record holds amounts of any size the decimal type can carry, so a sum may leave
  // its range; the amount that would overflow is left out instead of ending the whole list.
  for (const Row& r : rows) {
    // Rows of 100.00, -30.00 and -12.50 give money_in 100.00 and money_out -42.50. A zero amount
    // would fall to money_out, but the next line skips it.
    Decimal& total = r.amount.is_positive() ? s.money_in : s.money_out;
    if (r.amount.is_zero()) continue;
    if (auto next = total.checked_add(r.amount)) total = *next;
  }

  if (auto rec = as_model().reconcile()) {
    s.check = rec->balanced ? Check::reconciles : Check::gap;
    s.difference = rec->difference;
    // Taking the difference off the closing balance gives back the balance the rows lead to:
    // closing 110.00 with difference 10.00 gives 100.00. The dereference relies on reconcile()
    // having a result only when the closing balance is known.
    s.expected_closing = closing->checked_sub(rec->difference);
  } else {
    s.check = Check::not_checkable;
  }
  return s;
}

json::Value summary_meta(const Summary& summary) {
  json::Value kept = json::to_value(summary);
  kept.erase("id");
  json::Value meta = json::Value::object();
  meta[std::string(kSummaryMeta)] = std::move(kept);
  return meta;
}

std::optional<Summary> summary_of_entry(const json::Value& entry, std::string_view id) {
  if (!entry.is_object()) return std::nullopt;
  auto it = entry.find(kSummaryMeta);
  if (it == entry.end() || !it->is_object()) return std::nullopt;
  // Summary's JSON form has an id field, so the id is put back before the read, on a copy because
  // the entry is const.
  json::Value kept = *it;
  kept["id"] = std::string(id);
  auto summary = json::read_value<Summary>(kept);
  if (!summary) return std::nullopt;
  return std::move(*summary);
}

std::string StoredStatement::to_text() const { return json::to_text(*this); }

std::expected<StoredStatement, json::Error> StoredStatement::from_text(std::string_view text) {
  return json::read_text<StoredStatement>(text);
}

}  // namespace vault_core::library
