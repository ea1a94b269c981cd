#include "library/stored_models.h"

#include <atomic>
#include <optional>

#include "base/strings.h"
#include "base/two_threads.h"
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

// From this many statements on, two threads read them: decrypting and parsing each is its own.
constexpr std::size_t kStatementsForTwoThreads = 16;

std::expected<StoredModels, LibraryError> read_models(const vault::Vault& vault) {
  StoredModels out;
  out.ids = statement_ids(vault);
  const std::size_t count = out.ids.size();
  // Each thread takes the next statement not taken yet, through a reader of its own; after a
  // failure none takes another. Every statement before the last one taken was read, so the
  // first failure in id order is the one a read of one statement after the other stops at.
  std::vector<std::optional<std::expected<StoredStatement, LibraryError>>> read(count);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const auto take_turns = [&](const vault::Vault& from) {
    while (!failed.load()) {
      const std::size_t i = next.fetch_add(1);
      if (i >= count) return;
      read[i] = load_listed(from, out.ids[i]);
      if (!*read[i]) failed.store(true);
    }
  };
  if (count >= kStatementsForTwoThreads) {
    const vault::Vault second = vault.reader();
    both_at_once([&] { take_turns(vault); }, [&] { take_turns(second); });
  } else {
    take_turns(vault);
  }
  out.stored.reserve(count);
  std::optional<LibraryError> error;
  for (auto& one : read) {
    if (!one) continue;
    if (*one) {
      out.stored.push_back(std::move(**one));
      wipe_value(**one);  // a short text moved away leaves its letters in its own buffer
    } else if (!error) {
      error = std::move(one->error());
    }
  }
  if (error) {
    wipe(out);
    return std::unexpected(std::move(*error));
  }
  return out;
}

}  // namespace

MadeModels::~MadeModels() { wipe(statements); }

namespace {

// From this many rows on, two threads make the models' rows: each row is made on its own.
constexpr std::size_t kRowsForTwoThreads = 4096;

// The rows of statements [first, last) of `out`, made from `set`.
void make_rows(const StoredModels& set, std::vector<model::Statement>& out, std::size_t first,
               std::size_t last) {
  for (std::size_t i = first; i < last; ++i) {
    const StoredStatement& stored = set.stored[i];
    const auto n = static_cast<std::int64_t>(i + 1);
    std::vector<model::Transaction>& rows = out[i].transactions;
    rows.resize(stored.rows.size());
    for (std::size_t j = 0; j < stored.rows.size(); ++j) {
      const Row& r = stored.rows[j];
      model::Transaction& t = rows[j];
      t.description = r.description;
      t.amount = r.amount;
      t.date = r.date;
      t.is_check = r.is_check;
      t.statement_number = n;
      t.row_id = cat(set.ids[i], ":", j);
    }
  }
}

}  // namespace

MadeModels models_of(const StoredModels& set) {
  MadeModels made;
  std::vector<model::Statement>& out = made.statements;
  const std::size_t count = set.stored.size();
  out.reserve(count);
  std::size_t total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(model_without_rows(set.stored[i], static_cast<std::int64_t>(i + 1)));
    total += set.stored[i].rows.size();
  }
  if (total < kRowsForTwoThreads) {
    make_rows(set, out, 0, count);
    return made;
  }
  // Each thread makes the rows of about half of them, the statements before `half` here.
  std::size_t half = 0;
  for (std::size_t rows = 0; half < count && 2 * rows < total; ++half)
    rows += set.stored[half].rows.size();
  both_at_once([&] { make_rows(set, out, 0, half); },
               [&] { make_rows(set, out, half, count); });
  return made;
}

std::expected<std::shared_ptr<const StoredModels>, LibraryError> load_models(Reading from) {
  if (from.kept) return from.kept->models([&] { return read_models(from.vault); });
  auto read = read_models(from.vault);
  if (!read) return std::unexpected(std::move(read.error()));
  return std::make_shared<const StoredModels>(std::move(*read));
}

std::expected<std::shared_ptr<const std::vector<rules::Rule>>, LibraryError> built_in_rules() {
  // The program's own text, the same for every read: parsed once, on first use (safe when two
  // threads get there at once), and kept for the process's life. It holds nothing of the records.
  static const auto parsed =
      []() -> std::expected<std::shared_ptr<const std::vector<rules::Rule>>, LibraryError> {
    auto rules = rules::parse_rules(rules::STARTER_RULES);
    if (!rules) return std::unexpected(LibraryError::refused(rules.error().message));
    return std::make_shared<const std::vector<rules::Rule>>(std::move(*rules));
  }();
  return parsed;
}

}  // namespace vault_core::library
