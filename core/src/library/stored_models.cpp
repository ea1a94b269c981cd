#include "library/stored_models.h"

#include "base/strings.h"
#include "library/kept.h"
#include "library/statements.h"
#include "rules/parse.h"
#include "rules/starter_rules.h"

namespace vault_core::library {

namespace {

std::string format_text(const std::string& stored) {
  if (stored == "pdf" || stored == "csv") return stored;
  return "ofx";
}

}  // namespace

model::Statement model_without_rows(const StoredStatement& stored, std::int64_t number) {
  model::Statement m;
  m.kind = stored.kind;
  m.period_start = stored.period_start;
  m.period_end = stored.period_end;
  m.opening = stored.opening;
  m.closing = stored.closing;
  m.number = number;
  m.format = format_text(stored.format);
  return m;
}

namespace {

std::expected<StoredModels, LibraryError> read_models(const vault::Vault& vault) {
  StoredModels out;
  out.ids = statement_ids(vault);
  out.stored.reserve(out.ids.size());
  for (const std::string& id : out.ids) {
    auto stored = load_listed(vault, id);
    if (!stored) return std::unexpected(stored.error());
    out.stored.push_back(std::move(*stored));
  }
  return out;
}

}  // namespace

MadeModels::~MadeModels() { wipe(statements); }

MadeModels models_of(const StoredModels& set) {
  MadeModels made;
  std::vector<model::Statement>& out = made.statements;
  out.reserve(set.stored.size());
  for (std::size_t i = 0; i < set.stored.size(); ++i) {
    const StoredStatement& stored = set.stored[i];
    const auto n = static_cast<std::int64_t>(i + 1);
    model::Statement& m = out.emplace_back(model_without_rows(stored, n));
    m.transactions.resize(stored.rows.size());
    for (std::size_t j = 0; j < stored.rows.size(); ++j) {
      const Row& r = stored.rows[j];
      model::Transaction& t = m.transactions[j];
      t.description = r.description;
      t.amount = r.amount;
      t.date = r.date;
      t.is_check = r.is_check;
      t.statement_number = n;
      t.row_id = cat(set.ids[i], ":", j);
    }
  }
  return made;
}

std::expected<std::shared_ptr<const StoredModels>, LibraryError> load_models(Reading from) {
  if (from.kept) return from.kept->models([&] { return read_models(from.vault); });
  auto read = read_models(from.vault);
  if (!read) return std::unexpected(std::move(read.error()));
  return std::make_shared<const StoredModels>(std::move(*read));
}

std::expected<std::vector<rules::Rule>, LibraryError> built_in_rules() {
  auto parsed = rules::parse_rules(rules::STARTER_RULES);
  if (!parsed) return std::unexpected(LibraryError::refused(parsed.error().message));
  return std::move(*parsed);
}

}  // namespace vault_core::library
