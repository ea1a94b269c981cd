// Requests whose answer is something that leaves the records: the recovery code and backup
// files, the plain exports, the report (preview, PDF, CSV files), the hand-off summary and the
// layout report of a file the readers could not read.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/date.h"
#include "report/options.h"
#include "service.h"

namespace vault_service {

// The program's version as the reports and the layout report carry it.
inline constexpr std::string_view kProgramVersion = "0.1.0";

using ReportOptions = vault_core::report::Options;

// The options as the preview uses them: today's date and the program's version replace
// whatever the page sent in `generated` and `app_version`.
ReportOptions report_options(ReportOptions options, vault_core::Date today);
// As report_options, for the files that leave the records: those must say who prepared them,
// so a preparer that is blank refuses them. The preparer itself is passed on untrimmed.
std::expected<ReportOptions, std::string> export_options(ReportOptions options,
                                                         vault_core::Date today);

Answer backup_status(Service& service);
Answer setup_backup(Service& service);
Answer layout_report(Service& service, const std::string& name, const std::string& reason,
                     const vault_core::Bytes& data);
Answer make_backup(Service& service);
Answer export_csv(Service& service);
Answer export_pdf(Service& service);
Answer report_preview(Service& service, const ReportOptions& options);
Answer report_pdf(Service& service, const ReportOptions& options);
Answer report_csvs(Service& service, const ReportOptions& options);
Answer handoff_summary(Service& service, std::optional<vault_core::Date> from,
                       std::optional<vault_core::Date> to, const std::vector<std::string>& extra);

}  // namespace vault_service
