#include "library/statements.h"

#include <algorithm>

namespace vault_core::library {

namespace {
constexpr std::string_view kStatementItemKind = "statement";
}  // namespace

std::vector<std::string> statement_ids(const Vault& vault) {
  std::vector<std::string> ids;
  for (auto& [id, entry] : vault.items(kStatementItemKind)) ids.push_back(id);
  return ids;
}

std::expected<StoredStatement, LibraryError> load_listed(const Vault& vault,
                                                         std::string_view id) {
  auto bytes = vault.get(id);
  if (!bytes) return std::unexpected(LibraryError(bytes.error()));
  auto stored = StoredStatement::from_text(as_text(*bytes));
  if (!stored) return std::unexpected(LibraryError::refused(stored.error().message));
  return std::move(*stored);
}

std::expected<StoredStatement, LibraryError> load(const Vault& vault, std::string_view id) {
  const std::vector<std::string> ids = statement_ids(vault);
  if (std::find(ids.begin(), ids.end(), id) == ids.end())
    return std::unexpected(LibraryError::refused("no such statement"));
  return load_listed(vault, id);
}

std::expected<std::vector<Summary>, LibraryError> list(const Vault& vault) {
  std::vector<Summary> out;
  for (const std::string& id : statement_ids(vault)) {
    auto stored = load_listed(vault, id);
    if (!stored) return std::unexpected(std::move(stored.error()));
    out.push_back(stored->summary(id));
  }
  // std::string's ordering compares bytes as unsigned char, shorter first on a shared prefix.
  std::stable_sort(out.begin(), out.end(), [](const Summary& a, const Summary& b) {
    if (a.period_start != b.period_start) {
      if (!a.period_start || !b.period_start) return !a.period_start;
      return *a.period_start < *b.period_start;
    }
    if (a.file_name != b.file_name) return a.file_name < b.file_name;
    return a.account < b.account;
  });
  return out;
}

std::expected<json::Value, LibraryError> rows(const Vault& vault, std::string_view id) {
  auto stored = load(vault, id);
  if (!stored) return std::unexpected(std::move(stored.error()));
  return json::to_value(stored->rows);
}

}  // namespace vault_core::library
