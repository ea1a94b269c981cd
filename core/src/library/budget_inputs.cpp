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
#include "base/text.h"

namespace vault_core::library {

namespace {

std::expected<CountedRows, LibraryError> count_rows(Reading from) {
  auto doc = profiles(from);
  if (!doc) return std::unexpected(doc.error());
  auto loaded = load_models(from);
  if (!loaded) return std::unexpected(loaded.error());
  const StoredModels* set = loaded->get();

  std::vector<std::optional<std::string>> assigned;
  assigned.reserve(set->ids.size());
  for (const std::string& id : set->ids) {
    auto it = doc->statement_account.find(id);
    assigned.push_back(it == doc->statement_account.end() ? std::nullopt
                                                          : std::optional<std::string>(it->second));
  }

  auto rules = built_in_rules();
  if (!rules) return std::unexpected(rules.error());

  // The rows that count once are picked on the models (those a PDF statement also carries go
  // first, then those overlapping downloads repeat) and only they are moved, straight into the
  // one list that is classified: the statements are not copied with their rows. The models'
  // rows that do not count are wiped with them.
  MadeModels made = models_of(*set);
  std::vector<model::Statement>& models = made.statements;
  const std::vector<std::vector<bool>> on_pdf = analyse::pdf_overlaps(models);
  const budget::Repeats repeats = budget::overlapping_download_repeats(models, assigned, on_pdf);
  const auto counts = [&](std::size_t i, std::size_t j) {
    return !on_pdf[i][j] && (repeats.rows[i].empty() || !repeats.rows[i][j]);
  };
  std::size_t total = 0;
  for (std::size_t i = 0; i < models.size(); ++i)
    for (std::size_t j = 0; j < models[i].transactions.size(); ++j) total += counts(i, j);

  CountedRows out;
  out.ids = set->ids;
  out.rows.statements.reserve(models.size());
  out.rows.transactions.reserve(total);
  for (std::size_t i = 0; i < models.size(); ++i) {
    out.rows.statements.push_back(
        model_without_rows(set->stored[i], static_cast<std::int64_t>(i + 1)));
    std::vector<model::Transaction>& rows = models[i].transactions;
    for (std::size_t j = 0; j < rows.size(); ++j)
      if (counts(i, j)) out.rows.transactions.push_back(std::move(rows[j]));
  }
  analyse::classify_gathered(out.rows.statements, out.rows.transactions, *rules);
  return out;
}

// Which rows the budget leaves out as someone else's money: those whose tags say "theirs"
// (a row whose tagging is refused stays). Empty when none does. A row without tags of its own
// has its statement's, so those are worked out once a statement.
std::vector<char> someone_elses(const CountedRows& counted, const profiles::Doc& doc) {
  const std::size_t count = counted.ids.size();
  const std::vector<model::Transaction>& rows = counted.rows.transactions;
  std::vector<std::optional<bool>> statement_theirs(count);
  const auto theirs = [&](const std::string& id, const std::string& row_id) {
    auto tags = doc.tags(id, row_id);
    return tags && tags->ownership == profiles::Ownership::theirs;
  };
  std::vector<char> out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const model::Transaction& t = rows[i];
    const std::int64_t n = t.statement_number;
    if (n < 1 || static_cast<std::uint64_t>(n) > count) continue;
    const auto s = static_cast<std::size_t>(n - 1);
    bool leaves;
    if (doc.overrides.contains(t.row_id)) {
      leaves = theirs(counted.ids[s], t.row_id);
    } else {
      if (!statement_theirs[s]) statement_theirs[s] = theirs(counted.ids[s], t.row_id);
      leaves = *statement_theirs[s];
    }
    if (!leaves) continue;
    if (out.empty()) out.resize(rows.size(), 0);
    out[i] = 1;
  }
  return out;
}

bool any_rule(const std::vector<budget::MerchantRule>& rules) {
  return std::any_of(rules.begin(), rules.end(), [](const budget::MerchantRule& rule) {
    return !trim_white_space(rule.match).empty();
  });
}

// The inputs from the counted rows: less someone else's money (unless the plan includes it),
// with the merchant rules and then the splits applied. The rows are copied from `counted`, or
// moved out of `owned` when the caller hands them over; when nothing would change a row, the
// counted rows themselves are the inputs.
std::expected<std::shared_ptr<const BudgetInputs>, LibraryError> corrected(
    Reading from, std::shared_ptr<const CountedRows> counted, CountedRows* owned,
    const budget::SplitMap& by_row) {
  auto doc = profiles(from);
  if (!doc) return std::unexpected(doc.error());
  auto merchant = merchant_rules(from);
  if (!merchant) return std::unexpected(merchant.error());
  auto plan = budget_plan(from);
  if (!plan) return std::unexpected(plan.error());

  const std::vector<char> leaves =
      plan->include_theirs ? std::vector<char>() : someone_elses(*counted, *doc);
  if (leaves.empty() && by_row.empty() && !any_rule(merchant->rules))
    return std::shared_ptr<const BudgetInputs>(counted, &counted->rows);

  auto out = std::make_shared<BudgetInputs>();
  out->statements = owned ? std::move(owned->rows.statements) : counted->rows.statements;
  const std::vector<model::Transaction>& rows = counted->rows.transactions;
  out->transactions.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!leaves.empty() && leaves[i]) continue;
    if (owned)
      out->transactions.push_back(std::move(owned->rows.transactions[i]));
    else
      out->transactions.push_back(rows[i]);
  }
  budget::apply_merchant_rules(out->transactions, merchant->rules);
  out->transactions = budget::apply_splits(std::move(out->transactions), by_row);
  return out;
}

// The inputs afresh: the counted rows are made for them alone and handed over.
std::expected<std::shared_ptr<const BudgetInputs>, LibraryError> fresh_inputs(
    Reading from, const budget::SplitMap& by_row) {
  auto counted = count_rows(from);
  if (!counted) return std::unexpected(std::move(counted.error()));
  auto shared = std::make_shared<CountedRows>(std::move(*counted));
  CountedRows* owned = shared.get();
  return corrected(from, std::move(shared), owned, by_row);
}

}  // namespace

std::expected<std::shared_ptr<const CountedRows>, LibraryError> counted_rows(Reading from) {
  if (from.kept) return from.kept->counted([&] { return count_rows(from); });
  auto made = count_rows(from);
  if (!made) return std::unexpected(std::move(made.error()));
  return std::make_shared<const CountedRows>(std::move(*made));
}

std::expected<std::shared_ptr<const BudgetInputs>, LibraryError> budget_inputs_with(
    Reading from, const budget::SplitMap& by_row) {
  if (!from.kept) return fresh_inputs(from, by_row);
  auto counted = counted_rows(from);
  if (!counted) return std::unexpected(std::move(counted.error()));
  return corrected(from, std::move(*counted), nullptr, by_row);
}

std::expected<std::shared_ptr<const BudgetInputs>, LibraryError> budget_inputs(Reading from) {
  auto split = splits(from);
  if (!split) return std::unexpected(split.error());
  if (!from.kept) return fresh_inputs(from, split->by_row);
  return from.kept->inputs([&] { return budget_inputs_with(from, split->by_row); });
}

std::expected<std::vector<std::string>, LibraryError> budget_theirs_left_out(Reading from) {
  auto plan = budget_plan(from);
  if (!plan) return std::unexpected(plan.error());
  if (plan->include_theirs) return std::vector<std::string>();
  auto doc = profiles(from);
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
