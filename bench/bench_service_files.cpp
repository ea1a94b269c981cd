// The file requests of the command service: "make_backup" over records of n statement-sized
// objects, and every file-making request (backup, the plain exports, the report's PDF and CSV
// files) over 600 stored statements with 100,000 rows, from the request to the answer's text as
// the callers send it on. Besides the time, each run reports the largest amount of heap memory
// live at once during the request (peak_bytes) and the file's size (file_bytes): the answer
// should hold no more than about three copies of the file (its bytes, the answer's text).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <expected>
#include <memory>
#include <new>
#include <string>

#include "backup/backup.h"
#include "base/json.h"
#include "service_bench_data.h"

namespace {

std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void note_alloc(void* p) {
  if (p == nullptr) return;
  const std::size_t now = g_live.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  std::size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace

void* operator new(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  note_alloc(p);
  return p;
}
// Kept out of line, so the compiler does not pair it with a call site's allocation.
__attribute__((noinline)) void operator delete(void* p) noexcept {
  if (p != nullptr) g_live.fetch_sub(malloc_usable_size(p));
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using namespace vault_core;

// Times `request` and reports, besides the time, the file's size and the most heap memory live
// at once during one request. `request` answers the length of the file's Base64 text (nearly
// all of an answer), or the error. `prepare` runs before each request, untimed and unmeasured.
template <class Request, class Prepare = void (*)()>
void measure(benchmark::State& state, Request request, Prepare prepare = [] {}) {
  std::size_t b64_bytes = 0;
  std::size_t peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    prepare();
    state.ResumeTiming();
    const std::size_t before = g_live.load();
    g_peak.store(before);
    std::expected<std::size_t, std::string> answered = request();
    peak = g_peak.load() - before;
    if (!answered) {
      state.SkipWithError(answered.error().c_str());
      return;
    }
    b64_bytes = *answered;
  }
  const std::size_t file_bytes = b64_bytes / 4 * 3;
  state.counters["file_bytes"] = static_cast<double>(file_bytes);
  state.counters["peak_bytes"] = static_cast<double>(peak);
  state.counters["peak_per_file"] = file_bytes ? static_cast<double>(peak) / file_bytes : 0;
}

// A service holding open records of n statement-sized objects, set up for backups.
struct OpenRecords {
  bench::BenchFolder folder;
  vault_service::Service service{vault_service::Config{folder.path / "Corvelle", {}, std::chrono::hours(1)}};
  explicit OpenRecords(int n) {
    auto vault = vault::Vault::create_with(folder.path / "Corvelle", "p", bench::kCheapKdf).value();
    Bytes data(6000, 0x41);
    for (int i = 0; i < n; ++i)
      (void)vault.put("statement", "statement " + std::to_string(i), data,
                      vault::Json{{"account", "A"}});
    (void)vault.save_index();
    (void)backup::set_up_with(vault, bench::kCheapKdf).value();
    service.opened(std::move(vault));
  }
};

void BM_MakeBackupRequest(benchmark::State& state) {
  OpenRecords records(static_cast<int>(state.range(0)));
  const vault_service::Json none = vault_service::Json::object();
  measure(state, [&]() -> std::expected<std::size_t, std::string> {
    auto answer = records.service.call("make_backup", none);
    if (!answer) return std::unexpected(std::move(answer.error()));
    benchmark::DoNotOptimize(answer);
    return (*answer)["b64"].get_ref<const std::string&>().size();
  });
}
BENCHMARK(BM_MakeBackupRequest)->Arg(600)->Arg(2000)->Unit(benchmark::kMillisecond);

// One service over 600 stored statements with 100,000 rows, set up for backups, shared by the
// benchmarks below.
struct Filled {
  bench::BenchFolder folder;
  std::unique_ptr<vault_service::Service> service;
  Filled() {
    auto vault = vault::Vault::create_with(folder.path, "p", bench::kCheapKdf).value();
    bench::fill_statements(vault, 600, 100000);
    (void)backup::set_up_with(vault, bench::kCheapKdf).value();
    service = bench::service_over(folder.path, std::move(vault));
  }
};

Filled& filled() {
  static Filled f;
  return f;
}

struct FileRequest {
  const char* name;
  const char* args;
};

constexpr const char* kReport = R"({"options":{"preparer":"Sam","generated":"","app_version":""}})";

enum class Start { warm, cold, settled };

// The request's answer as the text the shell and the probe send on: asked again and again of
// records that do not change ("warm"); "cold", at once after unlocking, before the service's
// work ahead has made anything; "settled", after unlocking and the work ahead, as a click comes
// a moment after the records open.
void BM_FileAnswer(benchmark::State& state, FileRequest request, Start start) {
  auto& f = filled();
  const vault_service::Json args = json::parse(request.args).value();
  const auto relock = [&] {
    if (start == Start::warm) return;
    f.service->call("lock", vault_service::Json::object());
    if (!f.service->call("unlock", vault_service::Json{{"passphrase", "p"}})) std::abort();
    if (start == Start::settled) f.service->settle();
  };
  measure(
      state,
      [&]() -> std::expected<std::size_t, std::string> {
        auto answer = f.service->call_text(request.name, args);
        if (!answer) return std::unexpected(std::move(answer.error()));
        benchmark::DoNotOptimize(answer);
        return answer->size();
      },
      relock);
}

[[maybe_unused]] const int registered = [] {
  for (const FileRequest& r : {FileRequest{"make_backup", "{}"}, FileRequest{"export_csv", "{}"},
                               FileRequest{"export_pdf", "{}"}, FileRequest{"report_pdf", kReport},
                               FileRequest{"report_csvs", kReport}}) {
    benchmark::RegisterBenchmark((std::string("BM_FileAnswer/") + r.name).c_str(), BM_FileAnswer,
                                 r, Start::warm)
        ->Unit(benchmark::kMillisecond);
    for (auto [label, start] : {std::pair{"BM_FileAnswerCold/", Start::cold},
                                std::pair{"BM_FileAnswerSettled/", Start::settled}})
      benchmark::RegisterBenchmark((label + std::string(r.name)).c_str(), BM_FileAnswer, r, start)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(3);
  }
  return 0;
}();

}  // namespace
