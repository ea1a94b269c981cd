#include "library/lines.h"

#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <span>
#include <unordered_map>
#include <unordered_set>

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
  // The lines point into `set`; the statements' models are made without their rows.
  const std::vector<model::Statement> models = models_without_rows(*set);

  // Each statement's balance check, as its summary gives it.
  auto summary_list = summaries(from);
  if (!summary_list) return std::unexpected(summary_list.error());
  std::unordered_map<std::string_view, Check> checks;
  for (const Summary& summary : *summary_list) checks.try_emplace(summary.id, summary.check);

  auto rules = built_in_rules();
  if (!rules) return std::unexpected(rules.error());
  auto made = std::make_shared<LineSet>();
  made->models = *loaded;
  LineTexts& texts = made->texts;

  // Every row classified as a lean row, its kind, category and label kept in the lines' texts;
  // the rows' amounts are wiped on every way out.
  std::vector<model::CountedRow> classified;
  struct Wiped {
    std::vector<model::CountedRow>& rows;
    ~Wiped() {
      for (model::CountedRow& row : rows) wipe(row.amount);
    }
  } wiped_at_exit{classified};
  std::vector<std::span<const model::CountedRow>> of_statement;
  classified_rows(*set, models, **rules, classified, of_statement);
  // A row of an export that a PDF statement also carries is the one the budget leaves out.
  const std::vector<std::vector<bool>> on_pdf = analyse::pdf_overlaps(models, of_statement);
  analyse::pair_counted(models, classified, texts);

  auto merchant = merchant_rules(from);
  if (!merchant) return std::unexpected(merchant.error());
  const budget::MerchantMatcher matcher(merchant->rules);

  auto split = splits(from);
  if (!split) return std::unexpected(split.error());

  // Only the rows of a statement some override names have their ids formed to be looked up.
  std::unordered_set<std::string_view> with_own_tags;
  for (const auto& [row_id, own] : doc->overrides)
    if (const std::size_t colon = row_id.rfind(':'); colon != std::string::npos)
      with_own_tags.insert(std::string_view(row_id).substr(0, colon));

  // Names looked up once: the first account or profile with an id wins, as in the document.
  std::unordered_map<std::string, std::string_view> account_names, profile_labels;
  for (const profiles::Account& a : doc->accounts) account_names.try_emplace(a.id, texts.keep(a.name));
  for (const profiles::Profile& p : doc->profiles)
    profile_labels.try_emplace(p.id, texts.keep(p.label));

  // Each line is made in its place in the list; its description is the kept model row's. The
  // room is made once, for every split part too (a bound: a split no row takes counts as well),
  // so that one split does not leave the kept list with twice the room it needs.
  std::size_t room = classified.size();
  for (const auto& entry : split->by_row)
    if (!entry.second.empty()) room += entry.second.size() - 1;
  std::vector<Line>& out = made->lines;
  out.reserve(room);
  std::string low;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < set->ids.size(); ++i) {
    const std::string& id = set->ids[i];
    const StoredStatement& stored = set->stored[i];
    const auto found = checks.find(id);
    const Check check = found != checks.end() ? found->second : stored.summary(id).check;
    const bool own_tags = with_own_tags.contains(id);
    // The tags of the statement's rows that have none of their own, worked out at the first.
    std::optional<std::expected<profiles::Tags, profiles::TagError>> statement_tags;
    // What the statement's lines share, made at its first line (and again should a row's tags
    // ever name another account or profile).
    const LineStatement* shared = nullptr;
    for (std::size_t j = 0; j < stored.rows.size(); ++j, ++pos) {
      const model::CountedRow& t = classified[pos];
      const std::string row_id = own_tags || !statement_tags ? t.row_id() : std::string();
      const auto own = own_tags ? doc->overrides.find(row_id) : doc->overrides.end();
      std::optional<std::expected<profiles::Tags, profiles::TagError>> row_tags;
      if (own != doc->overrides.end()) {
        row_tags = doc->tags(id, row_id);
      } else if (!statement_tags) {
        statement_tags = doc->tags(id, row_id);
      }
      const auto& tags = row_tags ? *row_tags : *statement_tags;
      // A refusal names the row it was found at.
      if (!tags) return std::unexpected(tag_err(doc->tags(id, t.row_id()).error()));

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
      line.kind = t.kind;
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
        line.category =
            rule && !rule->category.empty() ? texts.keep(rule->category) : t.category;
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
