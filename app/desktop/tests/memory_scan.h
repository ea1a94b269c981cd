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
#include <vector>

namespace test_memory {

// How often each of `needles` occurs in the writable mappings of process `pid` (file-backed
// code and constants are left out, and so are the sanitizer's reserved ranges of terabytes);
// empty when its memory cannot be read.
inline std::vector<long> count_each_in_memory(pid_t pid, const std::vector<std::string>& needles) {
  const std::string base = "/proc/" + std::to_string(pid);
  std::ifstream maps(base + "/maps");
  const int mem = ::open((base + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  if (!maps || mem < 0) {
    if (mem >= 0) ::close(mem);
    return {};
  }
  std::size_t longest = 0;
  for (const auto& n : needles) longest = std::max(longest, n.size());
  std::vector<long> found(needles.size(), 0);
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
    // In pieces that overlap by the longest needle's length, so no match is cut in two.
    constexpr unsigned long long kPiece = 1 << 24;
    for (unsigned long long at = from; at < to; at += kPiece) {
      const unsigned long long size = std::min<unsigned long long>(to - at, kPiece + longest);
      chunk.resize(size);
      const ssize_t n = ::pread(mem, chunk.data(), size, static_cast<off_t>(at));
      if (n <= 0) break;
      read_any = true;
      std::string_view view(chunk.data(), static_cast<std::size_t>(n));
      for (std::size_t i = 0; i < needles.size(); ++i)
        for (auto pos = view.find(needles[i]); pos != std::string_view::npos;
             pos = view.find(needles[i], pos + 1))
          if (pos < kPiece) ++found[i];
    }
  }
  ::close(mem);
  if (!read_any) return {};
  return found;
}

// How often `needle` occurs there; -1 when the memory cannot be read.
inline long count_in_memory(pid_t pid, const std::string& needle) {
  const auto found = count_each_in_memory(pid, {needle});
  return found.empty() ? -1 : found[0];
}

// What is looked for to find a copy of a secret (ASCII text), whole or freed: its part past
// its first 16 bytes, as bytes and as UTF-16 text. An allocator writes its own bookkeeping
// over the start of every block it takes back (glibc its free-list links, AddressSanitizer the
// free's origin), so a freed copy keeps only the rest. The secret must be long enough for
// that part to be its own (at least 24 characters).
inline std::vector<std::string> traces_of(const std::string& secret) {
  const std::string rest = secret.substr(std::min<std::size_t>(16, secret.size()));
  std::string wide;
  for (char c : rest) {
    wide += c;
    wide += '\0';
  }
  return {rest, wide};
}

// How many copies of `secret` process `pid` holds, whole or freed (see traces_of); -1 when
// its memory cannot be read.
inline long copies_in_memory(pid_t pid, const std::string& secret) {
  const auto found = count_each_in_memory(pid, traces_of(secret));
  if (found.empty()) return -1;
  long all = 0;
  for (long n : found) all += n;
  return all;
}

}  // namespace test_memory
