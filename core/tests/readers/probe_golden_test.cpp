// Whole outputs of "corvelle-probe read" for small files of different shapes, compared with
// the expected JSON (or error text) beside each file in golden/. To refresh the expectations
// after a deliberate change: GOLDEN_UPDATE=1 core_tests --gtest_filter='ProbeGolden*', then
// read the diff.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_helpers.h"

namespace {

using vault_core::testing::compare_or_update;
using vault_core::testing::read_text;

namespace fs = std::filesystem;

struct ProbeRun {
  int status = -1;
  std::string out;
  std::string err;
};

ProbeRun probe(const std::vector<std::string>& args) {
  // Test cases may run as parallel processes: each run gets files of its own.
  static int runs = 0;
  const std::string stem = "probe-" + std::to_string(getpid()) + "-" + std::to_string(++runs);
  const fs::path dir = fs::path(testing::TempDir());
  const fs::path out = dir / (stem + ".out"), err = dir / (stem + ".err");
  std::string command = std::string("'") + PROBE_PATH + "'";
  for (const auto& a : args) command += " '" + a + "'";
  command += " >'" + out.string() + "' 2>'" + err.string() + "'";
  int raw = std::system(command.c_str());
  ProbeRun r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = read_text(out);
  r.err = read_text(err);
  fs::remove(out);
  fs::remove(err);
  return r;
}

TEST(ProbeGolden, ReadsEveryFixture) {
  const fs::path dir = fs::path(CORE_TEST_DIR) / "readers" / "golden";
  std::size_t inputs = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const fs::path input = entry.path();
    const std::string ext = input.extension().string();
    if (ext == ".json" || ext == ".err" || input.filename().string().starts_with('.')) continue;
    ++inputs;
    SCOPED_TRACE(input.filename().string());
    ProbeRun r = probe({"read", input.string()});
    fs::path json = input, err = input;
    json += ".json";
    err += ".err";
    if (r.status == 0) {
      EXPECT_TRUE(r.err.empty()) << r.err;
      EXPECT_FALSE(fs::exists(err)) << "expected a refusal";
      compare_or_update(json, r.out);
    } else {
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_TRUE(r.out.empty());
      EXPECT_FALSE(fs::exists(json)) << "expected a reading";
      compare_or_update(err, r.err);
    }
  }
  EXPECT_GT(inputs, 0u);
}

TEST(ProbeGolden, UsageErrors) {
  EXPECT_EQ(probe({}).status, 2);
  EXPECT_EQ(probe({"no-such-command"}).status, 2);
  EXPECT_EQ(probe({"read"}).status, 2);
  EXPECT_EQ(probe({"read", "statement.txt"}).status, 2);
  EXPECT_EQ(probe({"read", "/nonexistent/statement.csv"}).status, 2);
}

}  // namespace
