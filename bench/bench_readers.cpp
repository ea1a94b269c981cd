// Reading exports of 10,000 rows (a year), 100,000 and 1,000,000 rows: CSV files and OFX
// downloads generated here. A year reads in milliseconds, and the time grows with the rows.
#include <benchmark/benchmark.h>

#include <string>

#include "base/strings.h"
#include "readers/csv/parse_csv.h"
#include "readers/ofx/parse_ofx.h"

namespace {

std::string cents(int i) {
  const int v = static_cast<int>((static_cast<long long>(i) * 7919) % 100'000) + 1;
  std::string c = std::to_string(v % 100);
  if (c.size() == 1) c = "0" + c;
  return vault_core::cat(v / 100, ".", c);
}

std::string make_csv(int rows) {
  std::string out = "Date,Description,Amount,Category,Status\r\n";
  for (int i = 0; i < rows; ++i) {
    out += vault_core::cat(i % 12 + 1, "/", i % 28 + 1, "/2024,\"MERCHANT ", i % 500,
                           ", STORE #", i, "\",", i % 3 ? "-" : "", cents(i), ",Groceries,Posted\r\n");
  }
  return out;
}

std::string make_ofx(int rows) {
  std::string out =
      "OFXHEADER:100\r\nDATA:OFXSGML\r\n\r\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS>\r\n"
      "<BANKTRANLIST>\r\n<DTSTART>20240101\r\n<DTEND>20241231\r\n";
  for (int i = 0; i < rows; ++i) {
    std::string day = std::to_string(i % 28 + 1);
    if (day.size() == 1) day = "0" + day;
    std::string month = std::to_string(i % 12 + 1);
    if (month.size() == 1) month = "0" + month;
    out += vault_core::cat("<STMTTRN>\r\n<TRNTYPE>DEBIT\r\n<DTPOSTED>2024", month, day,
                           "120000[-5:EST]\r\n<TRNAMT>", i % 3 ? "-" : "", cents(i),
                           "\r\n<FITID>", i, "\r\n<NAME>MERCHANT ", i % 500, "\r\n<MEMO>POS ", i,
                           "\r\n</STMTTRN>\r\n");
  }
  out += "</BANKTRANLIST>\r\n<LEDGERBAL>\r\n<BALAMT>1234.56\r\n</LEDGERBAL>\r\n</STMTRS>\r\n"
         "</STMTTRNRS></BANKMSGSRSV1></OFX>\r\n";
  return out;
}

void BM_ParseCsv(benchmark::State& state) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  const std::string file = make_csv(static_cast<int>(rows));
  // One read before timing: the first read of a size pays for the process's first touch of
  // that much memory, which measures the kernel rather than the reader.
  benchmark::DoNotOptimize(vault_core::readers::csv::parse_csv(file));
  for (auto _ : state) {
    auto r = vault_core::readers::csv::parse_csv(file);
    if (!r || r->rows.size() != rows) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ParseCsv)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_ParseOfx(benchmark::State& state) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  const std::string file = make_ofx(static_cast<int>(rows));
  // One read before timing: the first read of a size pays for the process's first touch of
  // that much memory, which measures the kernel rather than the reader.
  benchmark::DoNotOptimize(vault_core::readers::ofx::parse_ofx(file));
  for (auto _ : state) {
    auto r = vault_core::readers::ofx::parse_ofx(file);
    if (!r || r->size() != 1 || r->front().rows.size() != rows)
      state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ParseOfx)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
