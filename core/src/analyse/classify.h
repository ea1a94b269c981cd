// Classification: gives every line of a set of statements its kind, category and label.
//
// Each line is judged on its own from its texts, its amount, the kind of account its statement
// belongs to and the first rule that matches it; the pairing passes then look across lines of
// different statements. classify never fails and never drops, adds or reorders a line: the
// result holds every line of every statement, in statement order and then row order.
//
// The fixed patterns it searches are built once per process on first use (safe when several
// threads get there at once) and only read afterwards; nothing else is kept between calls.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analyse/statement_kinds.h"
#include "base/kept_texts.h"
#include "model/counted_row.h"
#include "model/model.h"
#include "rules/rule.h"
#include "rules/rule_index.h"

namespace vault_core::analyse {

// The category a bank's own category text names, or nothing (for a blank text, one about
// payments, credits, fees, interest or transfers, or one no row of the table knows).
std::optional<std::string_view> from_source_category(std::string_view text);

// Every line classified on its own, before the pairing passes (a long list's on two threads).
std::vector<model::Transaction> classify_lines(const std::vector<model::Statement>& statements,
                                               const std::vector<rules::Rule>& rules);

// classify_lines followed by the pairing passes over the whole list.
std::vector<model::Transaction> classify(const std::vector<model::Statement>& statements,
                                         const std::vector<rules::Rule>& rules);

// classify over lines already gathered into one list in statement and row order, each
// classified where it is; the statements need not hold their lines, which the pairing passes
// never read. A long list's lines are classified on two threads, then paired on this one.
void classify_gathered(const std::vector<model::Statement>& statements,
                       std::vector<model::Transaction>& lines,
                       const std::vector<rules::Rule>& rules);

// classify_gathered over lean counted rows, which hold only what a stored row holds (no
// section, no bank category) and view their texts: every kind, category and label they end
// with is a view of a text kept in `texts`.
void classify_counted(const std::vector<model::Statement>& statements,
                      std::vector<model::CountedRow>& rows, const std::vector<rules::Rule>& rules,
                      KeptTexts& texts);

// classify_counted in its two steps, for work that classifies rows as they are made.
//
// The first: each row classified on its own, in any order and on any thread (the classifier is
// only read). Its kinds, categories and labels may view the rules' texts, which must outlive
// the rows until the second step.
class RowClassifier {
 public:
  RowClassifier(const std::vector<model::Statement>& statements,
                const std::vector<rules::Rule>& rules);
  void classify(std::span<model::CountedRow> rows) const;

 private:
  StatementKinds kinds_;
  rules::RuleIndex index_;
};
// The second: the pairing passes over every classified row, then every kind, category and
// label made a view of a text kept in `texts`.
void pair_counted(const std::vector<model::Statement>& statements,
                  std::vector<model::CountedRow>& rows, KeptTexts& texts);

}  // namespace vault_core::analyse
