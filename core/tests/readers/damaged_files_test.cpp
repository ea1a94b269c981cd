// Statement files damaged on purpose: cut short anywhere, or with bytes overwritten. A reader
// either refuses such a file with its own error or returns a well-formed result; it never
// crashes (these tests run under the address and undefined-behaviour sanitizers).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "readers/csv/parse_csv.h"
#include "readers/ofx/parse_ofx.h"
#include "test_helpers.h"

namespace vault_core {
namespace {

using testing::read_text;

namespace fs = std::filesystem;

void read_damaged(const fs::path& file, const std::string& bytes) {
  const std::string ext = file.extension().string();
  if (ext == ".csv") {
    auto r = readers::csv::parse_csv(bytes);
    if (r) {
      EXPECT_FALSE(r->rows.empty());
      EXPECT_FALSE(r->warnings.empty());
    }
  } else {
    auto r = readers::ofx::parse_ofx(bytes);
    if (r) {
      EXPECT_FALSE(r->empty());
      for (const auto& statement : *r) {
        EXPECT_FALSE(statement.rows.empty());
        EXPECT_EQ(statement.warnings.size(), 1u);
      }
    }
  }
}

TEST(DamagedStatementFiles, CutShortOrOverwrittenNeverCrash) {
  const fs::path root = fs::path(CORE_TEST_DIR) / "readers";
  const char noise[] = {'\0', '"', '<', ',', ';', '\t', '\r', '\n', '\xFF', '\xC3', '>', '-'};
  std::size_t files = 0;
  for (const char* dir : {"realdata", "golden"}) {
    for (const auto& entry : fs::directory_iterator(root / dir)) {
      const fs::path file = entry.path();
      const std::string ext = file.extension().string();
      if (ext == ".json" || ext == ".err" || ext == ".md" || file.filename().string()[0] == '.')
        continue;
      ++files;
      SCOPED_TRACE(file.filename().string());
      const std::string bytes = read_text(file);
      const std::size_t n = bytes.size();
      for (std::size_t k = 1; k <= 24; ++k) {
        const std::size_t at = n * k / 25;
        read_damaged(file, bytes.substr(0, at));
        std::string changed = bytes;
        if (at < n) changed[at] = noise[k % std::size(noise)];
        read_damaged(file, changed);
      }
    }
  }
  EXPECT_GT(files, 20u);
}

}  // namespace
}  // namespace vault_core
