// The PDF reader behind "corvelle-probe read FILE.pdf": prints {"statements": [...]}, one
// object per account section with its figures, warnings, balance check and transactions
// ({"date", "description", "amount", "is_check", "section"}). Amounts are decimal text, dates
// "YYYY-MM-DD", absent figures null. A refused file prints the refusal alone on standard error
// and exits with 1. Golden tests rely on this shape; extend it, don't change it. The answer is
// written as it is built and sent in parts.
#include <iostream>

#include "base/bytes.h"
#include "base/date.h"
#include "command.h"
#include "read.h"
#include "readers/pdf/accounts.h"

namespace probe {

namespace {

using vault_core::model::Statement;

void decimal_or_null(vault_core::json::Writer& w, const std::optional<vault_core::Decimal>& d) {
  if (d) w.string(d->to_string());
  else w.null();
}
void date_or_null(vault_core::json::Writer& w, const std::optional<vault_core::Date>& d) {
  if (d) w.string(vault_core::format_date(*d));
  else w.null();
}

// The balance check in words.
std::string check_text(const Statement& s) {
  if (!s.opening || !s.closing) return "no opening or closing balance";
  auto rec = s.reconcile();
  if (!rec) return "cannot be checked";
  if (rec->balanced) return "balanced";
  return "off by " + rec->difference.to_string();
}

void write_statement(Answer& answer, const Statement& s) {
  auto& w = answer.writer();
  w.begin_object();
  w.key("account");
  w.string(s.account);
  w.key("kind");
  w.string(vault_core::model::kind_name(s.kind));
  w.key("number");
  w.integer(s.number);
  w.key("file_number");
  w.integer(s.file_number);
  w.key("period_start");
  date_or_null(w, s.period_start);
  w.key("period_end");
  date_or_null(w, s.period_end);
  w.key("opening");
  decimal_or_null(w, s.opening);
  w.key("closing");
  decimal_or_null(w, s.closing);
  w.key("interest_charged");
  decimal_or_null(w, s.interest_charged);
  w.key("fees_charged");
  decimal_or_null(w, s.fees_charged);
  w.key("purchase_apr");
  decimal_or_null(w, s.purchase_apr);
  w.key("warnings");
  w.begin_array();
  for (const std::string& warning : s.warnings) w.string(warning);
  w.end_array();
  w.key("check");
  w.string(check_text(s));
  w.key("transactions");
  w.begin_array();
  for (const auto& t : s.transactions) {
    w.begin_object();
    w.key("date");
    w.string(vault_core::format_date(t.date));
    w.key("description");
    w.string(t.description);
    w.key("amount");
    w.string(t.amount.to_string());
    w.key("is_check");
    w.boolean(t.is_check);
    w.key("section");
    w.string(t.section);
    w.end_object();
    answer.send_if_large();
  }
  w.end_array();
  w.end_object();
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
  Answer answer;
  auto& w = answer.writer();
  w.begin_object();
  w.key("statements");
  w.begin_array();
  for (const Statement& s : *result) write_statement(answer, s);
  w.end_array();
  w.end_object();
  answer.finish();
  return 0;
}

const ReaderRegistration pdf_reader{{{"pdf"}, read_pdf, pdf_statements}};

}  // namespace

}  // namespace probe
