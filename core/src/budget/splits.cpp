#include "budget/splits.h"

#include <utility>

#include "base/strings.h"
#include "budget/history.h"
#include "model/categories.h"

namespace vault_core::budget {

void Splits::set(const std::string& row_id, std::vector<SplitPart> parts) {
  remember(history, by_row);
  if (parts.empty())
    by_row.erase(row_id);
  else
    by_row.insert_or_assign(row_id, std::move(parts));
}

bool Splits::undo() {
  auto earlier = take_newest(history);
  if (!earlier) return false;
  by_row = std::move(*earlier);
  return true;
}

std::vector<std::string> split_problems(const Decimal& amount,
                                        const std::vector<SplitPart>& parts) {
  std::vector<std::string> out;
  if (parts.size() < 2) out.push_back("split a line into at least two parts");
  // The sum takes every part, also the faulty ones, so a negative part can make up for a
  // larger one and only the part's own message shows.
  Decimal sum;
  bool sum_fits = true;
  for (const SplitPart& part : parts) {
    if (!model::is_budget_category(part.category))
      out.push_back(fill("'{}' is not a budget category", {part.category}));
    if (!part.amount.is_positive()) out.push_back("every part must be more than zero");
    // Extra places pass when they are zeros (5.500); any other digit there is not a cent.
    if (part.amount.round(2, Rounding::half_even) != part.amount)
      out.push_back("amounts are to the cent");
    if (sum_fits) {
      auto next = sum.checked_add(part.amount);
      if (next)
        sum = *next;
      else
        sum_fits = false;
    }
  }
  Decimal line = amount.abs();
  if (!sum_fits || sum != line)
    out.push_back(fill(
        "the parts add up to {}, but the line is {}; they must match to the cent",
        {sum_fits ? sum.to_string() : std::string("more than can be counted"), line.to_string()}));
  return out;
}

}  // namespace vault_core::budget
