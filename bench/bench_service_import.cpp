// Importing years of statements through the service: 600 CSV exports (five accounts over ten
// years, about 167 rows each, 100,000 rows in all), one "import_file" request per file as the
// page sends them, into records that start empty. One iteration is the whole run of 600; the
// page's reload of the Statements tab after it (statements, months) is timed with it.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/json.h"
#include "library_bench_data.h"
#include "service.h"

namespace {

using namespace vault_core;
using vault_service::Json;

constexpr int kFiles = 600;
constexpr int kRows = 100000;

// File `f`'s text: one account's month, rows spread over its days with varied merchants.
std::string csv_file(int f) {
  static const char* const kDescriptions[] = {
      "POS PURCHASE WHOLE FOODS MKT #10234 CAMBRIDGE MA", "SQ *CORNER BISTRO SOMERVILLE MA",
      "PAYROLL ACME CORP",  "NETFLIX.COM 866-579-7172 CA", "ONLINE TRANSFER TO SAVINGS",
      "AMAZON MKTPLACE PMTS", "SHELL OIL 57444", "CITY WATER DEPT", "PAYMENT THANK YOU"};
  static const char* const kAmounts[] = {"-45.60", "-12.25", "2450.00", "-15.99", "-200.00",
                                         "-33.10", "-41.07", "-60.00",  "300.00"};
  const int month = f / 5;  // five accounts a month
  const int year = 2016 + month / 12;
  const int m = month % 12 + 1;
  const int rows = kRows / kFiles + (f < kRows % kFiles ? 1 : 0);
  std::string text = "Date,Description,Amount\n";
  char line[160];
  for (int r = 0; r < rows; ++r) {
    const int k = (f * 7 + r) % 9;
    std::snprintf(line, sizeof line, "%04d-%02d-%02d,%s %d,%s\n", year, m, r % 28 + 1,
                  kDescriptions[k], f % 5, kAmounts[k]);
    text += line;
  }
  return text;
}

void BM_Import600(benchmark::State& state) {
  std::vector<Json> requests;
  for (int f = 0; f < kFiles; ++f)
    requests.push_back(Json{{"name", "account-" + std::to_string(f % 5) + "-" + std::to_string(f) +
                                         ".csv"},
                            {"data_b64", base64::encode(csv_file(f))}});
  for (auto _ : state) {
    state.PauseTiming();
    auto folder = std::make_unique<bench::BenchFolder>();
    auto service = std::make_unique<vault_service::Service>(
        vault_service::Config{folder->path, {}, std::chrono::seconds(3600)});
    service->opened(vault::Vault::create_with(folder->path, "p", bench::kCheapKdf).value());
    state.ResumeTiming();
    for (const Json& r : requests) {
      auto answer = service->call("import_file", r);
      if (!answer) state.SkipWithError(answer.error().c_str());
    }
    for (const char* reload : {"statements", "months"}) {
      auto answer = service->call(reload, Json::object());
      if (!answer) state.SkipWithError(answer.error().c_str());
      benchmark::DoNotOptimize(answer);
    }
    state.PauseTiming();
    service.reset();
    folder.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Import600)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
