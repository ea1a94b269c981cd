// The household's ten years (bench/household_bench_data.h: 600 monthly CSV statements of five
// accounts, about 99,000 rows, 43,000 distinct descriptions) through one service, as the user
// meets them after unlocking. Every run measures its own unlock (lock untimed, unlock timed,
// with the real key derivation) and gives its figures beside it as ratios, so runs on a busy
// machine still compare:
//   - Unlock: the unlock alone.
//   - BudgetTabRightAfterUnlock: the Statements tab's requests, where the page opens, then the
//     Budget tab's 11, asked at once after unlocking, while the work ahead still runs; wall
//     time, and the most resident memory on the way (peak_rss_mib).
//   - BudgetTabSettled: the Budget tab once the work ahead is done (Service::settle).
//   - KeptMemory: heap in use and resident size right after unlock (from records locked with
//     the heap handed back to the system), after both tabs and the work ahead, and after lock;
//     kept_per_csv is what the unlocked records keep against the
//     rows' CSV size, rss_locked_per_unlocked the resident size after lock against its size
//     right after unlock; lock_ms is the lock itself.
//   - ExportPdfRightAfterUnlock: the PDF export asked at once after unlocking.
//   - FolderSize: the records folder on disk once the household is in place (its 600 imports,
//     accounts, 600 assignments and the plan), in KiB of file content: all of it, "objects",
//     and "set-aside" (where earlier builds kept earlier versions of saved records; none now),
//     with the file counts.
// The ratios are the counters *_per_unlock; the aims of the work ahead are the Budget tab right
// after the Statements tab at most 1 unlock, settled at most 0.1, kept memory at most 8 times the
// CSV and the resident size after lock within 20 % of the one right after unlock.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <utility>

#include "household_measures.h"

namespace {

using namespace vault_core::bench::household;
using vault_service::Json;

// Locks, untimed, then unlocks and answers how long the unlock took in ms.
double relock(benchmark::State& state, Household& h) {
  if (!h.lock()) state.SkipWithError("lock failed");
  const double start = now_ms();
  if (!h.unlock()) state.SkipWithError("unlock failed");
  return now_ms() - start;
}

// Sets the counters that average over the iterations: `name`_ms, and `name`_per_unlock.
void report(benchmark::State& state, const char* name, double total_ms, double unlock_total_ms) {
  const double n = static_cast<double>(state.iterations());
  state.counters[std::string(name) + "_ms"] = total_ms / n;
  state.counters[std::string(name) + "_per_unlock"] = total_ms / unlock_total_ms;
}

void BM_Unlock(benchmark::State& state) {
  Household& h = household();
  for (auto _ : state) state.SetIterationTime(relock(state, h) / 1e3);
}
BENCHMARK(BM_Unlock)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BudgetTabRightAfterUnlock(benchmark::State& state) {
  Household& h = household();
  const auto budget = h.budget_tab();
  double unlocks = 0, statements = 0, budgets = 0, peak = 0;
  for (auto _ : state) {
    h.service->settle();
    reset_peak_resident();
    unlocks += relock(state, h);
    const double start = now_ms();
    if (!h.run(Household::statements_tab())) state.SkipWithError("a request failed");
    const double tab_shown = now_ms();
    if (!h.run(budget)) state.SkipWithError("a request failed");
    const double end = now_ms();
    statements += tab_shown - start;
    budgets += end - tab_shown;
    peak = std::max(peak, peak_resident_bytes());
    state.SetIterationTime((end - start) / 1e3);
  }
  state.counters["unlock_ms"] = unlocks / static_cast<double>(state.iterations());
  report(state, "statements", statements, unlocks);
  report(state, "budget", budgets, unlocks);
  state.counters["peak_rss_mib"] = peak / kMiB;
}
BENCHMARK(BM_BudgetTabRightAfterUnlock)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_BudgetTabSettled(benchmark::State& state) {
  Household& h = household();
  const auto budget = h.budget_tab();
  double unlocks = 0, budgets = 0;
  for (auto _ : state) {
    unlocks += relock(state, h);
    h.service->settle();
    const double start = now_ms();
    if (!h.run(budget)) state.SkipWithError("a request failed");
    const double end = now_ms();
    budgets += end - start;
    state.SetIterationTime((end - start) / 1e3);
  }
  state.counters["unlock_ms"] = unlocks / static_cast<double>(state.iterations());
  report(state, "budget", budgets, unlocks);
}
BENCHMARK(BM_BudgetTabSettled)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_KeptMemory(benchmark::State& state) {
  Household& h = household();
  const auto budget = h.budget_tab();
  double unlocks = 0, locks = 0;
  double heap_unlocked = 0, heap_settled = 0, rss_unlocked = 0, rss_settled = 0, rss_locked = 0;
  for (auto _ : state) {
    h.service->settle();
    // Right after unlock is measured as a process that starts from locked records would find
    // it: what earlier iterations left in the heap is handed back first.
    if (!h.lock()) state.SkipWithError("lock failed");
    malloc_trim(0);
    const double unlock_start = now_ms();
    if (!h.unlock()) state.SkipWithError("unlock failed");
    unlocks += now_ms() - unlock_start;
    heap_unlocked = heap_bytes();
    rss_unlocked = resident_bytes();
    if (!h.run(Household::statements_tab()) || !h.run(budget)) state.SkipWithError("a request failed");
    h.service->settle();
    heap_settled = heap_bytes();
    rss_settled = resident_bytes();
    const double start = now_ms();
    if (!h.lock()) state.SkipWithError("lock failed");
    const double end = now_ms();
    locks += end - start;
    rss_locked = resident_bytes();
    if (!h.unlock()) state.SkipWithError("unlock failed");
    state.SetIterationTime((end - start) / 1e3);
  }
  state.counters["unlock_ms"] = unlocks / static_cast<double>(state.iterations());
  report(state, "lock", locks, unlocks);
  state.counters["csv_mib"] = h.csv / kMiB;
  state.counters["kept_mib"] = (heap_settled - heap_unlocked) / kMiB;
  state.counters["kept_per_csv"] = (heap_settled - heap_unlocked) / h.csv;
  state.counters["rss_unlocked_mib"] = rss_unlocked / kMiB;
  state.counters["rss_settled_mib"] = rss_settled / kMiB;
  state.counters["rss_locked_mib"] = rss_locked / kMiB;
  state.counters["rss_locked_per_unlocked"] = rss_locked / rss_unlocked;
}
BENCHMARK(BM_KeptMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportPdfRightAfterUnlock(benchmark::State& state) {
  Household& h = household();
  double unlocks = 0, exports = 0;
  for (auto _ : state) {
    h.service->settle();
    unlocks += relock(state, h);
    const double start = now_ms();
    auto answer = h.service->call_text("export_pdf", Json::object());
    const double end = now_ms();
    if (!answer) state.SkipWithError(answer.error().c_str());
    benchmark::DoNotOptimize(answer);
    exports += end - start;
    state.SetIterationTime((end - start) / 1e3);
  }
  state.counters["unlock_ms"] = unlocks / static_cast<double>(state.iterations());
  report(state, "export", exports, unlocks);
}
BENCHMARK(BM_ExportPdfRightAfterUnlock)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The content of the regular files under `folder`, in bytes, and how many there are.
std::pair<double, double> files_under(const std::filesystem::path& folder) {
  double bytes = 0, files = 0;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code size_ec;
    if (!it->is_regular_file(size_ec)) continue;
    bytes += static_cast<double>(it->file_size(size_ec));
    files += 1;
  }
  return {bytes, files};
}

void BM_FolderSize(benchmark::State& state) {
  Household& h = household();
  h.service->settle();
  std::pair<double, double> all, objects, aside;
  for (auto _ : state) {
    all = files_under(h.folder.path);
    objects = files_under(h.folder.path / "objects");
    aside = files_under(h.folder.path / "set-aside");
  }
  state.counters["folder_kib"] = all.first / 1024;
  state.counters["objects_kib"] = objects.first / 1024;
  state.counters["set_aside_kib"] = aside.first / 1024;
  state.counters["objects_files"] = objects.second;
  state.counters["set_aside_files"] = aside.second;
}
BENCHMARK(BM_FolderSize)->Iterations(1);

}  // namespace
