// Classified lines: every stored row with its classification, its statement's file name,
// account, profile and verdict, and its tags; the one source of rows for the plain exports,
// the report and the hand-off summary.
//
// Every row is kept. A CSV or OFX row that a PDF statement of the same kind also carries is
// flagged also_on_pdf rather than removed (matched one to one, so two equal export rows and
// one PDF row flag one of the two). A split spending or refund row gives one line per part,
// each carrying the row's sign; a split of a row of any other kind is ignored. Merchant rules
// apply after classification. A tagging refusal for any row fails the whole call: no partial
// list. Reads only; every call reads and decrypts everything afresh.
#pragma once

#include <expected>
#include <vector>

#include "library/error.h"
#include "library/line.h"
#include "vault/vault.h"

namespace vault_core::library {

// By statement in id order, then by row, then by split part.
std::expected<std::vector<Line>, LibraryError> lines(const vault::Vault& vault);

}  // namespace vault_core::library
