// Helpers the core's tests share (and the service's): values written as text, temporary
// folders, whole files. A file brings one in with a using-declaration, which the other test
// files of its unity group may repeat.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/date.h"
#include "base/decimal.h"
#include "model/counted_row.h"
#include "model/model.h"

namespace vault_core::testing {

// A decimal or a date the test writes as text it knows to be valid.
// A bad one throws, which fails the test.
inline Decimal dec(std::string_view text) { return Decimal::parse(text).value(); }
inline std::vector<Decimal> decs(std::initializer_list<std::string_view> texts) {
  std::vector<Decimal> out;
  for (auto t : texts) out.push_back(dec(t));
  return out;
}
inline Date day(std::string_view text) { return parse_date(text).value(); }
inline Date day(int y, int m, int d) { return make_date(y, m, d).value(); }

// The budget reads counted rows; a test writes its rows as transactions, which these view (so
// they must outlive them).
inline std::vector<model::CountedRow> lean(const std::vector<model::Transaction>& rows) {
  return model::rows_viewing(rows);
}

// A fresh folder under the system's temporary folder, removed with everything in it at the
// end of the test.
class TempFolder {
 public:
  TempFolder() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("corvelle-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_text(const std::filesystem::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// A golden-file check: `actual` must equal the file `expected`, or, with GOLDEN_UPDATE set in
// the environment, becomes it.
inline void compare_or_update(const std::filesystem::path& expected, const std::string& actual) {
  if (std::getenv("GOLDEN_UPDATE")) {
    write_text(expected, actual);
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(expected)) << expected;
  EXPECT_EQ(actual, read_text(expected)) << expected;
}

// Every entry below a folder, by its path relative to the folder: each file with its bytes,
// each folder as "(folder)".
inline std::map<std::string, std::string> folder_tree(const std::filesystem::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    out[e.path().lexically_relative(folder).string()] = e.is_regular_file() ? read_text(e.path()) : "(folder)";
  return out;
}

}  // namespace vault_core::testing
