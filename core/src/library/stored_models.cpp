#include "library/stored_models.h"

#include <atomic>
#include <optional>

#include "analyse/classify.h"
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
    // One room for the sealed and the opened bytes, reused statement after statement.
    vault::Vault::ReadBuffers room;
    while (!failed.load()) {
      const std::size_t i = next.fetch_add(1);
      if (i >= count) return;
      read[i] = load_listed(from, out.ids[i], room);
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

namespace {

// From this many rows on, the rows are classified on a second thread as they are made.
constexpr std::size_t kRowsForTwoThreads = 4096;

}  // namespace

std::vector<model::Statement> models_without_rows(const StoredModels& set) {
  std::vector<model::Statement> out;
  out.reserve(set.stored.size());
  for (std::size_t i = 0; i < set.stored.size(); ++i)
    out.push_back(model_without_rows(set.stored[i], static_cast<std::int64_t>(i + 1)));
  return out;
}

void classified_rows(const StoredModels& set, const std::vector<model::Statement>& statements,
                     const std::vector<rules::Rule>& rules, std::vector<model::CountedRow>& rows,
                     std::vector<std::span<const model::CountedRow>>& of_statement) {
  const std::size_t count = set.stored.size();
  std::size_t all = 0;
  for (const StoredStatement& s : set.stored) all += s.rows.size();
  const analyse::RowClassifier classifier(statements, rules);
  // Room for every row at once: the list never moves while rows are classified in it.
  rows.clear();
  rows.reserve(all);
  model::CountedRow* const first_row = rows.data();
  of_statement.clear();
  of_statement.reserve(count);
  // How many rows are made; the classification reads only those (never the list's own size,
  // which the making changes).
  std::atomic<std::size_t> made{0};
  std::atomic<bool> given_up{false};
  const auto make_rows = [&] {
    try {
      for (std::size_t i = 0; i < count; ++i) {
        const std::vector<Row>& stored = set.stored[i].rows;
        const std::size_t first = rows.size();
        for (std::size_t j = 0; j < stored.size(); ++j) {
          model::CountedRow& row = rows.emplace_back();
          row.description = stored[j].description;
          row.statement_id = set.ids[i];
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
  if (all < kRowsForTwoThreads) {
    make_rows();
    classify_made();
  } else {
    both_at_once(make_rows, classify_made);
  }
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
