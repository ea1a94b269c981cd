/*
 * Turns stored merchant rules and splits into changed rows or into amount and category pairs. Both
 * paths go through the same test of a row's kind, so a row that is neither spend nor refund gets
 * no rule and no parts. Rules are prepared once in a matcher, then tried on row after row with one
 * shared lower-casing buffer. Splits are looked up by row id through one helper that serves both
 * row types, so listed lines and counted rows are divided by the same conditions and the same sign
 * rule.
 */
#include "budget/apply.h"

#include <string_view>

#include "base/text.h"

namespace vault_core::budget {

namespace {

bool takes_corrections(std::string_view kind) { return kind == "spend" || kind == "refund"; }

// The parts stored under `row_id` for a row of `kind`.
template <class RowId>
const std::vector<SplitPart>* parts_of(std::string_view kind, const RowId& row_id,
                                       const SplitMap& by_row) {
  // The id comes as a callable so that it is asked for only once these two cheap tests have
  // passed.
  if (by_row.empty() || !takes_corrections(kind)) return nullptr;
  auto it = by_row.find(row_id());
  // A split never stores an empty list; should stored text hold one anyway, the row stays
  // whole instead of vanishing from the budget.
  if (it == by_row.end() || it->second.empty()) return nullptr;
  return &it->second;
}

}  // namespace

Decimal signed_like(const Decimal& part, const Decimal& row) {
  // A part of 20.00 becomes -20.00 under a row of -50.00 and stays 20.00 under a row of 50.00.
  return row.is_negative() ? -part : part;
}

const std::vector<SplitPart>* split_parts(const model::Transaction& row, const SplitMap& by_row) {
  return parts_of(row.kind, [&]() -> const std::string& { return row.row_id; }, by_row);
}

const std::vector<SplitPart>* split_parts(const model::CountedRow& row, const SplitMap& by_row) {
  return parts_of(row.kind, [&] { return row.row_id(); }, by_row);
}

MerchantMatcher::MerchantMatcher(const std::vector<MerchantRule>& rules) {
  rules_.reserve(rules.size());
  for (const MerchantRule& rule : rules) {
    std::string match = to_lower(trim_white_space(rule.match));
    // An empty text is found in every string, so a blank match kept here would claim every spend
    // or refund row that no earlier rule took.
    if (match.empty()) continue;
    rules_.push_back({std::move(match), trim_white_space(rule.name), rule.category});
  }
}

const MerchantMatcher::Rule* MerchantMatcher::find(const model::Transaction& row,
                                                   std::string& low) const {
  return find(row.kind, row.description, low);
}

const MerchantMatcher::Rule* MerchantMatcher::find(const model::CountedRow& row,
                                                   std::string& low) const {
  return find(row.kind, row.description, low);
}

const MerchantMatcher::Rule* MerchantMatcher::find(std::string_view kind,
                                                   std::string_view description,
                                                   std::string& low) const {
  if (rules_.empty() || !takes_corrections(kind)) return nullptr;
  to_lower(description, low);
  // The match may sit anywhere, even inside a word: "bar" also hits "barber". Order decides
  // between rules, so "shop" placed before "shop online" leaves the second without a row.
  for (const Rule& rule : rules_)
    if (low.find(rule.match) != std::string::npos) return &rule;
  return nullptr;
}

std::size_t apply_merchant_rules(std::vector<model::CountedRow>& rows,
                                 const std::vector<MerchantRule>& rules, KeptTexts& texts) {
  const MerchantMatcher matcher(rules);
  std::size_t matched = 0;
  if (matcher.empty()) return matched;
  std::string low;
  for (model::CountedRow& row : rows) {
    const MerchantMatcher::Rule* rule = matcher.find(row, low);
    if (!rule) continue;
    if (!rule->category.empty()) {
      // The rule's text belongs to `rules`; keeping it in `texts` lets the row refer to it without
      // depending on how long the rules live.
      row.category = texts.keep(rule->category);
      row.by_rule = true;
    }
    if (!rule->name.empty()) row.label = texts.keep(rule->name);
    // A rule with neither category nor name changes nothing, yet its row is counted.
    ++matched;
  }
  return matched;
}

std::vector<model::CountedRow> apply_splits(std::vector<model::CountedRow> rows,
                                            const SplitMap& by_row, KeptTexts& texts) {
  if (by_row.empty()) return rows;
  std::vector<model::CountedRow> out;
  out.reserve(rows.size());
  for (model::CountedRow& row : rows) {
    const std::vector<SplitPart>* parts = split_parts(row, by_row);
    if (!parts) {
      out.push_back(std::move(row));
      continue;
    }
    for (const SplitPart& part : *parts) {
      // Copied rather than moved, because each further part starts from the whole row and reads
      // its sign.
      model::CountedRow piece = row;
      piece.category = texts.keep(part.category);
      piece.amount = signed_like(part.amount, row.amount);
      piece.by_rule = true;
      out.push_back(std::move(piece));
    }
  }
  return out;
}

std::vector<std::pair<Decimal, std::string>> category_parts(const model::Transaction& line,
                                                            const SplitMap& by_row) {
  return category_parts(line, line.category, by_row);
}

std::vector<std::pair<Decimal, std::string>> category_parts(const model::Transaction& line,
                                                            std::string_view category,
                                                            const SplitMap& by_row) {
  std::vector<std::pair<Decimal, std::string>> out;
  // The category passed in matters only for an unsplit line; parts bring their own.
  if (const std::vector<SplitPart>* parts = split_parts(line, by_row)) {
    out.reserve(parts->size());
    for (const SplitPart& part : *parts)
      out.emplace_back(signed_like(part.amount, line.amount), part.category);
  } else {
    out.emplace_back(line.amount, std::string(category));
  }
  return out;
}

}  // namespace vault_core::budget
