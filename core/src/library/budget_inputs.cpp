#include "library/budget_inputs.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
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
#include "base/two_threads.h"

namespace vault_core::library {

namespace {

// From this many rows on, the rows are classified on a second thread as they are made.
constexpr std::size_t kRowsClassifiedBeside = 4096;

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

  // Every stored row becomes a lean row in one list, in statement and row order, viewing its
  // stored description and statement id: no model of a statement is made with its rows. Each
  // row is classified on its own as it is made, on a second thread on a long list, following
  // the making; the rows that do not count (those a PDF statement also carries, then those
  // overlapping downloads repeat) are then dropped from the list, and the rest paired.
  const std::size_t count = set->stored.size();
  CountedRows out;
  out.ids = set->ids;
  BudgetInputs& inputs = out.rows;
  inputs.statements.reserve(count);
  std::size_t all = 0;
  for (std::size_t i = 0; i < count; ++i) {
    inputs.statements.push_back(
        model_without_rows(set->stored[i], static_cast<std::int64_t>(i + 1)));
    all += set->stored[i].rows.size();
  }
  const analyse::RowClassifier classifier(inputs.statements, **rules);
  std::vector<model::CountedRow>& rows = inputs.transactions;
  // Room for every row at once: the list never moves while rows are classified in it.
  rows.reserve(all);
  model::CountedRow* const first_row = rows.data();
  std::vector<std::span<const model::CountedRow>> of_statement;
  of_statement.reserve(count);
  // How many rows are made; the classification reads only those (never the list's own size,
  // which the making changes).
  std::atomic<std::size_t> made{0};
  std::atomic<bool> given_up{false};
  const auto make_rows = [&] {
    try {
      for (std::size_t i = 0; i < count; ++i) {
        const std::vector<Row>& stored = set->stored[i].rows;
        const std::size_t first = rows.size();
        for (std::size_t j = 0; j < stored.size(); ++j) {
          model::CountedRow& row = rows.emplace_back();
          row.description = stored[j].description;
          row.statement_id = set->ids[i];
          row.amount = stored[j].amount;
          row.date = stored[j].date;
          row.statement_number = static_cast<std::int32_t>(i + 1);
          row.row = static_cast<std::uint32_t>(j);
          row.is_check = stored[j].is_check;
        }
        of_statement.emplace_back(first_row + first, stored.size());
        made.store(rows.size(), std::memory_order_release);
        made.notify_one();
      }
    } catch (...) {
      given_up.store(true);
      made.notify_one();
      throw;
    }
  };
  const auto classify_made = [&] {
    std::size_t done = 0;
    while (done < all && !given_up.load()) {
      const std::size_t now = made.load(std::memory_order_acquire);
      if (now == done) {
        made.wait(done, std::memory_order_acquire);
        continue;
      }
      classifier.classify({first_row + done, now - done});
      done = now;
    }
  };
  if (all < kRowsClassifiedBeside) {
    make_rows();
    classify_made();
  } else {
    both_at_once(make_rows, classify_made);
  }

  const std::vector<std::vector<bool>> on_pdf = analyse::pdf_overlaps(inputs.statements, of_statement);
  const budget::Repeats repeats =
      budget::overlapping_download_repeats(inputs.statements, of_statement, assigned, on_pdf);
  std::size_t kept = 0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const auto i = static_cast<std::size_t>(rows[k].statement_number - 1);
    const std::uint32_t j = rows[k].row;
    if (on_pdf[i][j] || (!repeats.rows[i].empty() && repeats.rows[i][j])) continue;
    if (kept != k) rows[kept] = rows[k];
    ++kept;
  }
  // The amounts of the rows dropped (or moved down) are wiped before they leave the list.
  for (std::size_t k = kept; k < rows.size(); ++k) wipe(rows[k].amount);
  rows.resize(kept);
  inputs.rests_on = *loaded;
  analyse::pair_counted(inputs.statements, rows, inputs.texts);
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
