#include "requests_files.h"

#include "requests.h"

namespace vault_service {

Answer backup_status(Service& service) { return not_built_on_records(service, "backup_status"); }
Answer setup_backup(Service& service) { return not_built_on_records(service, "setup_backup"); }
Answer layout_report(Service&, const std::string&, const std::string&, const vault_core::Bytes&) {
  return not_built("layout_report");
}
Answer make_backup(Service& service) { return not_built_on_records(service, "make_backup"); }
Answer export_csv(Service& service) { return not_built_on_records(service, "export_csv"); }
Answer export_pdf(Service& service) { return not_built_on_records(service, "export_pdf"); }
Answer report_preview(Service& service, const ReportOptions&) {
  return not_built_on_records(service, "report_preview");
}
Answer report_pdf(Service& service, const ReportOptions&) {
  return not_built_on_records(service, "report_pdf");
}
Answer report_csvs(Service& service, const ReportOptions&) {
  return not_built_on_records(service, "report_csvs");
}
Answer handoff_summary(Service& service, std::optional<vault_core::Date>,
                       std::optional<vault_core::Date>, const std::vector<std::string>&) {
  return not_built_on_records(service, "handoff_summary");
}

}  // namespace vault_service
