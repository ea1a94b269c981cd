// The PDF reader behind "corvelle-probe read FILE.pdf": prints {"statements": [...]}, one
// object per account section with its figures, warnings, balance check and transactions
// ({"date", "description", "amount", "is_check", "section"}). Amounts are decimal text, dates
// "YYYY-MM-DD", absent figures null. A refused file prints the refusal alone on standard error
// and exits with 1. Golden tests rely on this shape; extend it, don't change it.
#include <iostream>

#include "base/bytes.h"
#include "base/date.h"
#include "command.h"
#include "read.h"
#include "readers/pdf/accounts.h"

namespace probe {

namespace {

using vault_core::model::Statement;

nlohmann::ordered_json decimal_or_null(const std::optional<vault_core::Decimal>& d) {
  return d ? nlohmann::ordered_json(d->to_string()) : nlohmann::ordered_json(nullptr);
}
nlohmann::ordered_json date_or_null(const std::optional<vault_core::Date>& d) {
  return d ? nlohmann::ordered_json(vault_core::format_date(*d)) : nlohmann::ordered_json(nullptr);
}

// The balance check in words.
std::string check_text(const Statement& s) {
  if (!s.opening || !s.closing) return "no opening or closing balance";
  auto rec = s.reconcile();
  if (!rec) return "cannot be checked";
  if (rec->balanced) return "balanced";
  return "off by " + rec->difference.to_string();
}

nlohmann::ordered_json statement_json(const Statement& s) {
  nlohmann::ordered_json out;
  out["account"] = s.account;
  out["kind"] = vault_core::model::kind_name(s.kind);
  out["number"] = s.number;
  out["file_number"] = s.file_number;
  out["period_start"] = date_or_null(s.period_start);
  out["period_end"] = date_or_null(s.period_end);
  out["opening"] = decimal_or_null(s.opening);
  out["closing"] = decimal_or_null(s.closing);
  out["interest_charged"] = decimal_or_null(s.interest_charged);
  out["fees_charged"] = decimal_or_null(s.fees_charged);
  out["purchase_apr"] = decimal_or_null(s.purchase_apr);
  out["warnings"] = s.warnings;
  out["check"] = check_text(s);
  auto rows = nlohmann::ordered_json::array();
  for (const auto& t : s.transactions) {
    rows.push_back({{"date", vault_core::format_date(t.date)},
                    {"description", t.description},
                    {"amount", t.amount.to_string()},
                    {"is_check", t.is_check},
                    {"section", t.section}});
  }
  out["transactions"] = std::move(rows);
  return out;
}

std::expected<std::vector<Statement>, std::string> pdf_statements(std::string_view bytes) {
  auto result = vault_core::readers::pdf::parse_pdf_accounts(vault_core::as_bytes(bytes), 1);
  if (!result) return std::unexpected(result.error().message);
  return std::move(*result);
}

int read_pdf(std::string_view bytes) {
  auto result = pdf_statements(bytes);
  if (!result) {
    std::cerr << result.error() << '\n';
    return 1;
  }
  auto list = nlohmann::ordered_json::array();
  for (const Statement& s : *result) list.push_back(statement_json(s));
  nlohmann::ordered_json out;
  out["statements"] = std::move(list);
  print_json(out);
  return 0;
}

const ReaderRegistration reg{{{"pdf"}, read_pdf, pdf_statements}};

}  // namespace

}  // namespace probe
