// Shared by the PDF reader benchmarks: reading a fixture, timing a yardstick tool as a whole
// process, and the heavy file of HTML-to-PDF pages that bench/make-heavy-pdf writes.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Times the command run as a whole process, once per iteration, with run_quietly.
inline void run_tool(benchmark::State& state, const std::vector<std::string>& args) {
  for (auto _ : state) {
    if (!run_quietly(args)) {
      state.SkipWithError((args.front() + " is not installed or failed").c_str());
      return;
    }
  }
}

// 300 heavy pages, as HTML-to-PDF converters make them: every word and amount a text run of
// its own, in subset Type0 fonts read through their ToUnicode maps. Made on first use by
// bench/make-heavy-pdf (Python's standard library and the DejaVu fonts) in a folder of this
// run's own, removed at exit.
inline const std::string& heavy_file() {
  // Never destroyed: a static string would be destroyed before the exit handler that reads it
  // (it is registered after the handler), and the folder would stay behind.
  static const std::string* const path = [] {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("corvelle-bench-heavy-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "heavy.pdf").string();
    if (!run_quietly({"python3", BENCH_DIR "/make-heavy-pdf", file})) {
      throw std::runtime_error("bench/make-heavy-pdf could not make the file");
    }
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(std::filesystem::path(heavy_file()).parent_path(), ec);
    });
    return new std::string(file);
  }();
  return *path;
}

}  // namespace vault_core::bench
