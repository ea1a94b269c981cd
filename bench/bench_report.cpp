// Cost of building the financial-records report over a large household: 600 statements
// (25 accounts, 24 monthly statements each, so the period is the longest a report shows)
// holding 100,000 classified lines, and of rendering it as its ten CSV files and as its PDF
// file. The goals: the build under 200 ms, the PDF written in under 300 ms.
#include <benchmark/benchmark.h>

#include <deque>
#include <string>
#include <vector>

#include "report/build.h"
#include "report/csv_bundle.h"
#include "report/pdf.h"

namespace {

using namespace vault_core;

// Holds the inputs of report::build_from. The lines point at statement records and texts stored
// outside this struct, which must outlive it.
struct Household {
  profiles::Doc doc;
  std::vector<library::Summary> summaries;
  std::vector<library::Line> lines;
  std::map<std::string, std::string> prints;
};

// Built once, on the first call, and shared by the three benchmarks, which fetch it before their
// timed loops.
const Household& household() {
  static const Household h = [] {
    Household h;
    h.doc.profiles = {{"p1", profiles::ProfileKind::me, "Us", {"Ann"}, {}, {}, {}}};
    // Kinds and merchants both cycle by eight, so a merchant always has the same kind: "POWER CO"
    // is always a refund. Categories cycle by five, so the combinations repeat every 40 lines.
    const char* kinds[] = {"spend",  "spend",    "spend",        "refund",
                           "income", "transfer", "loan_payment", "card_payment"};
    const char* categories[] = {"Groceries", "Dining", "Shopping", "Utilities", "Transport"};
    const char* merchants[] = {"MARKET",   "CAFE ROSA",   "BIG STORE", "POWER CO",
                               "BUS PASS", "STREAM FLIX", "GYM",       "BOOKS"};
    for (int a = 0; a < 25; ++a) {
      const std::string account = "a" + std::to_string(a);
      h.doc.accounts.push_back(
          {account, "Account " + std::to_string(a), "checking", "p1", {}, {}, "Bank", "1234"});
      for (int m = 0; m < 24; ++m) {
        const std::string id = account + "-" + std::to_string(m);
        h.doc.statement_account[id] = account;
        library::Summary s;
        s.id = id;
        s.file_name = id + ".pdf";
        // Month 13, counted from zero, gives 2023 + 1 and 13 % 12 + 1, which is 1 February 2024.
        // The periods run from January 2023 to December 2024.
        s.period_start = *make_date(2023 + m / 12, m % 12 + 1, 1);
        s.period_end = last_of_month(*s.period_start);
        s.opening = Decimal::from_int(1000);
        s.closing = Decimal::from_int(900);
        s.check = library::Check::gap;
        s.difference = Decimal::from_int(-3);
        h.summaries.push_back(s);
        h.prints[id] = "0123456789abcdef";
      }
    }
    // The texts the lines point at, kept for the whole run.
    static library::LineTexts texts;
    // What the lines of each statement share, likewise.
    static std::deque<library::LineStatement> statements;
    // Entries are in the order of the summaries, so one index serves both. Appending to a deque
    // leaves its elements where they are, which keeps the pointers held by the lines valid.
    for (const library::Summary& s : h.summaries)
      statements.emplace_back().statement_id = texts.keep(s.id);
    for (int i = 0; i < 100'000; ++i) {
      // Lines are dealt to the statements in turn: 100,000 over 600 gives the first 400 statements
      // 167 lines and the rest 166.
      const std::size_t at = static_cast<std::size_t>(i) % h.summaries.size();
      const library::Summary& s = h.summaries[at];
      library::Line l;
      l.statement = &statements[at];
      l.kind = kinds[i % 8];
      l.category = categories[i % 5];
      l.description = texts.keep(std::string(merchants[i % 8]) + " " + std::to_string(i % 97));
      // Every third line, starting with the first, is left without a set owner.
      if (i % 3 != 0) l.set_owner(profiles::Ownership::mine);
      l.amount = *Decimal::parse((l.kind == "income" || l.kind == "refund" ? "" : "-") +
                                 std::to_string(1 + i % 900) + ".25");
      // Adding at most 27 days keeps the date inside its statement's month, even in February.
      l.date = add_days(*s.period_start, i % 28);
      h.lines.push_back(std::move(l));
    }
    return h;
  }();
  return h;
}

// The generation date is fixed text, so the report does not vary with the day of the run.
report::Options options() {
  report::Options o;
  o.preparer = "Ann";
  o.generated = "2024-12-31";
  o.app_version = "0.1.0";
  return o;
}

void BM_BuildReport(benchmark::State& state) {
  const Household& h = household();
  const report::Options o = options();
  for (auto _ : state) {
    benchmark::DoNotOptimize(report::build_from({h.doc, h.lines, h.summaries, h.prints}, o));
  }
}
BENCHMARK(BM_BuildReport)->Unit(benchmark::kMillisecond);

void BM_ReportCsvBundle(benchmark::State& state) {
  const Household& h = household();
  // The report is built once before the loop, so only the rendering to CSV is timed.
  const report::Report r = *report::build_from({h.doc, h.lines, h.summaries, h.prints}, options());
  for (auto _ : state) benchmark::DoNotOptimize(report::to_csvs(r));
}
BENCHMARK(BM_ReportCsvBundle)->Unit(benchmark::kMillisecond);

void BM_ReportPdf(benchmark::State& state) {
  const Household& h = household();
  // As with the CSV files, building stays outside the loop and the time is that of the PDF alone.
  const report::Report r = *report::build_from({h.doc, h.lines, h.summaries, h.prints}, options());
  for (auto _ : state) benchmark::DoNotOptimize(report::to_pdf(r));
}
BENCHMARK(BM_ReportPdf)->Unit(benchmark::kMillisecond);

}  // namespace
