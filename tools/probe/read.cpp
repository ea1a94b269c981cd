// corvelle-probe read FILE: reads a statement file with the reader its extension selects and
// prints the result as one JSON object; a refused file prints the reader's error text alone on
// standard error and exits with 1.
//
// For CSV and OFX the object is {"kind", "warnings", "closing", "period_start", "period_end",
// "rows": [{"date", "description", "amount", "bank_category", "is_check"}]}, with null where
// the reader gives nothing. Amounts are decimal text, dates "YYYY-MM-DD". An OFX download that
// holds several accounts prints {"statements": [...]}, each element in that same shape. Golden
// tests rely on these shapes; extend them, don't change them.
#include <cstdio>
#include <iostream>

#include "base/date.h"
#include "command.h"
#include "csvimport/parse_csv.h"
#include "ofx/parse_ofx.h"
#include "read.h"

namespace probe {

namespace {

std::vector<Reader>& readers() {
  static std::vector<Reader> r;
  return r;
}

int refused(std::string_view text) {
  std::cerr << text << '\n';
  return 1;
}

}  // namespace

ReaderRegistration::ReaderRegistration(Reader r) { readers().push_back(std::move(r)); }

const Reader* reader_for(std::string_view path) {
  const std::string ext = extension(path);
  for (const Reader& r : readers())
    for (std::string_view e : r.extensions)
      if (e == ext) return &r;
  return nullptr;
}

nlohmann::ordered_json rows_json(const std::vector<vault_core::csvimport::Row>& rows) {
  auto out = nlohmann::ordered_json::array();
  for (const auto& r : rows) {
    out.push_back({{"date", vault_core::format_date(r.date)},
                   {"description", r.description},
                   {"amount", r.amount.to_string()},
                   {"bank_category", r.bank_category},
                   {"is_check", r.is_check}});
  }
  return out;
}

namespace {

nlohmann::ordered_json optional_json(const std::optional<vault_core::Decimal>& d) {
  return d ? nlohmann::ordered_json(d->to_string()) : nlohmann::ordered_json(nullptr);
}
nlohmann::ordered_json optional_json(const std::optional<vault_core::Date>& d) {
  return d ? nlohmann::ordered_json(vault_core::format_date(*d)) : nlohmann::ordered_json(nullptr);
}

int read_csv(std::string_view bytes) {
  auto result = vault_core::csvimport::parse_csv(bytes);
  if (!result) return refused(result.error().text());
  nlohmann::ordered_json out;
  out["kind"] = vault_core::csvimport::kind_name(result->kind);
  out["warnings"] = result->warnings;
  out["closing"] = nullptr;
  out["period_start"] = nullptr;
  out["period_end"] = nullptr;
  out["rows"] = rows_json(result->rows);
  print_json(out);
  return 0;
}

nlohmann::ordered_json ofx_json(const vault_core::ofx::OfxImport& statement) {
  nlohmann::ordered_json out;
  out["kind"] = vault_core::csvimport::kind_name(statement.kind);
  out["warnings"] = statement.warnings;
  out["closing"] = optional_json(statement.closing);
  out["period_start"] = optional_json(statement.period_start);
  out["period_end"] = optional_json(statement.period_end);
  out["rows"] = rows_json(statement.rows);
  return out;
}

int read_ofx(std::string_view bytes) {
  auto result = vault_core::ofx::parse_ofx(bytes);
  if (!result) return refused(result.error().text());
  if (result->size() == 1) {
    print_json(ofx_json(result->front()));
    return 0;
  }
  auto list = nlohmann::ordered_json::array();
  for (const auto& statement : *result) list.push_back(ofx_json(statement));
  nlohmann::ordered_json out;
  out["statements"] = std::move(list);
  print_json(out);
  return 0;
}

std::vector<vault_core::model::Transaction> lines_of(
    const std::vector<vault_core::csvimport::Row>& rows) {
  std::vector<vault_core::model::Transaction> lines;
  lines.reserve(rows.size());
  for (const auto& r : rows) {
    vault_core::model::Transaction t;
    t.description = r.description;
    t.bank_category = r.bank_category;
    t.amount = r.amount;
    t.date = r.date;
    t.is_check = r.is_check;
    lines.push_back(std::move(t));
  }
  return lines;
}

std::expected<std::vector<vault_core::model::Statement>, std::string> csv_statements(
    std::string_view bytes) {
  auto result = vault_core::csvimport::parse_csv(bytes);
  if (!result) return std::unexpected(std::string(result.error().text()));
  vault_core::model::Statement s;
  s.format = "csv";
  s.kind = result->kind;
  s.warnings = result->warnings;
  s.transactions = lines_of(result->rows);
  return std::vector{std::move(s)};
}

std::expected<std::vector<vault_core::model::Statement>, std::string> ofx_statements(
    std::string_view bytes) {
  auto result = vault_core::ofx::parse_ofx(bytes);
  if (!result) return std::unexpected(std::string(result.error().text()));
  std::vector<vault_core::model::Statement> statements;
  for (auto& read : *result) {
    vault_core::model::Statement s;
    s.format = "ofx";
    s.kind = read.kind;
    s.warnings = std::move(read.warnings);
    s.closing = read.closing;
    s.period_start = read.period_start;
    s.period_end = read.period_end;
    s.transactions = lines_of(read.rows);
    statements.push_back(std::move(s));
  }
  return statements;
}

const ReaderRegistration csv{{{"csv"}, read_csv, csv_statements}};
const ReaderRegistration ofx{{{"ofx", "qfx", "qbo"}, read_ofx, ofx_statements}};

int run_read(std::span<char* const> args) {
  if (args.size() != 1) {
    std::fputs("usage: corvelle-probe read FILE\n", stderr);
    return 2;
  }
  std::string path = args[0];
  if (const Reader* r = reader_for(path)) {
    auto bytes = read_file(path);
    if (!bytes) return 2;
    return r->read(*bytes);
  }
  std::fprintf(stderr, "corvelle-probe: no reader for %s\n", path.c_str());
  return 2;
}

const Registration reg{{"read", "read FILE", run_read}};

}  // namespace

}  // namespace probe
