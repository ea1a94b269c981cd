/*
 * Connects the page's requests on statements and profiles to the library functions that do the
 * work. Changes go through with_write, which is told the object kinds concerned. Reads without
 * arguments go through read_kept under a fixed name, and reads of one statement through with_kept.
 * In each case answer() turns the library's result into the Answer that is sent back.
 */
#include "requests_statements.h"

#include "library/balances.h"
#include "library/import.h"
#include "library/months.h"
#include "library/profiles.h"
#include "library/row_tags.h"
#include "library/statements.h"
#include "requests.h"

namespace vault_service {

namespace library = vault_core::library;
using vault_core::vault::ObjectKind;
using vault_core::library::Reading;
using vault_core::vault::Vault;

// Two kinds are declared because an import concerns both the file and the statement; the other
// writes here declare one.
Answer import_file(Service& service, const std::string& name, const vault_core::Bytes& data) {
  return service.with_write({ObjectKind::statement_file, ObjectKind::statement},
                            [&](Vault& v) { return answer(library::import(v, name, data)); });
}
// The lambda captures nothing, so the answer depends on the records alone and a fixed name is
// enough to identify it.
Answer statements(Service& service) {
  return service.read_kept("statements", [](Reading r) { return answer(library::list(r)); });
}
Answer months(Service& service) {
  return service.read_kept("months", [](Reading r) { return answer(library::months(r)); });
}
// Gaps are declared as a change to the profiles, not to any statement.
Answer set_known_gap(Service& service, const std::string& month,
                     const std::vector<std::string>& accounts, bool known) {
  return service.with_write({ObjectKind::profiles}, [&](Vault& v) {
    return answer(library::set_known_gap(v, month, accounts, known));
  });
}
// The answer varies with `id`, so no fixed name could stand for it and with_kept is used instead
// of read_kept. The library function takes the vault itself, not the whole Reading.
Answer statement_rows(Service& service, const std::string& id) {
  return service.with_kept([&](Reading r) { return answer(library::rows(r.vault, id)); });
}
// Declares the statement but not its statement_file.
Answer set_balances(Service& service, const std::string& id, const std::string& opening,
                    const std::string& closing) {
  return service.with_write({ObjectKind::statement}, [&](Vault& v) {
    return answer(library::set_balances(v, id, opening, closing));
  });
}
Answer profiles(Service& service) {
  return service.read_kept("profiles", [](Reading r) { return answer(library::profiles(r)); });
}
Answer upsert_profile(Service& service, const vault_core::profiles::Profile& profile) {
  return service.with_write({ObjectKind::profiles},
                            [&](Vault& v) { return answer(library::upsert_profile(v, profile)); });
}
Answer upsert_account(Service& service, const vault_core::profiles::Account& account) {
  return service.with_write({ObjectKind::profiles},
                            [&](Vault& v) { return answer(library::upsert_account(v, account)); });
}
// The link between a statement and its account is declared under profiles, so assigning doesn't
// count as a write to the statement.
Answer assign_statement(Service& service, const std::string& id,
                        const std::optional<std::string>& account) {
  return service.with_write({ObjectKind::profiles}, [&](Vault& v) {
    return answer(library::assign_statement(v, id, account));
  });
}
Answer tagged_rows(Service& service, const std::string& id) {
  return service.with_kept([&](Reading r) { return answer(library::tagged_rows(r, id)); });
}
// Capturing by reference is sound because with_write returns the lambda's answer, so the arguments
// outlive its use.
Answer bulk_tag(Service& service, const std::vector<std::string>& row_ids,
                const std::optional<std::string>& text, const vault_core::profiles::Override& set) {
  return service.with_write({ObjectKind::profiles}, [&](Vault& v) {
    return answer(library::bulk_tag(v, row_ids, text, set));
  });
}
// Undoing is itself a write to the profiles, so it takes the same path as bulk_tag.
Answer undo_tags(Service& service) {
  return service.with_write({ObjectKind::profiles}, [](Vault& v) { return answer(library::undo_tags(v)); });
}

}  // namespace vault_service
