// "corvelle-probe read" over the statement PDFs in fixtures/, each compared whole with its
// expected output in golden/ (FILE.json for a reading, FILE.err for a refusal). To refresh after
// a deliberate change: GOLDEN_UPDATE=1 core_tests --gtest_filter='ProbeReadPdf*', then read the
// diff.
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

// Each PDF goes through the real program in a shell, so exit status, standard output and standard
// error are checked together. Exit 0 must come with a reading and a silent error stream, exit 1
// with an error text and no output.
TEST(ProbeReadPdf, EveryProducerFixture) {
  const fs::path dir = fs::path(CORE_TEST_DIR) / "readers" / "pdf";
  std::size_t inputs = 0;
  for (const auto& entry : fs::directory_iterator(dir / "fixtures")) {
    const fs::path input = entry.path();
    if (input.extension() != ".pdf") continue;
    ++inputs;
    SCOPED_TRACE(input.filename().string());
    // Process id plus running count gives each fixture its own file names, even when test
    // processes share the temporary directory.
    const std::string stem = "probe-pdf-" + std::to_string(getpid()) + "-" +
                             std::to_string(inputs);
    const fs::path out = fs::path(testing::TempDir()) / (stem + ".out");
    const fs::path err = fs::path(testing::TempDir()) / (stem + ".err");
    const std::string command = std::string("'") + PROBE_PATH + "' read '" + input.string() +
                                "' >'" + out.string() + "' 2>'" + err.string() + "'";
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, not the exit code. A process ended by a signal becomes
    // -1, which fails the comparison with 1 below.
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const std::string stdout_text = read_text(out), stderr_text = read_text(err);
    fs::remove(out);
    fs::remove(err);
    const fs::path golden = dir / "golden" / input.filename();
    // += appends to the whole name, so a.pdf gives a.pdf.json and a.pdf.err.
    fs::path json = golden, refusal = golden;
    json += ".json";
    refusal += ".err";
    if (status == 0) {
      EXPECT_TRUE(stderr_text.empty()) << stderr_text;
      EXPECT_FALSE(fs::exists(refusal)) << "expected a refusal";
      compare_or_update(json, stdout_text);
    } else {
      EXPECT_EQ(status, 1) << stderr_text;
      EXPECT_TRUE(stdout_text.empty());
      EXPECT_FALSE(fs::exists(json)) << "expected a reading";
      compare_or_update(refusal, stderr_text);
    }
  }
  // A floor on the count, since a scan that found no PDFs would otherwise pass without comparing
  // anything.
  EXPECT_GE(inputs, 8u);
}

}  // namespace
