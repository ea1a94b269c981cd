// Classified lines: every stored row with its classification, its statement's file name,
// account, profile and verdict, and its tags; the one source of rows for the plain exports,
// the report and the hand-off summary.
//
// Every row is kept. A CSV or OFX row that a PDF statement of the same kind also carries (the
// rows the budget leaves out for it) is flagged also_on_pdf rather than removed. A split
// spending or refund row gives one line per part, each carrying the row's sign; a split of a
// row of any other kind is ignored. Merchant rules apply after classification. A tagging
// refusal for any row fails the whole call: no partial list. Reads only: afresh, or, when the
// read is handed a Kept (reading.h), once until a write changes what they rest on.
#pragma once

#include <expected>
#include <memory>
#include <vector>

#include "library/error.h"
#include "library/line.h"
#include "library/reading.h"
#include "vault/vault.h"

namespace vault_core::library {

// By statement in id order, then by row, then by split part; shared read-only. The list holds
// what its lines' texts point at: they stay readable for as long as it is held.
std::expected<std::shared_ptr<const std::vector<Line>>, LibraryError> lines(Reading from);

}  // namespace vault_core::library
