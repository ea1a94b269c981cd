#include "library/lines.h"

#include <unordered_map>

#include "analyse/classify.h"
#include "analyse/overlaps.h"
#include "budget/apply.h"
#include "library/budget_records.h"
#include "library/profiles.h"
#include "library/splits.h"
#include "library/stored_models.h"

namespace vault_core::library {

namespace {

// A row as the PDF-overlap matching compares it: same date, equal amount by value (1.5 equals
// 1.50), byte-equal description.
struct Triple {
  Date date;
  Decimal amount;
  std::string_view description;
  bool operator==(const Triple&) const = default;
};
struct TripleHash {
  std::size_t operator()(const Triple& t) const noexcept {
    std::size_t h = std::hash<std::string_view>()(t.description);
    h ^= std::hash<Decimal>()(t.amount) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= static_cast<std::size_t>(to_days(t.date)) * 0x100000001b3ULL;
    return h;
  }
};

// The rows a statement kept after the PDF overlaps were removed. Each kept row matches at
// most one row of the full statement, the first unmatched equal one in kept order.
class KeptRows {
 public:
  explicit KeptRows(const model::Statement& kept) {
    for (const model::Transaction& t : kept.transactions)
      ++left_[Triple{t.date, t.amount, t.description}];
  }
  // True when an unmatched kept row equals this one; it is then matched.
  bool take(const model::Transaction& t) {
    auto it = left_.find(Triple{t.date, t.amount, t.description});
    if (it == left_.end() || it->second == 0) return false;
    --it->second;
    return true;
  }

 private:
  std::unordered_map<Triple, std::size_t, TripleHash> left_;
};

// Classification keeps every row in order; should it ever not, no line is guessed at.
LibraryError mismatch() {
  return LibraryError::refused("the classified rows don't match the stored rows");
}

template <class E>
std::string lower_name(const std::optional<E>& v) {
  return v ? std::string(profiles::json_name(*v)) : std::string();
}

}  // namespace

std::expected<std::vector<Line>, LibraryError> lines(const vault::Vault& vault) {
  auto doc = profiles(vault);
  if (!doc) return std::unexpected(doc.error());
  auto loaded = load_models(vault);
  if (!loaded) return std::unexpected(loaded.error());
  const StoredModels* set = loaded->get();

  std::vector<model::Statement> kept = set->models;
  analyse::drop_overlaps(kept);

  auto rules = built_in_rules();
  if (!rules) return std::unexpected(rules.error());
  std::vector<model::Transaction> classified = analyse::classify(set->models, *rules);

  auto merchant = merchant_rules(vault);
  if (!merchant) return std::unexpected(merchant.error());
  budget::apply_merchant_rules(classified, merchant->rules);

  auto split = splits(vault);
  if (!split) return std::unexpected(split.error());

  // The walk below takes classified rows by position; it must hold exactly one per row.
  std::size_t total = 0;
  for (const model::Statement& s : set->models) total += s.transactions.size();
  if (classified.size() != total || kept.size() != set->models.size())
    return std::unexpected(mismatch());

  // Names looked up once: the first account or profile with an id wins, as in the document.
  std::unordered_map<std::string, const std::string*> account_names, profile_labels;
  for (const profiles::Account& a : doc->accounts) account_names.try_emplace(a.id, &a.name);
  for (const profiles::Profile& p : doc->profiles) profile_labels.try_emplace(p.id, &p.label);

  std::vector<Line> out;
  out.reserve(total);
  std::size_t pos = 0;
  for (std::size_t i = 0; i < set->ids.size(); ++i) {
    const std::string& id = set->ids[i];
    const StoredStatement& stored = set->stored[i];
    const model::Statement& full = set->models[i];
    const Check check = stored.summary(id).check;
    KeptRows still_kept(kept[i]);
    for (std::size_t j = 0; j < full.transactions.size(); ++j, ++pos) {
      const model::Transaction& row = full.transactions[j];
      const model::Transaction& t = classified[pos];
      if (t.row_id != row.row_id) return std::unexpected(mismatch());
      auto tags = doc->tags(id, row.row_id);
      if (!tags) return std::unexpected(tag_err(tags.error()));
      const bool also_on_pdf = !still_kept.take(row);

      Line line;
      line.statement_id = id;
      line.row_id = row.row_id;
      line.file_name = stored.file_name;
      if (tags->account) {
        auto it = account_names.find(*tags->account);
        if (it != account_names.end()) line.account = *it->second;
      }
      if (tags->profile) {
        auto it = profile_labels.find(*tags->profile);
        if (it != profile_labels.end()) line.profile = *it->second;
      }
      line.description = row.description;
      line.kind = t.kind;
      line.owner = lower_name(tags->ownership);
      line.purpose = lower_name(tags->purpose);
      if (auto o = doc->overrides.find(row.row_id); o != doc->overrides.end())
        line.note = o->second.note;
      line.date = t.date;
      line.statement_kind = stored.kind;
      line.also_on_pdf = also_on_pdf;
      line.check = check;

      const auto parts = budget::category_parts(t, split->by_row);
      for (std::size_t k = 0; k < parts.size(); ++k) {
        Line part = k + 1 < parts.size() ? line : std::move(line);
        part.amount = parts[k].first;
        part.category = parts[k].second;
        out.push_back(std::move(part));
      }
    }
  }
  return out;
}

}  // namespace vault_core::library
