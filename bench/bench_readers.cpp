// Reading a year-sized export: a 10,000-row CSV file and a 10,000-transaction OFX download,
// both generated here. Each read should take milliseconds.
#include <benchmark/benchmark.h>

#include <string>

#include "base/strings.h"
#include "csvimport/parse_csv.h"
#include "ofx/parse_ofx.h"

namespace {

constexpr int kRows = 10'000;

std::string cents(int i) {
  int v = (i * 7919) % 100'000 + 1;
  std::string c = std::to_string(v % 100);
  if (c.size() == 1) c = "0" + c;
  return vault_core::cat(v / 100, ".", c);
}

std::string make_csv() {
  std::string out = "Date,Description,Amount,Category,Status\r\n";
  for (int i = 0; i < kRows; ++i) {
    out += vault_core::cat(i % 12 + 1, "/", i % 28 + 1, "/2024,\"MERCHANT ", i % 500,
                           ", STORE #", i, "\",", i % 3 ? "-" : "", cents(i), ",Groceries,Posted\r\n");
  }
  return out;
}

std::string make_ofx() {
  std::string out =
      "OFXHEADER:100\r\nDATA:OFXSGML\r\n\r\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS>\r\n"
      "<BANKTRANLIST>\r\n<DTSTART>20240101\r\n<DTEND>20241231\r\n";
  for (int i = 0; i < kRows; ++i) {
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

void BM_ParseCsv10k(benchmark::State& state) {
  const std::string file = make_csv();
  for (auto _ : state) {
    auto r = vault_core::csvimport::parse_csv(file);
    if (!r || r->rows.size() != kRows) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ParseCsv10k)->Unit(benchmark::kMillisecond);

void BM_ParseOfx10k(benchmark::State& state) {
  const std::string file = make_ofx();
  for (auto _ : state) {
    auto r = vault_core::ofx::parse_ofx(file);
    if (!r || r->size() != 1 || r->front().rows.size() != kRows) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ParseOfx10k)->Unit(benchmark::kMillisecond);

}  // namespace
