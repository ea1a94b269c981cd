// Searching another process's memory for a text (root only: Corvelle's processes are not
// dumpable), for the tests that check no secret is left behind.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace test_memory {

// How often `needle` occurs in the writable mappings of process `pid` (file-backed code and
// constants are left out, and so are the sanitizer's reserved ranges of terabytes); -1 when
// its memory cannot be read.
inline long count_in_memory(pid_t pid, const std::string& needle) {
  const std::string base = "/proc/" + std::to_string(pid);
  std::ifstream maps(base + "/maps");
  const int mem = ::open((base + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  if (!maps || mem < 0) return -1;
  long found = 0;
  bool read_any = false;
  std::string line, chunk;
  while (std::getline(maps, line)) {
    std::istringstream in(line);
    std::string range, perms;
    in >> range >> perms;
    if (perms.size() < 2 || perms[0] != 'r' || perms[1] != 'w') continue;
    const auto dash = range.find('-');
    const unsigned long long from = std::stoull(range.substr(0, dash), nullptr, 16);
    const unsigned long long to = std::stoull(range.substr(dash + 1), nullptr, 16);
    if (to - from > (1ull << 34)) continue;
    // In pieces that overlap by the needle's length, so no match is cut in two.
    constexpr unsigned long long kPiece = 1 << 24;
    for (unsigned long long at = from; at < to; at += kPiece) {
      const unsigned long long size = std::min<unsigned long long>(to - at, kPiece + needle.size());
      chunk.resize(size);
      const ssize_t n = ::pread(mem, chunk.data(), size, static_cast<off_t>(at));
      if (n <= 0) break;
      read_any = true;
      std::string_view view(chunk.data(), static_cast<std::size_t>(n));
      for (auto pos = view.find(needle); pos != std::string_view::npos; pos = view.find(needle, pos + 1))
        if (pos < kPiece) ++found;
    }
  }
  ::close(mem);
  return read_any ? found : -1;
}

}  // namespace test_memory
