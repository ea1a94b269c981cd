// Splits: one spending or refund row divided among several budget categories.
//
// A SplitPart is a category and a positive amount; the parts take the sign of the row they
// split and must add up exactly to its amount. Splits maps each split row's id to its parts
// (never an empty list) in ascending byte order of the ids, with up to kMaxHistory earlier
// whole maps for undo. Every `set` remembers the whole map from before, also when it removes
// a split that was not there. A split is saved only when `split_problems` finds nothing.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/decimal.h"

namespace vault_core::budget {

struct SplitPart {
  std::string category;
  Decimal amount;  // more than zero; signed like the row when applied

  friend bool operator==(const SplitPart&, const SplitPart&) = default;
};

using SplitMap = std::map<std::string, std::vector<SplitPart>>;

struct Splits {
  SplitMap by_row;
  std::vector<SplitMap> history;  // oldest first

  // Sets the row's parts, replacing any earlier split of it; an empty list removes the
  // row's split. Either way the map from before is remembered.
  void set(const std::string& row_id, std::vector<SplitPart> parts);
  // Puts the newest remembered map back in use and forgets it; false (and no change) when
  // there is nothing to undo.
  bool undo();

  friend bool operator==(const Splits&, const Splits&) = default;
};

// Every problem of splitting a row of `amount` (signed as the row carries it) into `parts`;
// empty when the split may be saved. Amounts are compared exactly, never rounded.
std::vector<std::string> split_problems(const Decimal& amount, const std::vector<SplitPart>& parts);

}  // namespace vault_core::budget
