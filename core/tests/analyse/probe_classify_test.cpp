// "corvelle-probe classify" on a checking export and a card export taken together, compared
// with the expected JSON in golden/. To refresh it after a deliberate change:
// GOLDEN_UPDATE=1 core_tests --gtest_filter='ProbeClassify*', then read the diff.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "test_helpers.h"

namespace {

using vault_core::testing::compare_or_update;
using vault_core::testing::read_text;

namespace fs = std::filesystem;

// status stays -1 unless the process exits by itself, so a probe ended by a signal can't match the
// codes 0, 1 and 2 expected below.
struct ProbeRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the probe through the shell and captures both streams in files named after the process id,
// so test processes running side by side keep apart. Arguments stand in single quotes: spaces are
// fine, a single quote inside one is not.
ProbeRun probe(const std::vector<std::string>& args) {
  const std::string stem = "classify-" + std::to_string(getpid());
  const fs::path out = fs::path(testing::TempDir()) / (stem + ".out");
  const fs::path err = fs::path(testing::TempDir()) / (stem + ".err");
  std::string command = std::string("'") + PROBE_PATH + "'";
  for (const auto& a : args) command += " '" + a + "'";
  command += " >'" + out.string() + "' 2>'" + err.string() + "'";
  const int raw = std::system(command.c_str());
  ProbeRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(out), read_text(err)};
  fs::remove(out);
  fs::remove(err);
  return r;
}

const fs::path DIR = fs::path(CORE_TEST_DIR) / "analyse" / "golden";

TEST(ProbeClassify, CheckingAndCardTogether) {
  const ProbeRun r = probe({"classify", (DIR / "checking.csv").string(), (DIR / "card.csv").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  compare_or_update(DIR / "checking_and_card.json", r.out);
}

TEST(ProbeClassify, RefusedFileAndUsage) {
  const fs::path empty = fs::path(testing::TempDir()) / ("classify-empty-" +
                                                         std::to_string(getpid()) + ".csv");
  // The unnamed stream closes at the end of this statement, so the line is on disk before the
  // probe starts.
  std::ofstream(empty) << "nothing here\n";
  // One refused file fails the whole call: the good checking.csv beside it must not produce
  // partial output.
  const ProbeRun refused = probe({"classify", (DIR / "checking.csv").string(), empty.string()});
  fs::remove(empty);
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.out.empty());
  EXPECT_FALSE(refused.err.empty());

  // Status 2 marks a wrong call (no file, or a .txt name), apart from the 1 of a refused file.
  EXPECT_EQ(probe({"classify"}).status, 2);
  EXPECT_EQ(probe({"classify", (DIR / "notes.txt").string()}).status, 2);
}

}  // namespace
