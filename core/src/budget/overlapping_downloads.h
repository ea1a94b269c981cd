// Counting once the rows that overlapping downloads of one account repeat.
//
// Two exports of one account whose periods overlap both carry the rows of the common days.
// merge_overlapping_downloads_assigned finds the non-PDF statements that are downloads of one
// account (by their assigned account ids, or else by the rows they share in the common period),
// joins them transitively into groups, and keeps in each group, for every row key, as many rows
// as the member that holds it most often. The earliest member keeps all its rows; within a
// member the earliest rows of a key stay. Only `transactions` change, never the statement order.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "model/counted_row.h"
#include "model/model.h"

namespace vault_core::budget {

// (date, amount compared by value, first twelve letters a-z of the lower-cased description).
struct RowKey {
  Date date;
  Decimal amount;
  std::string text;
  bool operator==(const RowKey& o) const {
    return date == o.date && amount == o.amount && text == o.text;
  }
};

struct RowKeyHash {
  std::size_t operator()(const RowKey& k) const noexcept;
};

RowKey key(const model::Transaction& t);

// Whether the two statements hold one account's rows, judged by the rows dated from `first`
// to `last` (both included): at least 2 shared keys, and at least 0.6 of the smaller count.
bool same_account(const model::Statement& a, const model::Statement& b, Date first, Date last);

// `assigned[i]` is the account id of statement i (absent, or past the end, when unassigned).
// Returns one note per statement that lost rows (callers may show or discard them).
std::vector<std::string> merge_overlapping_downloads_assigned(
    std::vector<model::Statement>& statements,
    const std::vector<std::optional<std::string>>& assigned);

// The same merge, judged without changing the statements: which rows it removes.
// `left_out[i][r]` (where given) marks row r of statement i as already removed, so that the
// merge sees the statements as if those rows were gone.
struct Repeats {
  std::vector<std::vector<bool>> rows;  // rows[i][r]: the merge removes row r of statement i
  std::vector<std::string> notes;       // as merge_overlapping_downloads_assigned gives them
};
Repeats overlapping_download_repeats(const std::vector<model::Statement>& statements,
                                     const std::vector<std::optional<std::string>>& assigned,
                                     const std::vector<std::vector<bool>>& left_out);
// The same for statements whose rows are listed apart: rows[i] are statement i's, whose own
// list is not read.
Repeats overlapping_download_repeats(const std::vector<model::Statement>& statements,
                                     const std::vector<std::span<const model::CountedRow>>& rows,
                                     const std::vector<std::optional<std::string>>& assigned,
                                     const std::vector<std::vector<bool>>& left_out);

}  // namespace vault_core::budget
