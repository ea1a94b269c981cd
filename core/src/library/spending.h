// Spending rows and setting a split: the spending and refund lines the page offers for
// splitting, and the one change it makes to them.
//
// A spending row is one statement row among the budget inputs, so rows the budget leaves out
// (someone else's money, repeats of overlapping downloads) are neither listed nor splittable.
// A row split now is listed once, standing for the whole line, with its parts.
//
// Setting a split checks the parts against the line as it is before any split of its own, and
// writes the splits record as its last step, so a refusal writes nothing. Every accepted call,
// also one that clears a split that was not there, remembers the map from before for undo.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/json.h"
#include "budget/splits.h"
#include "library/error.h"
#include "library/reading.h"
#include "model/model.h"
#include "vault/vault.h"

namespace vault_core::library {

// The "spend" and "refund" rows dated `first` to `last` (both included), newest first; rows of
// one date keep the order of the budget inputs. Each is a run-time object {amount, category,
// date, description, label, parts, row_id}; `parts` is null for a row that is not split, and a
// split row's amount is its parts' sum, signed as the line.
std::expected<std::vector<json::Value>, LibraryError> spending_rows(Reading from,
                                                                    Date first, Date last);

// The line of a row id as the budget inputs hold it without the row's own split: "not a row"
// without a ":", "no such statement", or "only a spending or refund line can be split".
std::expected<model::Transaction, LibraryError> spending_row(Reading from,
                                                             const std::string& row_id);

// Sets the row's parts (empty parts clear its split, whatever the row id) and answers the
// record as stored. Parts that do not fit the line are refused with "not split: " and every
// problem. Every call that gets past the checks pushes one undo step, also a clearing that
// changes nothing.
std::expected<budget::Splits, LibraryError> set_split(vault::Vault& vault,
                                                      const std::string& row_id,
                                                      std::vector<budget::SplitPart> parts);

}  // namespace vault_core::library
