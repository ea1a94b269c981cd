// Applying the user's merchant rules and splits to classified rows.
//
// Both work on a working copy of the counted rows and store nothing; the texts they give a row
// (a rule's category and name, a part's category) are kept in the KeptTexts handed to them,
// which the rows then point into. Only rows whose kind
// is exactly "spend" or "refund" are touched; every other row passes through unchanged.
// Merchant rules run before splits, so a split row's parts keep the label a rule gave it
// while each part's category replaces the rule's category.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/decimal.h"
#include "base/kept_texts.h"
#include "budget/merchant_rules.h"
#include "budget/splits.h"
#include "model/counted_row.h"
#include "model/model.h"

namespace vault_core::budget {

// Gives each spending or refund row whose lower-cased description contains a rule's trimmed,
// lower-cased match the first such rule's category (setting `by_rule`) and trimmed name (as
// its label); an empty category or a blank name leaves that field alone. Returns the number
// of rows a rule matched.
std::size_t apply_merchant_rules(std::vector<model::CountedRow>& rows,
                                 const std::vector<MerchantRule>& rules, KeptTexts& texts);

// The merchant rules ready to be matched against many rows: each match trimmed and lower-cased,
// the blank ones left out. Names and categories point into the rules given, which must outlive
// it.
class MerchantMatcher {
 public:
  struct Rule {
    std::string match;
    std::string_view name;  // trimmed
    std::string_view category;
  };
  explicit MerchantMatcher(const std::vector<MerchantRule>& rules);
  bool empty() const { return rules_.empty(); }
  // The first rule whose match a spending or refund row's lower-cased description contains;
  // null for other rows and when none does. `low` is room for the lower-cased description.
  const Rule* find(const model::Transaction& row, std::string& low) const;
  const Rule* find(const model::CountedRow& row, std::string& low) const;

 private:
  const Rule* find(std::string_view kind, std::string_view description, std::string& low) const;
  std::vector<Rule> rules_;
};

// Replaces each spending or refund row that has a split under its row id by one row per part,
// in place and in the parts' order: a copy of the row with the part's category, the part's
// amount signed like the row (a row of zero counts as positive) and `by_rule` set.
std::vector<model::CountedRow> apply_splits(std::vector<model::CountedRow> rows,
                                            const SplitMap& by_row, KeptTexts& texts);

// The (amount, category) pairs that make up a listed line: one per part of its split, signed
// like the line, when it is a split spending or refund line; else the line's own pair.
std::vector<std::pair<Decimal, std::string>> category_parts(const model::Transaction& line,
                                                            const SplitMap& by_row);
// The same with `category` standing for the line's own (as a merchant rule gives it).
std::vector<std::pair<Decimal, std::string>> category_parts(const model::Transaction& line,
                                                            std::string_view category,
                                                            const SplitMap& by_row);
// The parts of a spending or refund line's split, unsigned as stored; null when the line is
// not split (then its one part is its own amount and category).
const std::vector<SplitPart>* split_parts(const model::Transaction& line, const SplitMap& by_row);
const std::vector<SplitPart>* split_parts(const model::CountedRow& line, const SplitMap& by_row);
// A part's amount with the sign of the line it splits (a line of zero counts as positive).
Decimal signed_like(const Decimal& part, const Decimal& line);

}  // namespace vault_core::budget
