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
#include "base/json_writer.h"
#include "command.h"
#include "read.h"
#include "readers/csv/parse_csv.h"
#include "readers/ofx/parse_ofx.h"

namespace probe {

namespace {

// Picks a reader by file extension and runs it either to print a statement file as JSON or to hand
// its statements to other commands. Static registrations fill the table before main runs;
// reader_for then looks a path up in it. Each reader has two routes over the same parser: one
// writes the answer out piece by piece through Answer, the other returns model statements. Parsing
// finishes before output starts, so a refused file prints nothing on standard output.
std::vector<Reader>& readers() {
  // Built on first use, because a registration in another source file may run before this file's
  // own statics are set up.
  static std::vector<Reader> r;
  return r;
}

// Returns the exit status for a refused file, so a reader can end with "return refused(...)".
int refused(std::string_view text) {
  std::cerr << text << '\n';
  return 1;
}

}  // namespace

// Growing the table can move its elements, so pointers from reader_for hold only as long as
// nothing more is registered.
ReaderRegistration::ReaderRegistration(Reader r) { readers().push_back(std::move(r)); }

// The extension arrives lower-cased, so "MAY.QFX" is looked up as "qfx" and finds the OFX reader.
// If two readers claim one extension, the one registered first wins. Callers must handle null, the
// result for an extension nobody claims.
const Reader* reader_for(std::string_view path) {
  const std::string ext = extension(path);
  for (const Reader& r : readers())
    for (std::string_view e : r.extensions)
      if (e == ext) return &r;
  return nullptr;
}

// Uses the same five keys in the same order as the row loop in write_statement, but builds them as
// a value in memory. Change both together to keep the two shapes alike.
nlohmann::ordered_json rows_json(const std::vector<vault_core::readers::csv::Row>& rows) {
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

// An absent value is written as null and not skipped, since the key is already out by then and
// needs a value.
void optional_text(vault_core::json::Writer& w, const std::optional<std::string>& text) {
  if (text) w.string(*text);
  else w.null();
}

// One statement's object: {"kind", "warnings", "closing", "period_start", "period_end", "rows"}.
void write_statement(Answer& answer, vault_core::model::Kind kind,
                     const std::vector<std::string>& warnings,
                     const std::optional<vault_core::Decimal>& closing,
                     const std::optional<vault_core::Date>& period_start,
                     const std::optional<vault_core::Date>& period_end,
                     const std::vector<vault_core::readers::csv::Row>& rows) {
  // Writes one complete object and nothing around it, so it serves both as the whole answer and as
  // an element of the "statements" array.
  auto& w = answer.writer();
  w.begin_object();
  w.key("kind");
  w.string(vault_core::model::kind_name(kind));
  w.key("warnings");
  w.begin_array();
  for (const std::string& warning : warnings) w.string(warning);
  w.end_array();
  w.key("closing");
  optional_text(w, closing ? std::optional(closing->to_string()) : std::nullopt);
  w.key("period_start");
  optional_text(w, period_start ? std::optional(vault_core::format_date(*period_start))
                                : std::nullopt);
  w.key("period_end");
  optional_text(w, period_end ? std::optional(vault_core::format_date(*period_end)) : std::nullopt);
  w.key("rows");
  w.begin_array();
  for (const auto& r : rows) {
    w.begin_object();
    w.key("date");
    w.string(vault_core::format_date(r.date));
    w.key("description");
    w.string(r.description);
    w.key("amount");
    w.string(r.amount.to_string());
    w.key("bank_category");
    w.string(r.bank_category);
    w.key("is_check");
    w.boolean(r.is_check);
    w.end_object();
    // Called between complete rows, so a long statement can go out in parts instead of piling up
    // in the writer.
    answer.send_if_large();
  }
  w.end_array();
  w.end_object();
}

// The three empty optionals become null for "closing", "period_start" and "period_end", which
// keeps the CSV object in the same shape as the OFX one.
int read_csv(std::string_view bytes) {
  auto result = vault_core::readers::csv::parse_csv(bytes);
  if (!result) return refused(result.error().text());
  Answer answer;
  write_statement(answer, result->kind, result->warnings, std::nullopt, std::nullopt,
                  std::nullopt, result->rows);
  answer.finish();
  return 0;
}

void write_ofx(Answer& answer, const vault_core::readers::ofx::OfxImport& s) {
  write_statement(answer, s.kind, s.warnings, s.closing, s.period_start, s.period_end, s.rows);
}

int read_ofx(std::string_view bytes) {
  auto result = vault_core::readers::ofx::parse_ofx(bytes);
  if (!result) return refused(result.error().text());
  Answer answer;
  // Exactly one statement is printed bare. Two accounts give {"statements": [...]} with two
  // elements, and an empty result would take that branch too, with an empty array.
  if (result->size() == 1) {
    write_ofx(answer, result->front());
  } else {
    auto& w = answer.writer();
    w.begin_object();
    w.key("statements");
    w.begin_array();
    for (const auto& statement : *result) write_ofx(answer, statement);
    w.end_array();
    w.end_object();
  }
  answer.finish();
  return 0;
}

// Keeps the rows' order and copies the five fields a row has. The statement number is left for the
// caller, as classify numbers statements across all its files.
std::vector<vault_core::model::Transaction> lines_of(
    const std::vector<vault_core::readers::csv::Row>& rows) {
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
  auto result = vault_core::readers::csv::parse_csv(bytes);
  // The error text is copied into a string of its own, because result ends with this function.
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
  auto result = vault_core::readers::ofx::parse_ofx(bytes);
  if (!result) return std::unexpected(std::string(result.error().text()));
  std::vector<vault_core::model::Statement> statements;
  // Taken by non-const reference so the warnings can be moved out; the rows are copied by
  // lines_of. Each account in the download becomes a statement of its own, in file order.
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

// Extensions are listed in lower case and without the dot, the form reader_for compares with. The
// two functions are the printing route and the statements route, in that order.
const ReaderRegistration csv{{{"csv"}, read_csv, csv_statements}};
const ReaderRegistration ofx{{{"ofx", "qfx", "qbo"}, read_ofx, ofx_statements}};

int run_read(std::span<char* const> args) {
  if (args.size() != 1) {
    std::fputs("usage: corvelle-probe read FILE\n", stderr);
    return 2;
  }
  std::string path = args[0];
  // The reader is chosen before the file is opened, so an unsupported extension is reported as
  // such even if the path doesn't exist.
  if (const Reader* r = reader_for(path)) {
    auto bytes = read_file(path);
    if (!bytes) return 2;
    // The reader gets a view into bytes, which stays alive until the call returns. Its status is
    // passed on: 0 when printed, 1 when refused.
    return r->read(bytes->view());
  }
  std::fprintf(stderr, "corvelle-probe: no reader for %s\n", path.c_str());
  return 2;
}

const Registration read_command{{"read", "read FILE", run_read}};

}  // namespace

}  // namespace probe
