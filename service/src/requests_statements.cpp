#include "requests_statements.h"

#include "library/import.h"
#include "library/statements.h"
#include "requests.h"

namespace vault_service {

namespace library = vault_core::library;
using vault_core::vault::Vault;

namespace {

// A library result as the request's answer: the value in its JSON form, or the error's text.
template <class T>
Answer answer(std::expected<T, library::LibraryError> result) {
  if (!result) return std::unexpected(result.error().text());
  if constexpr (std::is_same_v<T, Json>) {
    return std::move(*result);
  } else {
    return vault_core::json::to_value(*result);
  }
}

}  // namespace

Answer import_file(Service& service, const std::string& name, const vault_core::Bytes& data) {
  return service.with_vault([&](Vault& v) { return answer(library::import(v, name, data)); });
}
Answer statements(Service& service) {
  return service.with_vault([](Vault& v) { return answer(library::list(v)); });
}
Answer months(Service& service) { return not_built_on_records(service, "months"); }
Answer set_known_gap(Service& service, const std::string&, const std::vector<std::string>&, bool) {
  return not_built_on_records(service, "set_known_gap");
}
Answer statement_rows(Service& service, const std::string& id) {
  return service.with_vault([&](Vault& v) { return answer(library::rows(v, id)); });
}
Answer set_balances(Service& service, const std::string&, const std::string&, const std::string&) {
  return not_built_on_records(service, "set_balances");
}
Answer profiles(Service& service) { return not_built_on_records(service, "profiles"); }
Answer upsert_profile(Service& service, const vault_core::profiles::Profile&) {
  return not_built_on_records(service, "upsert_profile");
}
Answer upsert_account(Service& service, const vault_core::profiles::Account&) {
  return not_built_on_records(service, "upsert_account");
}
Answer assign_statement(Service& service, const std::string&, const std::optional<std::string>&) {
  return not_built_on_records(service, "assign_statement");
}
Answer tagged_rows(Service& service, const std::string&) {
  return not_built_on_records(service, "tagged_rows");
}
Answer bulk_tag(Service& service, const std::vector<std::string>&, const std::optional<std::string>&,
                const vault_core::profiles::Override&) {
  return not_built_on_records(service, "bulk_tag");
}
Answer undo_tags(Service& service) { return not_built_on_records(service, "undo_tags"); }

}  // namespace vault_service
