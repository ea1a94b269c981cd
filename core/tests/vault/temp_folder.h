// A fresh folder under the system's temporary folder, removed with everything in it at the
// end of the test.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "base/bytes.h"

namespace vault_core::testing {

class TempFolder {
 public:
  TempFolder() {
    std::random_device rd;
    // Two random numbers in the name keep tests that run at the same time apart;
    // create_directories would accept a folder that already exists.
    path_ = std::filesystem::temp_directory_path() /
            ("corvelle-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    // The error_code form reports failure without throwing, since an exception leaving a
    // destructor would end the program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would remove the same folder a second time, perhaps while the other was still using it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Binary mode keeps every byte as stored; a file that can't be opened reads as "".
inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_text(const std::filesystem::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace vault_core::testing
