/*
 * Reads and saves the profiles document, and answers which account each statement belongs to. The
 * edits share one path, change_and_save, which reads the document, alters it in memory and passes
 * it to save_profiles, where validation stands before the write.
 */
#include "library/profiles.h"

#include "library/single_record.h"
#include "library/statements.h"
#include "profiles/forms.h"

namespace vault_core::library {

namespace {

constexpr vault::ObjectKind kProfilesKind = vault::ObjectKind::profiles;

// Matches by id alone and overwrites the whole record without merging fields, so the caller must
// pass a complete one.
template <class Record>
void upsert(std::vector<Record>& list, const Record& record) {
  for (Record& r : list) {
    if (r.id == record.id) {
      r = record;
      return;
    }
  }
  list.push_back(record);
}

}  // namespace

std::expected<profiles::Doc, LibraryError> profiles(Reading from) {
  return read_record<profiles::Doc>(from, kProfilesKind);
}

std::expected<void, LibraryError> save_profiles(vault::Vault& vault, const profiles::Doc& doc) {
  const std::vector<std::string> problems = doc.validate();
  if (!problems.empty()) return std::unexpected(LibraryError::refused(profiles::not_saved(problems)));
  return write_record(vault, kProfilesKind, "profiles", profiles::to_stored(doc));
}

namespace {

// The change cannot report failure itself: a refusal comes from a check made before this call or
// from validation in the save. The document returned is the one altered in memory, not read back.
template <class Change>
std::expected<profiles::Doc, LibraryError> change_and_save(vault::Vault& vault, Change change) {
  auto doc = profiles(vault);
  if (!doc) return doc;
  change(*doc);
  if (auto saved = save_profiles(vault, *doc); !saved) return std::unexpected(saved.error());
  return doc;
}

}  // namespace

std::expected<profiles::Doc, LibraryError> upsert_profile(vault::Vault& vault,
                                                          const profiles::Profile& profile) {
  return change_and_save(vault, [&](profiles::Doc& doc) { upsert(doc.profiles, profile); });
}

std::expected<profiles::Doc, LibraryError> upsert_account(vault::Vault& vault,
                                                          const profiles::Account& account) {
  return change_and_save(vault, [&](profiles::Doc& doc) { upsert(doc.accounts, account); });
}

std::expected<profiles::Doc, LibraryError> assign_statement(
    vault::Vault& vault, std::string_view statement_id, std::optional<std::string> account_id) {
  // Loaded only to make sure the statement can be read; its content is not used. This applies to
  // removing an assignment too.
  if (auto stored = load(vault, statement_id); !stored) return std::unexpected(stored.error());
  return change_and_save(vault, [&](profiles::Doc& doc) {
    // The id is moved out of the captured parameter, which relies on change_and_save running the
    // change once.
    if (account_id)
      doc.statement_account.insert_or_assign(std::string(statement_id), std::move(*account_id));
    else
      doc.statement_account.erase(std::string(statement_id));
  });
}

LibraryError tag_err(const profiles::TagError& error) { return LibraryError::refused(error.text()); }

std::expected<std::map<std::int64_t, std::string>, LibraryError> statement_accounts(
    Reading from, const std::vector<model::Statement>& statements) {
  const std::vector<std::string> ids = statement_ids(from.vault);
  auto doc = profiles(from);
  if (!doc) return std::unexpected(doc.error());
  std::map<std::int64_t, std::string> out;
  for (const model::Statement& s : statements) {
    const std::int64_t n = s.number;
    const std::string* assigned = nullptr;
    // Numbers count from 1, so with three ids number 3 reads ids[2] and number 4 uses the
    // statement's own text. Zero has to be kept out here, as it would pass the size test and wrap
    // at n - 1.
    if (n >= 1 && static_cast<std::uint64_t>(n) <= ids.size()) {
      auto it = doc->statement_account.find(ids[static_cast<std::size_t>(n - 1)]);
      if (it != doc->statement_account.end()) assigned = &it->second;
    }
    // Should two statements share a number, the later one wins.
    out.insert_or_assign(n, assigned ? *assigned : s.account);
  }
  return out;
}

}  // namespace vault_core::library
