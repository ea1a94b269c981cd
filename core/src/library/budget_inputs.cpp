#include "library/budget_inputs.h"

#include <algorithm>
#include <optional>

#include "analyse/classify.h"
#include "analyse/overlaps.h"
#include "budget/apply.h"
#include "budget/overlapping_downloads.h"
#include "library/budget_records.h"
#include "library/kept.h"
#include "library/profiles.h"
#include "library/splits.h"
#include "library/stored_models.h"

namespace vault_core::library {

std::expected<BudgetInputs, LibraryError> budget_inputs_with(const vault::Vault& vault,
                                                             const budget::SplitMap& by_row) {
  auto doc = profiles(vault);
  if (!doc) return std::unexpected(doc.error());
  auto loaded = load_models(vault);
  if (!loaded) return std::unexpected(loaded.error());
  const StoredModels* set = loaded->get();

  std::vector<std::optional<std::string>> assigned;
  assigned.reserve(set->ids.size());
  for (const std::string& id : set->ids) {
    auto it = doc->statement_account.find(id);
    assigned.push_back(it == doc->statement_account.end() ? std::nullopt
                                                          : std::optional<std::string>(it->second));
  }

  BudgetInputs out;
  out.statements = set->models;
  analyse::drop_overlaps(out.statements);
  budget::merge_overlapping_downloads_assigned(out.statements, assigned);

  auto rules = built_in_rules();
  if (!rules) return std::unexpected(rules.error());
  std::vector<model::Transaction> classified = analyse::classify(out.statements, *rules);

  auto merchant = merchant_rules(vault);
  if (!merchant) return std::unexpected(merchant.error());
  budget::apply_merchant_rules(classified, merchant->rules);
  classified = budget::apply_splits(std::move(classified), by_row);

  auto plan = budget_plan(vault);
  if (!plan) return std::unexpected(plan.error());
  if (plan->include_theirs) {
    out.transactions = std::move(classified);
    return out;
  }
  const std::size_t count = set->ids.size();
  out.transactions.reserve(classified.size());
  for (model::Transaction& t : classified) {
    const std::int64_t n = t.statement_number;
    if (n >= 1 && static_cast<std::uint64_t>(n) <= count) {
      auto tags = doc->tags(set->ids[static_cast<std::size_t>(n - 1)], t.row_id);
      if (tags && tags->ownership == profiles::Ownership::theirs) continue;
    }
    out.transactions.push_back(std::move(t));
  }
  return out;
}

std::expected<std::shared_ptr<const BudgetInputs>, LibraryError> budget_inputs(
    const vault::Vault& vault) {
  auto made = [&]() -> std::expected<BudgetInputs, LibraryError> {
    auto split = splits(vault);
    if (!split) return std::unexpected(split.error());
    return budget_inputs_with(vault, split->by_row);
  };
  if (Kept* kept = Kept::in_use(vault)) return kept->inputs(made);
  auto read = made();
  if (!read) return std::unexpected(std::move(read.error()));
  return std::make_shared<const BudgetInputs>(std::move(*read));
}

std::expected<std::vector<std::string>, LibraryError> budget_theirs_left_out(
    const vault::Vault& vault) {
  auto plan = budget_plan(vault);
  if (!plan) return std::unexpected(plan.error());
  if (plan->include_theirs) return std::vector<std::string>();
  auto doc = profiles(vault);
  if (!doc) return std::unexpected(doc.error());

  std::vector<std::string> names;
  for (const profiles::Account& a : doc->accounts) {
    const profiles::Profile* holder = doc->find_profile(a.profile);
    if (holder == nullptr) continue;
    const bool theirs = a.ownership ? *a.ownership == profiles::Ownership::theirs
                                    : holder->kind == profiles::ProfileKind::poa;
    if (!theirs) continue;
    const bool has_statement =
        std::any_of(doc->statement_account.begin(), doc->statement_account.end(),
                    [&](const auto& entry) { return entry.second == a.id; });
    if (has_statement) names.push_back(a.name);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace vault_core::library
