// Shared by the PDF reader benchmarks: reading a fixture, timing a yardstick tool as a whole
// process, and the files of HTML-to-PDF pages that bench/make-heavy-pdf and bench/make-html-pdf
// write.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/bytes.h"

extern char** environ;

namespace vault_core::bench {

inline Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Runs a command with its output streams on /dev/null; true when it ran and exited with 0.
inline bool run_quietly(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The processor time that finished child processes have used, user and system, in ms.
inline double children_cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Times the command run as a whole process, once per iteration, with run_quietly; its own
// processor time per run is the counter cpu_ms, to set beside the CPU column of a benchmark
// that runs in this process.
inline void run_tool(benchmark::State& state, const std::vector<std::string>& args) {
  const double before = children_cpu_ms();
  for (auto _ : state) {
    if (!run_quietly(args)) {
      state.SkipWithError((args.front() + " is not installed or failed").c_str());
      return;
    }
  }
  state.counters["cpu_ms"] =
      (children_cpu_ms() - before) / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
}

// The folder where the files below are made: the one CORVELLE_BENCH_PDF_DIR names, kept so
// that later runs (and builds of other versions) read the very same files; otherwise one of this
// run's own, removed at exit.
inline const std::filesystem::path& made_folder() {
  // Never destroyed: a static path would be destroyed before the exit handler that reads it
  // (it is registered after the handler), and the folder would stay behind.
  static const std::filesystem::path* const folder = [] {
    if (const char* kept = std::getenv("CORVELLE_BENCH_PDF_DIR"); kept && *kept) {
      auto* given = new std::filesystem::path(kept);
      std::filesystem::create_directories(*given);
      return static_cast<const std::filesystem::path*>(given);
    }
    auto* made = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                           ("corvelle-bench-pdf-" + std::to_string(getpid())));
    std::filesystem::create_directories(*made);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(made_folder(), ec);
    });
    return static_cast<const std::filesystem::path*>(made);
  }();
  return *folder;
}

// The file `name` in made_folder(), made by `command` (which writes it to the path it is
// given last) on first use; empty when the command failed (its tool is not installed).
inline std::string made_file(const std::string& name, std::vector<std::string> command) {
  const std::string file = (made_folder() / name).string();
  if (std::filesystem::exists(file)) return file;
  command.push_back(file);
  return run_quietly(std::move(command)) ? file : std::string();
}

// 300 heavy pages, as HTML-to-PDF converters make them: every word and amount a text run of
// its own, in subset Type0 fonts read through their ToUnicode maps. Made by bench/make-heavy-pdf
// (Python's standard library and the DejaVu fonts).
inline const std::string& heavy_file() {
  static const std::string path = [] {
    std::string file = made_file("heavy.pdf", {"python3", BENCH_DIR "/make-heavy-pdf"});
    if (file.empty()) throw std::runtime_error("bench/make-heavy-pdf could not make the file");
    return file;
  }();
  return path;
}

// A statement of 300 pages printed from HTML by wkhtmltopdf, every glyph shown on its own; and
// a 12-page one joined 25 times over, whose copies share their content. Made by
// bench/make-html-pdf; empty when wkhtmltopdf or qpdf is not installed. The chromium files
// below are the same statements printed by chromium: a word or line per string, and a tagged
// file whose structure tree holds an object for every table cell.
inline const std::string& html_file() {
  static const std::string path =
      made_file("html-300.pdf", {"python3", BENCH_DIR "/make-html-pdf", "--tool", "wkhtmltopdf"});
  return path;
}
inline const std::string& html_repeat_file() {
  static const std::string path =
      made_file("html-12x25.pdf", {"python3", BENCH_DIR "/make-html-pdf", "--tool", "wkhtmltopdf",
                                   "--pages", "12", "--copies", "25"});
  return path;
}
inline const std::string& chromium_file() {
  static const std::string path =
      made_file("chromium-300.pdf", {"python3", BENCH_DIR "/make-html-pdf", "--tool", "chromium"});
  return path;
}
inline const std::string& chromium_repeat_file() {
  static const std::string path =
      made_file("chromium-12x25.pdf", {"python3", BENCH_DIR "/make-html-pdf", "--tool", "chromium",
                                       "--pages", "12", "--copies", "25"});
  return path;
}

}  // namespace vault_core::bench
