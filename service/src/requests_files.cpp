#include "requests_files.h"

#include <string_view>
#include <utility>

#include "backup/backup.h"
#include "base/base64.h"
#include "base/date.h"
#include "base/json_writer.h"
#include "base/strings.h"
#include "base/text.h"
#include "feedback/layout_report.h"
#include "handoff/summary.h"
#include "library/export.h"
#include "report/build.h"
#include "report/csv_bundle.h"
#include "report/pdf.h"
#include "requests.h"

namespace vault_service {

using vault_core::Bytes;
using vault_core::library::Reading;
using vault_core::vault::Vault;

namespace {

// One file, named by `pattern` with today's date.
Files one_file(Bytes content, std::string_view pattern, vault_core::Date today) {
  Files files;
  files.files.push_back(
      {std::move(content), vault_core::fill(pattern, {vault_core::format_date(today)})});
  return files;
}

}  // namespace

// Each file's content is released as soon as it is encoded, so at most one file's bytes and
// the whole answer live together.
Json files_json(Files files) {
  const auto file_json = [](OutFile& file) {
    std::string b64 = vault_core::base64::encode(file.content);
    Bytes().swap(file.content);
    Json out = Json::object();
    out["b64"] = std::move(b64);
    out["name"] = std::move(file.name);
    return out;
  };
  if (!files.folder) return file_json(files.files.front());
  Json list = Json::array();
  for (OutFile& file : files.files) list.push_back(file_json(file));
  Json folder = Json::object();
  folder["files"] = std::move(list);
  folder["folder"] = std::move(*files.folder);
  return folder;
}

// The text is reserved at its final size and each file is encoded straight into it, so the
// answer is never copied: a file's bytes and the text are the most that live together. Keys
// come in the sorted order the JSON values print them in.
std::string files_text(Files files) {
  std::size_t size = 64;
  for (const OutFile& file : files.files)
    size += vault_core::base64::encoded_size(file.content.size()) + 2 * file.name.size() + 32;
  if (files.folder) size += 2 * files.folder->size();
  vault_core::json::Writer w(vault_core::json::Writer::Layout::compact);
  w.reserve(size);
  const auto file_text = [&w](OutFile& file) {
    w.begin_object();
    w.key("b64");
    w.base64(file.content);
    Bytes().swap(file.content);
    w.key("name");
    w.string(file.name);
    w.end_object();
  };
  if (!files.folder) {
    file_text(files.files.front());
    return w.take();
  }
  w.begin_object();
  w.key("files");
  w.begin_array();
  for (OutFile& file : files.files) file_text(file);
  w.end_array();
  w.key("folder");
  w.string(*files.folder);
  w.end_object();
  return w.take();
}

Answer backup_status(Service& service) {
  return service.with_vault(
      [](Vault& vault) -> Answer { return Json(vault_core::backup::is_set_up(vault)); });
}

Answer setup_backup(Service& service) {
  return service.with_vault([](Vault& vault) -> Answer {
    auto code = vault_core::backup::set_up(vault);
    if (!code) return std::unexpected(code.error().text());
    return Json(std::move(*code));
  });
}

// Needs no records: it runs without the mutex and counts as no activity, so a file refused
// while the records are locked can still be described.
Answer layout_report(Service&, const std::string& name, const std::string& reason,
                     const vault_core::Bytes& data) {
  return Json(vault_core::feedback::layout_report(name, data, reason, kProgramVersion));
}

FilesAnswer make_backup(Service& service) {
  // The file is sealed under the mutex; encoding it does not need the records.
  auto sealed = service.with_vault([](Vault& vault) -> std::expected<Bytes, std::string> {
    auto file = vault_core::backup::make_backup(vault);
    if (!file) return std::unexpected(file.error().text());
    return std::move(*file);
  });
  if (!sealed) return std::unexpected(std::move(sealed.error()));
  return one_file(std::move(*sealed), "Corvelle backup {}.corvelle", service.today());
}

FilesAnswer export_csv(Service& service) {
  auto csv = service.with_kept([](Reading from) -> std::expected<Bytes, std::string> {
    auto file = vault_core::library::export_csv(from);
    if (!file) return std::unexpected(file.error().text());
    return std::move(*file);
  });
  if (!csv) return std::unexpected(std::move(csv.error()));
  return one_file(std::move(*csv), "Corvelle export {}.csv", service.today());
}

FilesAnswer export_pdf(Service& service) {
  // The date printed in the file is read with the records in hand; the one in the name when
  // the answer is built.
  auto pdf = service.with_kept([&service](Reading from) -> std::expected<Bytes, std::string> {
    auto file =
        vault_core::library::export_pdf(from, vault_core::format_date(service.today()));
    if (!file) return std::unexpected(file.error().text());
    return std::move(*file);
  });
  if (!pdf) return std::unexpected(std::move(pdf.error()));
  return one_file(std::move(*pdf), "Corvelle export {}.pdf", service.today());
}

ReportOptions report_options(ReportOptions options, vault_core::Date today) {
  options.generated = vault_core::format_date(today);
  options.app_version = std::string(kProgramVersion);
  return options;
}

std::expected<ReportOptions, std::string> export_options(ReportOptions options,
                                                         vault_core::Date today) {
  if (vault_core::trim_white_space(options.preparer).empty()) {
    return std::unexpected(
        "Type your name in \"Prepared by\" first: the summary says who prepared it.");
  }
  return report_options(std::move(options), today);
}

namespace {

// The report as it stands in the records now, built under the mutex; everything made from it
// afterwards (its JSON, the PDF, the CSV files) runs after the mutex is released.
std::expected<vault_core::report::Report, std::string> report_from_records(
    Service& service, const ReportOptions& options) {
  return service.with_kept(
      [&](Reading from) -> std::expected<vault_core::report::Report, std::string> {
        auto report = vault_core::report::build(from, options);
        if (!report) return std::unexpected(report.error().text());
        return std::move(*report);
      });
}

}  // namespace

Answer report_preview(Service& service, const ReportOptions& options) {
  auto report = report_from_records(service, options);
  if (!report) return std::unexpected(std::move(report.error()));
  return vault_core::json::to_value(*report);
}

FilesAnswer report_pdf(Service& service, const ReportOptions& options) {
  auto report = report_from_records(service, options);
  if (!report) return std::unexpected(std::move(report.error()));
  return one_file(vault_core::report::to_pdf(*report), "Financial records summary {}.pdf",
                  service.today());
}

FilesAnswer report_csvs(Service& service, const ReportOptions& options) {
  auto report = report_from_records(service, options);
  if (!report) return std::unexpected(std::move(report.error()));
  auto csvs = vault_core::report::to_csvs(*report);
  Files folder;
  folder.files.reserve(csvs.size());
  for (auto& [name, text] : csvs) {
    folder.files.push_back({vault_core::to_bytes(text), std::move(name)});
    std::string().swap(text);
  }
  folder.folder = vault_core::fill("Financial records summary {} (CSV)",
                                   {vault_core::format_date(service.today())});
  return folder;
}

Answer handoff_summary(Service& service, std::optional<vault_core::Date> from,
                       std::optional<vault_core::Date> to, const std::vector<std::string>& extra) {
  auto handoff = service.with_kept(
      [&](Reading records) -> std::expected<vault_core::handoff::HandOff, std::string> {
        auto made = vault_core::handoff::summary(records, from, to, extra);
        if (!made) return std::unexpected(made.error().text());
        return std::move(*made);
      });
  if (!handoff) return std::unexpected(std::move(handoff.error()));
  return vault_core::json::to_value(*handoff);
}

}  // namespace vault_service
