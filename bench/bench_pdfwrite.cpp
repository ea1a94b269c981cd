// The PDF writer over a table of 100,000 transaction rows, the shape of the plain export's
// transaction table: drawing (fitting every cell) and assembling the file.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "base/strings.h"
#include "pdfwrite/doc.h"

namespace {

using namespace vault_core;

// Rows depend only on their index, so every run draws the same table. The seven cells follow the
// order of the headers below.
std::vector<std::vector<std::string>> make_rows(std::size_t count) {
  // The fourth text has accented letters and a dash, so text outside ASCII is drawn too.
  static const char* const DESCRIPTIONS[] = {
      "POS PURCHASE WHOLE FOODS MKT #10234 CAMBRIDGE MA", "ONLINE TRANSFER TO SAVINGS 4411",
      "SQ *CORNER BISTRO SOMERVILLE MA", "Caf\u00e9 \u2013 d\u00e9jeuner",
      "AUTOPAY CREDIT CARD"};
  std::vector<std::vector<std::string>> rows;
  rows.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Months stay within 1 to 9 and days within 10 to 19, so no further zero padding is needed.
    // Row 12 gets "2025-04-12" and "-12.22"; starting the cents at 10 keeps them at two digits.
    rows.push_back({cat("2025-0", 1 + i % 9, "-1", i % 10),
                    DESCRIPTIONS[i % std::size(DESCRIPTIONS)],
                    cat("-", i % 1000, ".", 10 + i % 90),
                    "Groceries and household", "mine", "personal", "Checking 4411"});
  }
  return rows;
}

void BM_TransactionTable(benchmark::State& state) {
  const auto rows = make_rows(static_cast<std::size_t>(state.range(0)));
  // Widths, alignments, headers and row cells correspond by position, so a new column must be
  // added to all four. These widths add up to 512.
  constexpr std::array<double, 7> widths = {58, 170, 58, 80, 40, 50, 56};
  constexpr std::array<pdfwrite::Align, 7> aligns = {
      pdfwrite::Align::Left, pdfwrite::Align::Left, pdfwrite::Align::Right,
      pdfwrite::Align::Left, pdfwrite::Align::Left, pdfwrite::Align::Left,
      pdfwrite::Align::Left};
  const std::array<std::string, 7> headers = {"Date",  "Description", "Amount", "Category",
                                              "Owner", "Use",         "Account"};
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Each pass needs a new document, because finish() is called on an rvalue and uses it up.
    pdfwrite::Doc doc("Corvelle export", "Footer");
    doc.heading("Transactions", 12);
    doc.table(widths, aligns, headers, rows, 7.5);
    const Bytes pdf = std::move(doc).finish();
    bytes = pdf.size();
    benchmark::DoNotOptimize(pdf.data());
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TransactionTable)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
