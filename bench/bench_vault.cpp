// The records folder's costs: unlocking (one scrypt derivation at the default parameters,
// measured on its own), putting and getting small and 1 MiB objects, and a run of 1,000 puts
// into a fresh folder, where rewriting the whole index on every put shows as the folder grows;
// and unlocking a folder where others put a 3 GB file (in place of the index, or named by a
// planted journal with its true length), which costs what an ordinary unlock costs, a journal
// that names one 256 MiB file many times, which costs one reading of it at most, or a journal
// that names many different files, sparse or holding their bytes, beside an ordinary unlock,
// or a journal whose new index is a copy of the index in place, which reads none of its files,
// or a journal written without the key over an index in place altered to differ from its copy;
// and unlocking after a real change was cut short, which finishes it reading each file once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "vault/files.h"
#include "vault/journal.h"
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

void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A records folder holding one record, with the index's name and its sealed bytes as they lie
// on the disk (a planted journal's start names them).
struct OneRecord {
  Folder folder;
  std::string id, index_name, index;
  OneRecord() {
    {
      auto created = Vault::create_with(folder.path, "p", kCheap);
      if (!created) return;
      id = created->put("statement", "s", as_bytes("rows"), nullptr).value();
      index_name = created->index_id() + ".enc";
    }
    std::ifstream in(folder.path / "objects" / index_name, std::ios::binary);
    index.assign(std::istreambuf_iterator<char>(in), {});
  }
  bool made() const { return !index.empty(); }
};

// Argument 0: a sparse 3 GB file in place of the index (the unlock answers that the index is
// damaged). Argument 1: a journal of today's form, its start the index in place, naming a
// sparse 3 GB file at a record's temporary name with that length (the unlock opens the
// records and removes the journal and the file, which are put back before the next one).
void BM_UnlockWithAPlanted3GBFile(benchmark::State& state) {
  constexpr std::uintmax_t kHuge = std::uintmax_t{3} << 30;
  OneRecord r;
  if (!r.made()) return state.SkipWithError("create");
  const Folder& f = r.folder;
  const std::string &id = r.id, &index_name = r.index_name, &index = r.index;
  const fs::path objects = f.path / "objects";
  const fs::path index_file = objects / index_name;
  const fs::path huge = state.range(0) == 0 ? index_file : objects / (id + ".enc.tmp");
  const std::string body = "corvelle journal 2\nstart " + digest_of(as_bytes(index)) + " " +
                           std::to_string(index.size()) + "\n" + id + ".enc.tmp " + id + ".enc " +
                           digest_of(as_bytes("a record")) + " " + std::to_string(kHuge) + "\n" + index_name +
                           ".tmp " + index_name + " " + digest_of(as_bytes("an index")) + " 8\n";
  const auto plant = [&] {
    if (state.range(0) == 1) write_file(f.path / "VAULT.journal", body + "end " + digest_of(as_bytes(body)) + "\n");
    write_file(huge, "");
    fs::resize_file(huge, kHuge);
  };
  plant();
  for (auto _ : state) {
    auto v = Vault::unlock(f.path, "p");
    benchmark::DoNotOptimize(v);
    if (state.range(0) == 1) {
      state.PauseTiming();
      if (!v) state.SkipWithError("unlock");
      v = std::unexpected(VaultError::no_records());  // closes the records before they are planted again
      plant();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_UnlockWithAPlanted3GBFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The bytes this process has read so far, as the kernel counts them.
std::uint64_t bytes_read_so_far() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

// Unlocks the records at `folder` once an iteration, each time after plant() (not timed):
// "read_MiB" is what each unlock read, as the kernel counts it, and "opened" the share of them
// that opened the records. `after`, when given, runs (not timed) once each unlock's records are
// closed, to look at what the unlock left.
void unlock_after_planting(benchmark::State& state, const fs::path& folder, const std::function<void()>& plant,
                           const std::function<void()>& after = {}) {
  std::uint64_t read = 0, opened = 0;
  for (auto _ : state) {
    state.PauseTiming();
    plant();
    const std::uint64_t before = bytes_read_so_far();
    state.ResumeTiming();
    auto v = Vault::unlock(folder, "p");
    benchmark::DoNotOptimize(v);
    state.PauseTiming();
    read += bytes_read_so_far() - before;
    opened += v.has_value();
    v = std::unexpected(VaultError::no_records());  // closes the records before they are planted again
    if (after) after();
    state.ResumeTiming();
  }
  state.counters["read_MiB"] =
      benchmark::Counter(static_cast<double>(read) / (1 << 20), benchmark::Counter::kAvgIterations);
  state.counters["opened"] = benchmark::Counter(static_cast<double>(opened), benchmark::Counter::kAvgIterations);
}

// A planted journal of today's form, its start the index in place, that names one sparse
// 256 MiB file with its true digest and length range(0) times: as the source of every rename
// (range(1) 0) or as their target (range(1) 1), then a rename that cannot be made and the
// index's own. The unlock moves nothing.
void BM_UnlockWithAJournalNamingOneFileTimesOver(benchmark::State& state) {
  constexpr std::uintmax_t kLength = std::uintmax_t{256} << 20;
  const auto times = state.range(0);
  const bool as_target = state.range(1) == 1;
  OneRecord r;
  if (!r.made()) return state.SkipWithError("create");
  const Folder& f = r.folder;
  const std::string &id = r.id, &index_name = r.index_name, &index = r.index;
  const fs::path objects = f.path / "objects";
  const std::string file = std::string(32, 'e') + (as_target ? ".enc" : ".enc.tmp");
  write_file(objects / file, "");
  fs::resize_file(objects / file, kLength);
  const std::string digest = digest_of_file(objects / file).value_or("");
  std::string body = "corvelle journal 2\nstart " + digest_of(as_bytes(index)) + " " + std::to_string(index.size()) + "\n";
  for (std::int64_t i = 0; i < times; ++i) {
    char name[33];
    std::snprintf(name, sizeof name, "%032llx", static_cast<unsigned long long>(i + 1));
    body += (as_target ? std::string(name) + ".enc.tmp " + file : file + " " + name + ".enc") + " " + digest + " " +
            std::to_string(kLength) + "\n";
  }
  body += id + ".enc.tmp " + id + ".enc " + digest_of(as_bytes("another")) + " 7\n" + index_name + ".tmp " +
          index_name + " " + digest_of(as_bytes("an index")) + " 8\n";
  const auto plant = [&] {
    write_file(f.path / "VAULT.journal", body + "end " + digest_of(as_bytes(body)) + "\n");
    write_file(objects / (index_name + ".tmp"), "an index");
    if (!as_target) {
      write_file(objects / file, "");
      fs::resize_file(objects / file, kLength);
    }
  };
  unlock_after_planting(state, f.path, plant);
}
BENCHMARK(BM_UnlockWithAJournalNamingOneFileTimesOver)
    ->ArgsProduct({{1, 64}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// A planted journal of today's form, its start the index in place, naming range(0) different
// temporary files of range(1) MiB each, every one with its true digest and length, as the
// sources of renames to new records' names, then the index's own rename: sparse files (range(2)
// 0: they hold no byte on the disk and cost nothing to plant) or files that hold their bytes
// (range(2) 1). The index's temporary file is there with the journal's length; with range(3) 1
// it also holds the bytes the journal's digest names ("right"), with 0 other bytes ("wrong").
// No file of it is one this program wrote, so the unlock should open the records with nothing
// moved. range(0) 0 is an ordinary unlock of the same folder, no journal planted. Counters:
// "read_MiB", what each unlock read; "opened", whether it opened the records.
void BM_UnlockWithAJournalNamingManyFiles(benchmark::State& state) {
  const auto files = static_cast<std::size_t>(state.range(0));
  const std::uintmax_t length = static_cast<std::uintmax_t>(state.range(1)) << 20;
  const bool holds_bytes = state.range(2) == 1;
  const bool index_right = state.range(3) == 1;
  OneRecord r;
  if (!r.made()) return state.SkipWithError("create");
  const Folder& f = r.folder;
  const fs::path objects = f.path / "objects";
  const auto name_of = [](std::size_t i) {
    char name[33];
    std::snprintf(name, sizeof name, "%032llx", static_cast<unsigned long long>(i + 1));
    return std::string(name);
  };
  // Files holding their bytes differ from each other in their first eight.
  std::string content;
  const auto content_of = [&](std::size_t i) -> const std::string& {
    for (int k = 0; k < 8; ++k) content[static_cast<std::size_t>(k)] = static_cast<char>(i >> (8 * k));
    return content;
  };
  const auto make_source = [&](std::size_t i) {
    const fs::path source = objects / (name_of(i) + ".enc.tmp");
    if (holds_bytes) {
      write_file(source, content_of(i));
    } else {
      write_file(source, "");
      fs::resize_file(source, length);
    }
  };
  std::vector<std::string> digests;
  if (files > 0) {
    if (holds_bytes) {
      std::mt19937_64 random(7);
      content.resize(static_cast<std::size_t>(length));
      for (char& c : content) c = static_cast<char>(random());
      for (std::size_t i = 0; i < files; ++i) digests.push_back(digest_of(as_bytes(content_of(i))));
    } else {
      // Every sparse file of one length holds the same bytes.
      make_source(0);
      digests.assign(files, digest_of_file(objects / (name_of(0) + ".enc.tmp")).value_or(""));
    }
  }
  std::string body = "corvelle journal 2\nstart " + digest_of(as_bytes(r.index)) + " " +
                     std::to_string(r.index.size()) + "\n";
  for (std::size_t i = 0; i < files; ++i)
    body += name_of(i) + ".enc.tmp " + name_of(i) + ".enc " + digests[i] + " " + std::to_string(length) + "\n";
  body += r.index_name + ".tmp " + r.index_name + " " + digest_of(as_bytes("an index")) + " 8\n";
  const auto plant = [&] {
    if (files == 0) return;
    // A build that obeys such a journal moves its files over the index and the new names.
    write_file(objects / r.index_name, r.index);
    for (std::size_t i = 0; i < files; ++i) {
      fs::remove(objects / (name_of(i) + ".enc"));
      make_source(i);
    }
    write_file(objects / (r.index_name + ".tmp"), index_right ? "an index" : "an indey");
    write_file(f.path / "VAULT.journal", body + "end " + digest_of(as_bytes(body)) + "\n");
  };
  // What stays of the files (a build that obeyed the journal moved them) goes with the folder.
  unlock_after_planting(state, f.path, plant);
}
BENCHMARK(BM_UnlockWithAJournalNamingManyFiles)
    ->Args({0, 0, 0, 0})
    ->Args({64, 200, 0, 0})
    ->Args({64, 200, 0, 1})
    ->Args({1000, 2048, 0, 0})
    ->Args({1000, 2048, 0, 1})
    ->Args({16, 64, 1, 0})
    ->Args({16, 64, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);


// A planted journal whose new index is a copy of the index in place (which opens under the
// folder's key), naming range(0) files of range(1) MiB each that hold their bytes, every one
// with its true digest and length, as the sources of renames to new records' names; the journal
// in today's form (range(2) 0) or the earlier one (1). No change of this program's writes such
// a journal, so the unlock should open the records with nothing moved and none of the files
// read. range(0) 0 is an ordinary unlock of the same folder, no journal planted. With range(3)
// 1 the new index is instead an older index of the folder, from before its last save: it opens
// under the key and differs from the index in place, as a real change's does; the journal,
// written without the key, is still none of this program's. The files are written once and
// kept under other names (hard links), put back before each unlock with the index in place.
// Counters as above.
void BM_UnlockWithAJournalWhoseNewIndexIsTheIndexInPlace(benchmark::State& state) {
  const auto files = static_cast<std::size_t>(state.range(0));
  const auto length = static_cast<std::size_t>(state.range(1)) << 20;
  const bool earlier_form = state.range(2) == 1;
  const bool older_index = state.range(3) == 1;
  OneRecord r;
  if (!r.made()) return state.SkipWithError("create");
  const Folder& f = r.folder;
  const fs::path objects = f.path / "objects", kept = f.path / "kept";
  // The index in place, and the journal's new index: a copy of it, or the one from before the
  // last save.
  std::string in_place = r.index;
  const std::string new_index = r.index;
  if (older_index) {
    {
      auto v = Vault::unlock(f.path, "p");
      if (!v || !v->put("statement", "t", as_bytes("more rows"), nullptr)) return state.SkipWithError("save");
    }
    std::ifstream in(objects / r.index_name, std::ios::binary);
    in_place.assign(std::istreambuf_iterator<char>(in), {});
  }
  fs::create_directory(kept);
  const auto name_of = [](std::size_t i) {
    char name[33];
    std::snprintf(name, sizeof name, "%032llx", static_cast<unsigned long long>(i + 1));
    return std::string(name);
  };
  std::string content(length, '\0');
  std::mt19937_64 random(7);
  for (char& c : content) c = static_cast<char>(random());
  const auto length_field = [&](std::size_t bytes) { return earlier_form ? std::string() : " " + std::to_string(bytes); };
  std::string body = earlier_form ? "corvelle journal 1\n"
                                  : "corvelle journal 2\nstart " + digest_of(as_bytes(in_place)) + " " +
                                        std::to_string(in_place.size()) + "\n";
  for (std::size_t i = 0; i < files; ++i) {
    // Files differ from each other in their first eight bytes.
    for (int k = 0; k < 8; ++k) content[static_cast<std::size_t>(k)] = static_cast<char>(i >> (8 * k));
    write_file(kept / name_of(i), content);
    body += name_of(i) + ".enc.tmp " + name_of(i) + ".enc " + digest_of(as_bytes(content)) + length_field(length) + "\n";
  }
  content = {};
  body += r.index_name + ".tmp " + r.index_name + " " + digest_of(as_bytes(new_index)) +
          length_field(new_index.size()) + "\n";
  const auto plant = [&] {
    if (files == 0) return;
    // A build that obeys such a journal moves its files over the new names, and the copy over
    // the index.
    for (std::size_t i = 0; i < files; ++i) {
      fs::remove(objects / (name_of(i) + ".enc"));
      fs::remove(objects / (name_of(i) + ".enc.tmp"));
      fs::create_hard_link(kept / name_of(i), objects / (name_of(i) + ".enc.tmp"));
    }
    write_file(objects / r.index_name, in_place);
    write_file(objects / (r.index_name + ".tmp"), new_index);
    write_file(f.path / "VAULT.journal", body + "end " + digest_of(as_bytes(body)) + "\n");
  };
  unlock_after_planting(state, f.path, plant);
}
BENCHMARK(BM_UnlockWithAJournalWhoseNewIndexIsTheIndexInPlace)
    ->Args({0, 0, 0, 0})
    ->Args({16, 64, 0, 0})
    ->Args({16, 64, 1, 0})
    ->Args({16, 64, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);


// A journal written by someone who can write in the records folder but has no key. The index
// file needs no key to be found (it is the object file written last); its bytes are copied to
// its temporary name (range(0) 1), or an index from ten saves ago is put there instead (2). The
// index in place is then made to differ from what its temporary name holds: one byte appended
// (range(1) 0), renamed away (1) or deleted (2). The journal, of today's form (range(2) 0: its
// start the altered index, or "none" when it is gone) or the earlier one (1), moves range(3)
// files of range(4) MiB, written whole and named with their true digests and lengths, to new
// records' names, then a junk file of the plan record's length over the plan record, then the
// temporary index over the index. A journal its writer could not seal under the key is none of
// this program's, so the unlock should move nothing and read none of the files it names.
// range(0) 0 is an ordinary unlock of the same folder, nothing planted. The files are written
// once and kept under other names (hard links), put back before each unlock. Counters:
// "read_MiB" and "opened" as above, and "obeyed", the share of unlocks after which the plan
// record no longer opens (asked of the records once the journal is gone and the index in place
// put back, after the unlock measured).
void BM_UnlockWithAJournalWrittenWithoutTheKey(benchmark::State& state) {
  const int new_index_kind = static_cast<int>(state.range(0));
  const int alteration = static_cast<int>(state.range(1));
  const bool earlier_form = state.range(2) == 1;
  const auto files = static_cast<std::size_t>(state.range(3));
  const auto length = static_cast<std::size_t>(state.range(4)) << 20;
  constexpr int kSavesAgo = 10;
  const std::string plan_rows = "the plan, as saved";
  Folder f;
  const fs::path objects = f.path / "objects", kept = f.path / "kept", away = f.path / "index moved away";
  std::string plan, index_name, older, in_place;
  {
    auto v = Vault::create_with(f.path, "p", kCheap);
    if (!v) return state.SkipWithError("create");
    auto made = v->put("budget", "budget", as_bytes(plan_rows), nullptr);
    auto other = v->put("merchant_rules", "rules", as_bytes("rules 0"), nullptr);
    if (!made || !other) return state.SkipWithError("put");
    plan = *made;
    index_name = v->index_id() + ".enc";
    std::ifstream in(objects / index_name, std::ios::binary);
    older.assign(std::istreambuf_iterator<char>(in), {});
    for (int i = 1; i <= kSavesAgo; ++i)
      if (!v->replace(*other, as_bytes("rules " + std::to_string(i)), nullptr)) return state.SkipWithError("save");
  }
  {
    std::ifstream in(objects / index_name, std::ios::binary);
    in_place.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string plan_file;
  {
    std::ifstream in(objects / (plan + ".enc"), std::ios::binary);
    plan_file.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string junk(plan_file.size(), 'j');
  const std::string& new_index = new_index_kind == 2 ? older : in_place;
  const std::string appended = in_place + "x";
  fs::create_directory(kept);
  const auto name_of = [](std::size_t i) {
    char name[33];
    std::snprintf(name, sizeof name, "%032llx", static_cast<unsigned long long>(i + 1));
    return std::string(name);
  };
  const auto length_field = [&](std::size_t bytes) { return earlier_form ? std::string() : " " + std::to_string(bytes); };
  std::string body = "corvelle journal 1\n";
  if (!earlier_form)
    body = "corvelle journal 2\nstart " +
           (alteration == 0 ? digest_of(as_bytes(appended)) + " " + std::to_string(appended.size()) : "none") + "\n";
  if (new_index_kind != 0) {
    std::string content(length, '\0');
    std::mt19937_64 random(7);
    for (char& c : content) c = static_cast<char>(random());
    for (std::size_t i = 0; i < files; ++i) {
      // Files differ from each other in their first eight bytes.
      for (int k = 0; k < 8; ++k) content[static_cast<std::size_t>(k)] = static_cast<char>(i >> (8 * k));
      write_file(kept / name_of(i), content);
      body += name_of(i) + ".enc.tmp " + name_of(i) + ".enc " + digest_of(as_bytes(content)) + length_field(length) + "\n";
    }
  }
  body += plan + ".enc.tmp " + plan + ".enc " + digest_of(as_bytes(junk)) + length_field(junk.size()) + "\n";
  body += index_name + ".tmp " + index_name + " " + digest_of(as_bytes(new_index)) + length_field(new_index.size()) + "\n";
  const auto plant = [&] {
    if (new_index_kind == 0) return;
    // A build that obeys such a journal moves its files over the new names, the junk over the
    // plan record and the temporary index over the index.
    for (std::size_t i = 0; i < files; ++i) {
      fs::remove(objects / (name_of(i) + ".enc"));
      fs::remove(objects / (name_of(i) + ".enc.tmp"));
      fs::create_hard_link(kept / name_of(i), objects / (name_of(i) + ".enc.tmp"));
    }
    write_file(objects / (plan + ".enc"), plan_file);
    write_file(objects / (plan + ".enc.tmp"), junk);
    write_file(objects / (index_name + ".tmp"), new_index);
    fs::remove(away);
    if (alteration == 0) write_file(objects / index_name, appended);
    if (alteration == 1) {
      write_file(objects / index_name, in_place);
      fs::rename(objects / index_name, away);
    }
    if (alteration == 2) fs::remove(objects / index_name);
    write_file(f.path / "VAULT.journal", body + "end " + digest_of(as_bytes(body)) + "\n");
  };
  std::uint64_t obeyed = 0;
  const auto look = [&] {
    // Whatever the unlock left of the journal and the index, the plan record is asked of the
    // records as they were saved.
    fs::remove(f.path / "VAULT.journal");
    write_file(objects / index_name, in_place);
    auto v = Vault::unlock(f.path, "p");
    if (!v) return state.SkipWithError("unlock with the index put back");
    auto rows = v->get(plan);
    obeyed += !rows || as_text(*rows) != plan_rows;
  };
  unlock_after_planting(state, f.path, plant, look);
  state.counters["obeyed"] = benchmark::Counter(static_cast<double>(obeyed), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_UnlockWithAJournalWrittenWithoutTheKey)
    ->Args({0, 0, 0, 16, 64})
    ->ArgsProduct({{1, 2}, {0, 1, 2}, {0, 1}, {16}, {64}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Every rename but the journal's own fails: a change stops right after its commit point.
std::error_code refuse_renames(WriteStep step, const fs::path& to) {
  return step == WriteStep::rename && to.filename() != "VAULT.journal" ? std::make_error_code(std::errc::io_error)
                                                                         : std::error_code();
}

// A real change, range(0) new records of range(1) MiB each, cut short once its journal is in
// place (its renames failed): the unlock finishes it, reading each of its files once, and opens
// the records with the change made. The change's files are kept under other names (hard links)
// and put back, with the index it started from, before each unlock.
void BM_UnlockFinishingAChangeCutShort(benchmark::State& state) {
  const auto records = static_cast<std::size_t>(state.range(0));
  const auto length = static_cast<std::size_t>(state.range(1)) << 20;
  Folder f;
  const fs::path objects = f.path / "objects", kept = f.path / "kept";
  std::string index_name, index_before;
  {
    auto v = Vault::create_with(f.path, "p", kCheap);
    if (!v) return state.SkipWithError("create");
    index_name = v->index_id() + ".enc";
    std::ifstream in(objects / index_name, std::ios::binary);
    index_before.assign(std::istreambuf_iterator<char>(in), {});
    Bytes content(length);
    std::mt19937_64 random(7);
    for (auto& b : content) b = static_cast<std::uint8_t>(random());
    Vault::Batch batch(*v);
    for (std::size_t i = 0; i < records; ++i) {
      for (int k = 0; k < 8; ++k) content[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(i >> (8 * k));
      if (!batch.put("statement-file", "file " + std::to_string(i), content, nullptr))
        return state.SkipWithError("put");
    }
    set_write_hook(&refuse_renames);
    const bool cut_short = !batch.commit();
    set_write_hook(nullptr);
    if (!cut_short || !fs::exists(f.path / "VAULT.journal")) return state.SkipWithError("cut short");
  }
  fs::create_directory(kept);
  for (const auto& e : fs::directory_iterator(objects))
    if (e.path().extension() == ".tmp") fs::create_hard_link(e.path(), kept / e.path().filename());
  fs::copy_file(f.path / "VAULT.journal", kept / "VAULT.journal");
  const auto plant = [&] {
    for (const auto& e : fs::directory_iterator(kept)) {
      const fs::path name = e.path().filename();
      if (name == "VAULT.journal") {
        fs::copy_file(e.path(), f.path / name, fs::copy_options::overwrite_existing);
        continue;
      }
      fs::remove(objects / name.stem());  // the file the last unlock moved there
      fs::remove(objects / name);
      fs::create_hard_link(e.path(), objects / name);
    }
    write_file(objects / index_name, index_before);
  };
  unlock_after_planting(state, f.path, plant);
}
BENCHMARK(BM_UnlockFinishingAChangeCutShort)->Args({16, 64})->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
