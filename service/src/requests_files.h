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
// A file handed to the shell: its content and the name it suggests.
struct OutFile {
  vault_core::Bytes content;
  std::string name;
};
// What a file-making request answers: one file, or a folder of files.
struct Files {
  std::vector<OutFile> files;  // exactly one when there is no folder
  std::optional<std::string> folder;
};
using FilesAnswer = std::expected<Files, std::string>;

// The answer as a JSON value: {"b64", "name"} for one file, {"files": [...], "folder"} for a
// folder.
Json files_json(Files files);
// The same answer as compact JSON text, byte for byte what json::dump prints for files_json's
// value, written without building the value.
std::string files_text(Files files);

FilesAnswer make_backup(Service& service);
FilesAnswer export_csv(Service& service);
FilesAnswer export_pdf(Service& service);
Answer report_preview(Service& service, const ReportOptions& options);
FilesAnswer report_pdf(Service& service, const ReportOptions& options);
FilesAnswer report_csvs(Service& service, const ReportOptions& options);
Answer handoff_summary(Service& service, std::optional<vault_core::Date> from,
                       std::optional<vault_core::Date> to, const std::vector<std::string>& extra);

}  // namespace vault_service
