// The records folder's costs: unlocking (one scrypt derivation at the default parameters,
// measured on its own), putting and getting small and 1 MiB objects, and a run of 1,000 puts
// into a fresh folder, where rewriting the whole index on every put shows as the folder grows.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "vault/kek.h"
#include "vault/vault.h"

namespace {

using namespace vault_core;
using namespace vault_core::vault;
namespace fs = std::filesystem;

// Object benchmarks use a cheap derivation so that only the object work is timed.
constexpr KdfParams kCheap{1024, 1, 1};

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

void BM_Kek(benchmark::State& state) {
  Bytes salt(16, 7);
  for (auto _ : state) benchmark::DoNotOptimize(kek("correct horse battery", salt, kDefaultKdf));
}
BENCHMARK(BM_Kek)->Unit(benchmark::kMillisecond);

void BM_UnlockDefaultParams(benchmark::State& state) {
  Folder f;
  if (!Vault::create_with(f.path, "correct horse battery", kDefaultKdf)) state.SkipWithError("create");
  for (auto _ : state) benchmark::DoNotOptimize(Vault::unlock(f.path, "correct horse battery"));
}
BENCHMARK(BM_UnlockDefaultParams)->Unit(benchmark::kMillisecond);

void BM_Put(benchmark::State& state) {
  Folder f;
  auto v = Vault::create_with(f.path, "p", kCheap);
  Bytes data(static_cast<std::size_t>(state.range(0)), 0x5a);
  for (auto _ : state) benchmark::DoNotOptimize(v->put("statement", "s", data, nullptr));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Put)->Arg(100)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

void BM_Get(benchmark::State& state) {
  Folder f;
  auto v = Vault::create_with(f.path, "p", kCheap);
  Bytes data(static_cast<std::size_t>(state.range(0)), 0x5a);
  std::string id = v->put("statement", "s", data, nullptr).value();
  for (auto _ : state) benchmark::DoNotOptimize(v->get(id));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Get)->Arg(100)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// 1,000 puts in a row into a new folder, so later puts rewrite an index of ~1,000 entries.
void BM_ThousandPuts(benchmark::State& state) {
  Bytes data(200, 0x33);
  for (auto _ : state) {
    state.PauseTiming();
    auto f = std::make_unique<Folder>();
    auto v = Vault::create_with(f->path, "p", kCheap);
    state.ResumeTiming();
    for (int i = 0; i < 1000; ++i)
      benchmark::DoNotOptimize(v->put("statement", "statement " + std::to_string(i), data,
                                      Json{{"account", "A"}, {"period", "2024-01"}}));
    state.PauseTiming();
    f.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ThousandPuts)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
