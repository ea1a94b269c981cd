// The household's writes in a batch, through the service (bench/household_bench_data.h says
// what the records are): its 600 CSV statements imported one "import_file" request after
// another into records that start empty, and its 600 statements assigned to their accounts, one
// "assign_statement" each, as a user assigns a batch; and the budget plan saved 200 times over
// those records, one "save_budget_plan" each, a monthly limit changed every time. Each is timed until the service has
// settled after the last write; cpu_s is the processor time of the whole process over that
// time (the requests and the work ahead they start), the figure the aims speak of. One
// iteration is the whole batch.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "base/base64.h"
#include "household_measures.h"

namespace {

using namespace vault_core;
using namespace vault_core::bench::household;
using vault_service::Json;

void BM_Import600(benchmark::State& state) {
  const std::vector<File> files = statements();
  std::vector<Json> requests;
  for (const File& f : files)
    requests.push_back(Json{{"name", f.name}, {"data_b64", base64::encode(f.text)}});
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto folder = std::make_unique<bench::BenchFolder>();
    auto service = bench::service_over(
        folder->path, vault::Vault::create_with(folder->path, "p", bench::kCheapKdf).value());
    state.ResumeTiming();
    const double start = process_cpu_ms();
    for (const Json& r : requests)
      if (!service->call("import_file", r)) state.SkipWithError("an import failed");
    service->settle();
    cpu += process_cpu_ms() - start;
    state.PauseTiming();
    service.reset();
    folder.reset();
    state.ResumeTiming();
  }
  state.counters["cpu_s"] = cpu / 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Import600)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Assign600(benchmark::State& state) {
  const std::vector<File> files = statements();
  bench::BenchFolder folder;
  auto vault = vault::Vault::create_with(folder.path, "p", bench::kCheapKdf).value();
  const std::vector<std::string> ids = fill(vault, files, false);
  auto service = bench::service_over(folder.path, std::move(vault));
  service->settle();
  double cpu = 0;
  for (auto _ : state) {
    const double start = process_cpu_ms();
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (!service->call("assign_statement",
                         Json{{"id", ids[i]}, {"account", kAccounts[files[i].account].id}}))
        state.SkipWithError("an assignment failed");
    }
    service->settle();
    cpu += process_cpu_ms() - start;
  }
  state.counters["cpu_s"] = cpu / 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Assign600)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PlanSave200(benchmark::State& state) {
  const std::vector<File> files = statements();
  bench::BenchFolder folder;
  auto vault = vault::Vault::create_with(folder.path, "p", bench::kCheapKdf).value();
  (void)fill(vault, files, false);
  auto service = bench::service_over(folder.path, std::move(vault));
  service->settle();
  Json args = json::parse(kPlanArgs).value();
  double cpu = 0;
  for (auto _ : state) {
    const double start = process_cpu_ms();
    for (int i = 0; i < 200; ++i) {
      args["plan"]["limits"][0]["monthly"] = std::to_string(1000 + i);
      if (!service->call("save_budget_plan", args)) state.SkipWithError("a plan save failed");
    }
    service->settle();
    cpu += process_cpu_ms() - start;
  }
  state.counters["cpu_s"] = cpu / 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PlanSave200)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
