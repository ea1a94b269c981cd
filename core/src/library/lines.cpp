#include "library/lines.h"

#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "analyse/classify.h"
#include "analyse/overlaps.h"
#include "budget/apply.h"
#include "library/budget_records.h"
#include "library/kept.h"
#include "library/profiles.h"
#include "library/splits.h"
#include "library/statements.h"
#include "library/stored_models.h"

namespace vault_core::library {

namespace {

// Classification keeps every row in order; should it ever not, no line is guessed at.
LibraryError mismatch() {
  return LibraryError::refused("the classified rows don't match the stored rows");
}

// The balance check a statement's summary gives, from its model (which holds its rows).
Check check_of(const model::Statement& statement) {
  const auto rec = statement.reconcile();
  if (!rec) return Check::not_checkable;
  return rec->balanced ? Check::reconciles : Check::gap;
}

// The lines with what they point at: the stored statements (ids, file names and rows), what
// each statement's lines share, and the texts of their own. The lines' amounts are wiped when they go; the texts by their owners.
struct LineSet {
  std::shared_ptr<const StoredModels> models;
  LineTexts texts;
  std::deque<LineStatement> statements;
  std::vector<Line> lines;

  LineSet() = default;
  LineSet(const LineSet&) = delete;
  LineSet& operator=(const LineSet&) = delete;
  ~LineSet() {
    for (Line& l : lines) wipe(l.amount);
  }
};

std::expected<std::shared_ptr<const std::vector<Line>>, LibraryError> make_lines(Reading from) {
  auto doc = profiles(from);
  if (!doc) return std::unexpected(doc.error());
  auto loaded = load_models(from);
  if (!loaded) return std::unexpected(loaded.error());
  const StoredModels* set = loaded->get();
  // The models are made for this walk and wiped after it; the lines point into `set`.
  const MadeModels made_models = models_of(*set);
  const std::vector<model::Statement>& models = made_models.statements;

  // Each statement's balance check, as its summary gives it.
  auto summary_list = summaries(from);
  if (!summary_list) return std::unexpected(summary_list.error());
  std::unordered_map<std::string_view, Check> checks;
  for (const Summary& summary : *summary_list) checks.try_emplace(summary.id, summary.check);

  // A row of an export that a PDF statement also carries is the one the budget leaves out.
  const std::vector<std::vector<bool>> on_pdf = analyse::pdf_overlaps(models);

  auto rules = built_in_rules();
  if (!rules) return std::unexpected(rules.error());
  // The classified copy is wiped on every way out: the lines keep none of its texts.
  std::vector<model::Transaction> classified = analyse::classify(models, **rules);
  const WipedRows wiped_at_exit{classified};

  auto merchant = merchant_rules(from);
  if (!merchant) return std::unexpected(merchant.error());
  const budget::MerchantMatcher matcher(merchant->rules);

  auto split = splits(from);
  if (!split) return std::unexpected(split.error());

  // The walk below takes classified rows by position; it must hold exactly one per row.
  std::size_t total = 0;
  for (const model::Statement& s : models) total += s.transactions.size();
  if (classified.size() != total) return std::unexpected(mismatch());

  auto made = std::make_shared<LineSet>();
  made->models = *loaded;
  LineTexts& texts = made->texts;

  // Names looked up once: the first account or profile with an id wins, as in the document.
  std::unordered_map<std::string, std::string_view> account_names, profile_labels;
  for (const profiles::Account& a : doc->accounts) account_names.try_emplace(a.id, texts.keep(a.name));
  for (const profiles::Profile& p : doc->profiles)
    profile_labels.try_emplace(p.id, texts.keep(p.label));

  // Each line is made in its place in the list; its description is the kept model row's. The
  // room is made once, for every split part too (a bound: a split no row takes counts as well),
  // so that one split does not leave the kept list with twice the room it needs.
  std::size_t room = total;
  for (const auto& entry : split->by_row)
    if (!entry.second.empty()) room += entry.second.size() - 1;
  std::vector<Line>& out = made->lines;
  out.reserve(room);
  std::string low;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < set->ids.size(); ++i) {
    const std::string& id = set->ids[i];
    const StoredStatement& stored = set->stored[i];
    const model::Statement& full = models[i];
    const auto found = checks.find(id);
    const Check check = found != checks.end() ? found->second : check_of(full);
    // The tags of the statement's rows that have none of their own, worked out at the first.
    std::optional<std::expected<profiles::Tags, profiles::TagError>> statement_tags;
    // What the statement's lines share, made at its first line (and again should a row's tags
    // ever name another account or profile).
    const LineStatement* shared = nullptr;
    for (std::size_t j = 0; j < full.transactions.size(); ++j, ++pos) {
      const model::Transaction& row = full.transactions[j];
      model::Transaction& t = classified[pos];
      if (t.row_id != row.row_id) return std::unexpected(mismatch());
      const auto own = doc->overrides.find(row.row_id);
      std::optional<std::expected<profiles::Tags, profiles::TagError>> row_tags;
      if (own != doc->overrides.end()) {
        row_tags = doc->tags(id, row.row_id);
      } else if (!statement_tags) {
        statement_tags = doc->tags(id, row.row_id);
      }
      const auto& tags = row_tags ? *row_tags : *statement_tags;
      // A refusal names the row it was found at.
      if (!tags) return std::unexpected(tag_err(doc->tags(id, row.row_id).error()));

      const budget::MerchantMatcher::Rule* rule = matcher.find(t, low);
      const std::vector<budget::SplitPart>* parts = budget::split_parts(t, split->by_row);
      const std::size_t first = out.size();
      std::string_view account, profile;
      if (tags->account) {
        auto it = account_names.find(*tags->account);
        if (it != account_names.end()) account = it->second;
      }
      if (tags->profile) {
        auto it = profile_labels.find(*tags->profile);
        if (it != profile_labels.end()) profile = it->second;
      }
      if (!shared || shared->account != account || shared->profile != profile)
        shared = &made->statements.emplace_back(
            LineStatement{id, stored.file_name, account, profile, stored.kind, check});
      Line& line = out.emplace_back();
      line.statement = shared;
      line.kind = texts.keep(t.kind);
      line.set_owner(tags->ownership);
      line.set_purpose(tags->purpose);
      if (own != doc->overrides.end()) line.note = texts.keep(own->second.note);
      line.date = t.date;
      line.also_on_pdf = on_pdf[i][j];
      line.row = static_cast<std::uint32_t>(j);
      line.description = stored.rows[j].description;
      if (parts) {
        // The parts differ only in amount and category: the first is copied for the others.
        for (std::size_t k = 1; k < parts->size(); ++k) out.push_back(out[first]);
        for (std::size_t k = 0; k < parts->size(); ++k) {
          Line& part = out[first + k];
          part.amount = budget::signed_like((*parts)[k].amount, t.amount);
          part.category = texts.keep((*parts)[k].category);
        }
      } else {
        line.category = texts.keep(rule && !rule->category.empty() ? rule->category : t.category);
        line.amount = t.amount;
      }
    }
  }
  return std::shared_ptr<const std::vector<Line>>(made, &made->lines);
}

}  // namespace

std::expected<std::shared_ptr<const std::vector<Line>>, LibraryError> lines(Reading from) {
  if (from.kept) return from.kept->lines([&] { return make_lines(from); });
  return make_lines(from);
}

}  // namespace vault_core::library
