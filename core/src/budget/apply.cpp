#include "budget/apply.h"

#include <string_view>

#include "base/text.h"

namespace vault_core::budget {

namespace {

bool takes_corrections(const model::Transaction& row) {
  return row.kind == "spend" || row.kind == "refund";
}

}  // namespace

Decimal signed_like(const Decimal& part, const Decimal& row) {
  return row.is_negative() ? -part : part;
}

const std::vector<SplitPart>* split_parts(const model::Transaction& row, const SplitMap& by_row) {
  if (by_row.empty() || !takes_corrections(row)) return nullptr;
  auto it = by_row.find(row.row_id);
  // A split never stores an empty list; should stored text hold one anyway, the row stays
  // whole instead of vanishing from the budget.
  if (it == by_row.end() || it->second.empty()) return nullptr;
  return &it->second;
}

MerchantMatcher::MerchantMatcher(const std::vector<MerchantRule>& rules) {
  rules_.reserve(rules.size());
  for (const MerchantRule& rule : rules) {
    std::string match = to_lower(trim_white_space(rule.match));
    if (match.empty()) continue;
    rules_.push_back({std::move(match), trim_white_space(rule.name), rule.category});
  }
}

const MerchantMatcher::Rule* MerchantMatcher::find(const model::Transaction& row,
                                                   std::string& low) const {
  if (rules_.empty() || !takes_corrections(row)) return nullptr;
  to_lower(row.description, low);
  for (const Rule& rule : rules_)
    if (low.find(rule.match) != std::string::npos) return &rule;
  return nullptr;
}

std::size_t apply_merchant_rules(std::vector<model::Transaction>& rows,
                                 const std::vector<MerchantRule>& rules) {
  const MerchantMatcher matcher(rules);
  std::size_t matched = 0;
  if (matcher.empty()) return matched;
  std::string low;
  for (model::Transaction& row : rows) {
    const MerchantMatcher::Rule* rule = matcher.find(row, low);
    if (!rule) continue;
    if (!rule->category.empty()) {
      row.category = rule->category;
      row.by_rule = true;
    }
    if (!rule->name.empty()) row.label = rule->name;
    ++matched;
  }
  return matched;
}

std::vector<model::Transaction> apply_splits(std::vector<model::Transaction> rows,
                                             const SplitMap& by_row) {
  if (by_row.empty()) return rows;
  std::vector<model::Transaction> out;
  out.reserve(rows.size());
  for (model::Transaction& row : rows) {
    const std::vector<SplitPart>* parts = split_parts(row, by_row);
    if (!parts) {
      out.push_back(std::move(row));
      continue;
    }
    for (const SplitPart& part : *parts) {
      model::Transaction piece = row;
      piece.category = part.category;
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
