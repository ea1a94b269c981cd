// Making and restoring a backup as the folder grows (500 to 2,000 objects): both should grow
// linearly with the number of objects. The folders use cheap key derivation so only the
// object work is timed.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "backup/backup.h"

namespace {

using namespace vault_core;
namespace fs = std::filesystem;

constexpr vault::KdfParams kCheap{1024, 1, 1};

struct Folder {
  fs::path path;
  Folder() {
    std::random_device rd;
    path = fs::temp_directory_path() / ("corvelle-bench-" + std::to_string(rd()) + std::to_string(rd()));
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// A folder of n statement-sized objects, set up for backups.
struct Filled {
  Folder folder;
  vault::Vault vault = vault::Vault::create_with(folder.path, "p", kCheap).value();
  std::string code;
  explicit Filled(int n) {
    Bytes data(2000, 0x41);
    for (int i = 0; i < n; ++i)
      (void)vault.put("statement", "statement " + std::to_string(i), data, vault::Json{{"account", "A"}});
    code = backup::set_up_with(vault, kCheap).value();
  }
};

void BM_MakeBackup(benchmark::State& state) {
  Filled f(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(backup::make_backup(f.vault));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MakeBackup)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_RestoreBackup(benchmark::State& state) {
  Filled f(static_cast<int>(state.range(0)));
  Bytes file = backup::make_backup(f.vault).value();
  for (auto _ : state) {
    state.PauseTiming();
    auto target = std::make_unique<Folder>();
    state.ResumeTiming();
    benchmark::DoNotOptimize(backup::restore_with(file, f.code, target->path, "new", kCheap));
    state.PauseTiming();
    target.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RestoreBackup)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
