/*
 * Answers reads of the stored statements along two paths. A whole statement is fetched into a
 * buffer, parsed, and the buffer wiped; load() first checks that the id is a statement's, and
 * rows() goes through load(). Summaries come from the index entries, with the whole read as the
 * fallback, and list() sorts the vector it gets from them.
 */
#include "library/statements.h"

#include <algorithm>

#include "base/wipe.h"
#include "library/kept.h"
#include "vault/object_kind.h"

namespace vault_core::library {

std::vector<std::string> statement_ids(const Vault& vault) {
  return vault.ids(name_of(vault::ObjectKind::statement));
}

std::expected<StoredStatement, LibraryError> load_listed(const Vault& vault,
                                                         std::string_view id) {
  Vault::ReadBuffers room;
  return load_listed(vault, id, room);
}

std::expected<StoredStatement, LibraryError> load_listed(const Vault& vault, std::string_view id,
                                                         Vault::ReadBuffers& room) {
  auto read = vault.get_into(id, room);
  if (!read) return std::unexpected(LibraryError(read.error()));
  // The plaintext is wiped once parsed, whatever the parse gives.
  auto stored = StoredStatement::from_text(as_text(room.plain));
  wipe(room.plain);
  if (!stored) return std::unexpected(LibraryError::refused(stored.error().message));
  return std::move(*stored);
}

std::expected<StoredStatement, LibraryError> load(const Vault& vault, std::string_view id) {
  // load_listed() does not look at the object's kind, so this check has to come before it for an
  // id from a caller.
  if (!vault.lists(id, name_of(vault::ObjectKind::statement)))
    return std::unexpected(LibraryError::refused("no such statement"));
  return load_listed(vault, id);
}

namespace {

std::expected<std::vector<Summary>, LibraryError> read_summaries(const Vault& vault) {
  std::vector<Summary> out;
  for (const auto& [id, entry] : vault.items(name_of(vault::ObjectKind::statement))) {
    if (auto kept = summary_of_entry(entry, id)) {
      out.push_back(std::move(*kept));
      continue;
    }
    // The id comes from the statement index itself, so load()'s check is not needed. The summary
    // made here is not written back to the entry, so the next pass over the index opens the object
    // again.
    auto stored = load_listed(vault, id);
    if (!stored) return std::unexpected(std::move(stored.error()));
    out.push_back(stored->summary(id));
  }
  return out;
}

}  // namespace

std::expected<std::vector<Summary>, LibraryError> summaries(Reading from) {
  // The read is handed over as a callback, which leaves it to Kept whether the index is walked.
  if (from.kept) return from.kept->summaries([&] { return read_summaries(from.vault); });
  return read_summaries(from.vault);
}

void sort_for_list(std::vector<Summary>& out) {
  // std::string's ordering compares bytes as unsigned char, shorter first on a shared prefix.
  std::stable_sort(out.begin(), out.end(), [](const Summary& a, const Summary& b) {
    if (a.period_start != b.period_start) {
      // The two differ here, so at most one is absent: the answer is true exactly when that one is
      // `a`, and both dereferences below are valid.
      if (!a.period_start || !b.period_start) return !a.period_start;
      return *a.period_start < *b.period_start;
    }
    if (a.file_name != b.file_name) return a.file_name < b.file_name;
    return a.account < b.account;
  });
}

std::expected<std::vector<Summary>, LibraryError> list(Reading from) {
  auto out = summaries(from);
  if (!out) return out;
  sort_for_list(*out);
  return out;
}

std::expected<json::Value, LibraryError> rows(const Vault& vault, std::string_view id) {
  auto stored = load(vault, id);
  if (!stored) return std::unexpected(std::move(stored.error()));
  return json::to_value(stored->rows);
}

}  // namespace vault_core::library
