#include "library/budget_inputs.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_set>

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

// Classification keeps every row in order; should it ever not, no row is guessed at.
LibraryError counted_mismatch() {
  return LibraryError::refused("the classified rows don't match the stored rows");
}

// The row index a row id of statement `statement` ("{statement id}:{row index}") gives;
// nothing for another statement's row id or another form.
std::optional<std::uint32_t> row_index(std::string_view row_id, std::string_view statement) {
  if (row_id.size() <= statement.size() + 1 || !row_id.starts_with(statement) ||
      row_id[statement.size()] != ':')
    return std::nullopt;
  std::uint32_t index = 0;
  const char* end = row_id.data() + row_id.size();
  const auto [stop, error] = std::from_chars(row_id.data() + statement.size() + 1, end, index);
  if (error != std::errc() || stop != end) return std::nullopt;
  return index;
}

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
  // rows that do not count are wiped with them, the classified ones once the counted rows
  // are made from them.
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
  BudgetInputs& inputs = out.rows;
  inputs.statements.reserve(models.size());
  std::vector<model::Transaction> classified;
  const WipedRows wiped_at_exit{classified};
  classified.reserve(total);
  for (std::size_t i = 0; i < models.size(); ++i) {
    inputs.statements.push_back(
        model_without_rows(set->stored[i], static_cast<std::int64_t>(i + 1)));
    std::vector<model::Transaction>& rows = models[i].transactions;
    for (std::size_t j = 0; j < rows.size(); ++j)
      if (counts(i, j)) classified.push_back(std::move(rows[j]));
  }
  analyse::classify_gathered(inputs.statements, classified, *rules);
  if (classified.size() != total) return std::unexpected(counted_mismatch());

  // The counted rows keep the classification's texts once each; their descriptions and
  // statement ids are the kept statements' own, which they hold. Each classified row names
  // its stored row by its number and its row id, "{statement id}:{row index}".
  inputs.rests_on = *loaded;
  inputs.transactions.reserve(total);
  for (const model::Transaction& t : classified) {
    const std::int64_t n = t.statement_number;
    if (n < 1 || static_cast<std::uint64_t>(n) > set->ids.size())
      return std::unexpected(counted_mismatch());
    const auto i = static_cast<std::size_t>(n - 1);
    const std::optional<std::uint32_t> index = row_index(t.row_id, set->ids[i]);
    if (!index || *index >= set->stored[i].rows.size()) return std::unexpected(counted_mismatch());
    const std::uint32_t j = *index;
    model::CountedRow& row = inputs.transactions.emplace_back();
    row.description = set->stored[i].rows[j].description;
    row.kind = inputs.texts.keep(t.kind);
    row.category = inputs.texts.keep(t.category);
    row.label = inputs.texts.keep(t.label);
    row.statement_id = set->ids[i];
    row.amount = t.amount;
    row.date = t.date;
    row.statement_number = static_cast<std::int32_t>(n);
    row.row = j;
    row.is_check = t.is_check;
    row.paired = t.paired;
    row.by_rule = t.by_rule;
  }
  return out;
}

// Which rows the budget leaves out as someone else's money: those whose tags say "theirs"
// (a row whose tagging is refused stays). Empty when none does. A row without tags of its own
// has its statement's, so those are worked out once a statement; only the rows of a statement
// with some row of its own tags have their ids formed to be looked up.
std::vector<char> someone_elses(const CountedRows& counted, const profiles::Doc& doc) {
  const std::size_t count = counted.ids.size();
  const std::vector<model::CountedRow>& rows = counted.rows.transactions;
  std::unordered_set<std::string_view> with_own_tags;
  for (const auto& [row_id, own] : doc.overrides)
    if (const std::size_t colon = row_id.rfind(':'); colon != std::string::npos)
      with_own_tags.insert(std::string_view(row_id).substr(0, colon));
  std::vector<std::optional<bool>> statement_theirs(count);
  std::vector<char> statement_own(count, 0);
  for (std::size_t s = 0; s < count; ++s) statement_own[s] = with_own_tags.contains(counted.ids[s]);
  const auto theirs = [&](const std::string& id, std::string_view row_id) {
    auto tags = doc.tags(id, row_id);
    return tags && tags->ownership == profiles::Ownership::theirs;
  };
  std::vector<char> out;
  std::string row_id;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const model::CountedRow& t = rows[i];
    const std::int64_t n = t.statement_number;
    if (n < 1 || static_cast<std::uint64_t>(n) > count) continue;
    const auto s = static_cast<std::size_t>(n - 1);
    bool leaves;
    if (statement_own[s] && doc.overrides.contains(row_id = t.row_id())) {
      leaves = theirs(counted.ids[s], row_id);
    } else {
      if (!statement_theirs[s]) statement_theirs[s] = theirs(counted.ids[s], t.row_id());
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
// with the merchant rules and then the splits applied, in rows copied from `counted` (which
// they hold: their texts point into it), with the texts the rules and splits give kept with
// them. When nothing would change a row, the counted rows themselves are the inputs.
std::expected<std::shared_ptr<const BudgetInputs>, LibraryError> corrected(
    Reading from, std::shared_ptr<const CountedRows> counted, const budget::SplitMap& by_row) {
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
  out->statements = counted->rows.statements;
  const std::vector<model::CountedRow>& rows = counted->rows.transactions;
  out->transactions.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (leaves.empty() || !leaves[i]) out->transactions.push_back(rows[i]);
  out->rests_on = std::move(counted);
  budget::apply_merchant_rules(out->transactions, merchant->rules, out->texts);
  out->transactions = budget::apply_splits(std::move(out->transactions), by_row, out->texts);
  return out;
}

// The inputs afresh: the counted rows are made for them alone.
std::expected<std::shared_ptr<const BudgetInputs>, LibraryError> fresh_inputs(
    Reading from, const budget::SplitMap& by_row) {
  auto counted = count_rows(from);
  if (!counted) return std::unexpected(std::move(counted.error()));
  return corrected(from, std::make_shared<const CountedRows>(std::move(*counted)), by_row);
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
  return corrected(from, std::move(*counted), by_row);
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
