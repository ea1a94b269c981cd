/*
 * Turns transactions into compact rows that borrow their texts, and rows back into transactions
 * that own copies. On the way in the row id is split into statement id and index; row_id() joins
 * them again on the way back. Section, bank category and basis are not carried, so they come back
 * empty.
 */
#include "model/counted_row.h"

#include "base/strings.h"

namespace vault_core::model {

std::string CountedRow::row_id() const {
  if (statement_id.empty()) return {};
  return cat(statement_id, ":", row);
}

namespace {

// Statement id and row index from "{id}:{index}"; the whole text and 0 for any other form.
void split_row_id(std::string_view id, CountedRow& out) {
  out.statement_id = id;
  out.row = 0;
  // The last colon counts, so "a:b:7" gives "a:b" and 7.
  const std::size_t colon = id.rfind(':');
  // At most nine digits pass, so the largest index, 999999999, fits 32 bits without overflow.
  if (colon == std::string_view::npos || colon + 1 == id.size() || id.size() - colon > 10) return;
  // "a:0" splits, but "a:07" stays whole, since joining would turn it into "a:7".
  if (id.size() - colon > 2 && id[colon + 1] == '0') return;
  std::uint32_t n = 0;
  for (char c : id.substr(colon + 1)) {
    if (c < '0' || c > '9') return;
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
  }
  out.statement_id = id.substr(0, colon);
  out.row = n;
}

}  // namespace

std::vector<CountedRow> rows_viewing(std::span<const Transaction> rows) {
  std::vector<CountedRow> out;
  out.reserve(rows.size());
  for (const Transaction& t : rows) {
    CountedRow& r = out.emplace_back();
    r.description = t.description;
    r.kind = t.kind;
    r.category = t.category;
    r.label = t.label;
    split_row_id(t.row_id, r);
    r.amount = t.amount;
    r.date = t.date;
    r.statement_number = static_cast<std::int32_t>(t.statement_number);
    r.is_check = t.is_check;
    r.paired = t.paired;
    r.by_rule = t.by_rule;
  }
  return out;
}

Transaction to_transaction(const CountedRow& row) {
  Transaction t;
  t.description = row.description;
  t.kind = row.kind;
  t.category = row.category;
  t.label = row.label;
  t.row_id = row.row_id();
  t.amount = row.amount;
  t.date = row.date;
  t.statement_number = row.statement_number;
  t.is_check = row.is_check;
  t.paired = row.paired;
  t.by_rule = row.by_rule;
  return t;
}

}  // namespace vault_core::model
