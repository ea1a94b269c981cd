// A folder of a test's own under the system's temporary folder, removed with all it holds when
// the test lets it go.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace window_test {

struct TempFolder {
  explicit TempFolder(const std::string& prefix) {
    std::string templ = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
    dir = mkdtemp(templ.data());
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::filesystem::path dir;
};

}  // namespace window_test
