// The plain exports of 600 statements holding 100,000 classified lines: the CSV file and the
// PDF file with its statements table and its transaction table.
#include <benchmark/benchmark.h>

#include <vector>

#include "base/strings.h"
#include "library/export.h"

namespace {

using namespace vault_core;
using library::Check;

// Summaries and lines are made apart and before timing; the PDF writer takes both, the CSV writer
// only the lines. Each line points at one of this many shared statement records, which live in
// static storage so that the pointers outlast make_lines. The two sets are matched only by index
// and by the "id" texts built from it. The output buffer is created and freed inside the loop, so
// its release is timed too.
constexpr std::size_t kStatements = 600;

std::vector<library::Summary> make_summaries() {
  std::vector<library::Summary> out(kStatements);
  for (std::size_t i = 0; i < kStatements; ++i) {
    auto& s = out[i];
    s.id = cat("id", i);
    s.file_name = cat("statement-", i, (i % 3 == 0 ? ".pdf" : ".csv"));
    // Five years of 120 statements, ten for each month. Ending on day 28 keeps the end date valid
    // in February as well.
    s.period_start = make_date(2020 + static_cast<int>(i / 120), 1 + static_cast<int>(i % 12), 1);
    s.period_end = make_date(2020 + static_cast<int>(i / 120), 1 + static_cast<int>(i % 12), 28);
    if (i % 3 == 0) {
      s.opening = *Decimal::parse("1520.33");
      s.closing = *Decimal::parse("1710.08");
      // Only the .pdf entries carry balances. Their figures add up, 1520.33 + 4210.00 - 4020.25 =
      // 1710.08, and every third of them is marked as a gap instead.
      s.check = i % 9 == 0 ? Check::gap : Check::reconciles;
      s.difference = *Decimal::parse(i % 9 == 0 ? "-0.40" : "0.00");
    }
    s.money_in = *Decimal::parse("4210.00");
    s.money_out = *Decimal::parse("-4020.25");
  }
  return out;
}

std::vector<library::Line> make_lines(std::size_t count) {
  static const char* const DESCRIPTIONS[] = {
      "POS PURCHASE WHOLE FOODS MKT #10234 CAMBRIDGE MA", "=cmd|' /C calc'!A0",
      "SQ *CORNER BISTRO \"SOMERVILLE\" MA", "Caf\u00e9 \u2013 d\u00e9jeuner", "-misc fee"};
  // The texts the lines point at, kept for the whole run.
  static library::LineTexts texts;
  // What the lines of each statement share, likewise.
  static const std::vector<library::LineStatement> statements = [] {
    // Runs once, on the first call to make_lines; later calls reuse the records. texts is declared
    // earlier because this code stores strings in it.
    std::vector<library::LineStatement> out(kStatements);
    for (std::size_t i = 0; i < kStatements; ++i)
      out[i] = {texts.keep(cat("id", i)), texts.keep(cat("statement-", i, ".pdf")),
                "Checking 4411", "Household", model::Kind::deposit, Check::reconciles};
    return out;
  }();
  std::vector<library::Line> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto& l = out[i];
    // Dealt out in turn, so with 100,000 lines the first 400 statements get 167 each and the other
    // 200 get 166.
    l.statement = &statements[i % kStatements];
    // The samples include embedded quotes, a leading = or - and non-ASCII letters, so the writers
    // meet more than plain text.
    l.description = DESCRIPTIONS[i % std::size(DESCRIPTIONS)];
    l.amount = *Decimal::parse(i % 7 == 0 ? "1250.00" : "-23.17");
    l.date = *make_date(2024, 1 + static_cast<int>(i % 12), 1 + static_cast<int>(i % 28));
    l.kind = "spend";
    l.category = "Groceries";
    l.set_owner(profiles::Ownership::mine);
    l.set_purpose(profiles::Purpose::personal);
    l.also_on_pdf = i % 13 == 0;
  }
  return out;
}

void BM_ExportPdf(benchmark::State& state) {
  const auto summaries = make_summaries();
  const auto lines = make_lines(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    const Bytes pdf = library::write_pdf(summaries, lines, "2026-12-13");
    benchmark::DoNotOptimize(pdf.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ExportPdf)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ExportCsv(benchmark::State& state) {
  const auto lines = make_lines(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    const Bytes csv = library::write_csv(lines);
    benchmark::DoNotOptimize(csv.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ExportCsv)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
