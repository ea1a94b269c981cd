// Counting once the lines that a PDF statement and an export (CSV or OFX) both carry.
//
// The same money movement often arrives on a PDF statement and again in a download covering
// the same days. drop_overlaps removes from every non-PDF statement each line whose key
// (date, amount by value, first eight letters a-z of the lower-cased description) appears on
// any PDF statement of the same kind. The scope is the kind, not the account. PDF statements,
// the order of the statements and every other field are never changed.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "model/counted_row.h"
#include "model/model.h"

namespace vault_core::analyse {

// The lower-cased description reduced to its letters a-z, cut after `limit` of them.
std::string letters_key(std::string_view description, std::size_t limit);

// For each line of each statement, whether a PDF statement of the same kind also carries it
// (never for a PDF statement's own lines): the lines drop_overlaps removes.
std::vector<std::vector<bool>> pdf_overlaps(const std::vector<model::Statement>& statements);
// The same for statements whose rows are listed apart: rows[i] are statement i's, whose own
// list is not read.
std::vector<std::vector<bool>> pdf_overlaps(
    const std::vector<model::Statement>& statements,
    const std::vector<std::span<const model::CountedRow>>& rows);

// Removes the export lines that a PDF statement of the same kind also carries. Returns one note
// per statement that lost lines (callers may show or discard them).
std::vector<std::string> drop_overlaps(std::vector<model::Statement>& statements);

}  // namespace vault_core::analyse
