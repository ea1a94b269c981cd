#include "requests_statements.h"

#include "requests.h"

namespace vault_service {

Answer import_file(Service& service, const std::string&, const vault_core::Bytes&) {
  return not_built_on_records(service, "import_file");
}
Answer statements(Service& service) { return not_built_on_records(service, "statements"); }
Answer months(Service& service) { return not_built_on_records(service, "months"); }
Answer set_known_gap(Service& service, const std::string&, const std::vector<std::string>&, bool) {
  return not_built_on_records(service, "set_known_gap");
}
Answer statement_rows(Service& service, const std::string&) {
  return not_built_on_records(service, "statement_rows");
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
