// Monthly coverage and one statement's tagged rows over a records folder of 600 stored
// statements with 100,000 rows between them; every call decrypts and reads afresh, as each
// request does. Half the statements are assigned to accounts, and some rows carry tags.
#include <benchmark/benchmark.h>

#include "library/months.h"
#include "library/profiles.h"
#include "library/row_tags.h"
#include "library_bench_data.h"

namespace {

using namespace vault_core;

struct Filled {
  bench::BenchFolder folder;
  std::optional<vault::Vault> vault;
  std::vector<std::string> ids;

  Filled() {
    vault.emplace(vault::Vault::create_with(folder.path, "p", bench::kCheapKdf).value());
    ids = bench::fill_statements(*vault, 600, 100000);
    profiles::Doc doc;
    doc.profiles.push_back({"me", profiles::ProfileKind::me, "Me", {}, {}, {}, {}});
    for (int a = 0; a < 3; ++a) {
      profiles::Account acc;
      acc.id = "acc" + std::to_string(a);
      acc.name = "Account " + std::to_string(a);
      acc.profile = "me";
      doc.accounts.push_back(acc);
    }
    for (std::size_t i = 0; i < ids.size(); i += 2) doc.statement_account[ids[i]] = "acc" + std::to_string(i % 3);
    for (std::size_t i = 0; i < 166; i += 3)
      doc.overrides[ids[0] + ":" + std::to_string(i)] = {profiles::Ownership::joint, {}, "shared"};
    if (!library::save_profiles(*vault, doc)) std::abort();
  }
};

void BM_Months(benchmark::State& state) {
  Filled f;
  for (auto _ : state) {
    auto got = library::months(*f.vault);
    if (!got || got->empty()) state.SkipWithError("months");
    benchmark::DoNotOptimize(got);
  }
}
BENCHMARK(BM_Months)->Unit(benchmark::kMillisecond);

void BM_TaggedRows(benchmark::State& state) {
  Filled f;
  for (auto _ : state) {
    auto got = library::tagged_rows(*f.vault, f.ids[0]);
    if (!got || got->empty()) state.SkipWithError("tagged_rows");
    benchmark::DoNotOptimize(got);
  }
}
BENCHMARK(BM_TaggedRows)->Unit(benchmark::kMillisecond);

}  // namespace
