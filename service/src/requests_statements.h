// Requests on the stored statements, their months, the profiles document and row tags.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "profiles/forms.h"
#include "service.h"

namespace vault_service {

Answer import_file(Service& service, const std::string& name, const vault_core::Bytes& data);
Answer statements(Service& service);
Answer months(Service& service);
// `known` carries the new state, so the caller sends the value it wants and not a toggle.
Answer set_known_gap(Service& service, const std::string& month,
                     const std::vector<std::string>& accounts, bool known);
Answer statement_rows(Service& service, const std::string& id);
// Both balances arrive as text and are handed on unparsed; a refusal comes back as the Answer's
// error.
Answer set_balances(Service& service, const std::string& id, const std::string& opening,
                    const std::string& closing);
Answer profiles(Service& service);
Answer upsert_profile(Service& service, const vault_core::profiles::Profile& profile);
Answer upsert_account(Service& service, const vault_core::profiles::Account& account);
// `account` may be nullopt, which is passed on as such and is distinct from an empty string.
Answer assign_statement(Service& service, const std::string& id,
                        const std::optional<std::string>& account);
Answer tagged_rows(Service& service, const std::string& id);
Answer bulk_tag(Service& service, const std::vector<std::string>& row_ids,
                const std::optional<std::string>& text, const vault_core::profiles::Override& set);
// Takes no row ids: what gets undone is decided from the records, not by the caller.
Answer undo_tags(Service& service);

}  // namespace vault_service
