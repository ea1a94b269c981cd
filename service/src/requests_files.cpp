#include "requests_files.h"

#include <string_view>
#include <utility>

#include "backup/backup.h"
#include "base/base64.h"
#include "base/date.h"
#include "base/strings.h"
#include "feedback/layout_report.h"
#include "handoff/summary.h"
#include "library/export.h"
#include "requests.h"

namespace vault_service {

using vault_core::Bytes;
using vault_core::vault::Vault;

namespace {

// A file handed to the shell: its content in Base64 and the name it suggests. The content is
// released as soon as it is encoded, and the encoded text is moved into the answer, so at most
// the bytes and their Base64 live together.
Json file_object(Bytes content, std::string_view pattern, vault_core::Date today) {
  std::string b64 = vault_core::base64::encode(content);
  Bytes().swap(content);
  Json file = Json::object();
  file["b64"] = std::move(b64);
  file["name"] = vault_core::fill(pattern, {vault_core::format_date(today)});
  return file;
}

}  // namespace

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

Answer make_backup(Service& service) {
  // The file is sealed under the mutex; encoding it does not need the records.
  auto sealed = service.with_vault([](Vault& vault) -> std::expected<Bytes, std::string> {
    auto file = vault_core::backup::make_backup(vault);
    if (!file) return std::unexpected(file.error().text());
    return std::move(*file);
  });
  if (!sealed) return std::unexpected(std::move(sealed.error()));
  return file_object(std::move(*sealed), "Corvelle backup {}.corvelle", service.today());
}

Answer export_csv(Service& service) {
  auto csv = service.with_vault([](Vault& vault) -> std::expected<Bytes, std::string> {
    auto file = vault_core::library::export_csv(vault);
    if (!file) return std::unexpected(file.error().text());
    return std::move(*file);
  });
  if (!csv) return std::unexpected(std::move(csv.error()));
  return file_object(std::move(*csv), "Corvelle export {}.csv", service.today());
}

Answer export_pdf(Service& service) {
  // The date printed in the file is read with the records in hand; the one in the name when
  // the answer is built.
  auto pdf = service.with_vault([&service](Vault& vault) -> std::expected<Bytes, std::string> {
    auto file =
        vault_core::library::export_pdf(vault, vault_core::format_date(service.today()));
    if (!file) return std::unexpected(file.error().text());
    return std::move(*file);
  });
  if (!pdf) return std::unexpected(std::move(pdf.error()));
  return file_object(std::move(*pdf), "Corvelle export {}.pdf", service.today());
}

Answer report_preview(Service& service, const ReportOptions&) {
  return not_built_on_records(service, "report_preview");
}
Answer report_pdf(Service& service, const ReportOptions&) {
  return not_built_on_records(service, "report_pdf");
}
Answer report_csvs(Service& service, const ReportOptions&) {
  return not_built_on_records(service, "report_csvs");
}
Answer handoff_summary(Service& service, std::optional<vault_core::Date> from,
                       std::optional<vault_core::Date> to, const std::vector<std::string>& extra) {
  auto handoff = service.with_vault(
      [&](Vault& vault) -> std::expected<vault_core::handoff::HandOff, std::string> {
        auto made = vault_core::handoff::summary(vault, from, to, extra);
        if (!made) return std::unexpected(made.error().text());
        return std::move(*made);
      });
  if (!handoff) return std::unexpected(std::move(handoff.error()));
  return vault_core::json::to_value(*handoff);
}

}  // namespace vault_service
