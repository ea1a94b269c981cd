// Searching another process's memory for a text (root only, or a test run by
// app/desktop/tests/with-memory-access: Corvelle's processes are not dumpable), for the tests
// that check no secret is left behind.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_memory {

// The pages of [from, to) that hold anything, as runs of page numbers: present in memory or
// swapped out. Pages never touched read as zeros, and the sanitizer build keeps gigabytes of
// those, so searching only what is there is what keeps a scan quick.
inline std::vector<std::pair<unsigned long long, unsigned long long>> pages_in_use(
    int pagemap, unsigned long long from, unsigned long long to, unsigned long long page) {
  std::vector<std::pair<unsigned long long, unsigned long long>> runs;
  constexpr std::size_t kEntries = 1 << 16;
  std::vector<std::uint64_t> entries(kEntries);
  for (unsigned long long first = from / page; first < to / page; first += kEntries) {
    const std::size_t count = std::min<unsigned long long>(kEntries, to / page - first);
    const ssize_t n = ::pread(pagemap, entries.data(), count * 8, static_cast<off_t>(first * 8));
    if (n <= 0) break;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n) / 8; ++i) {
      if ((entries[i] >> 62) == 0) continue;  // neither present nor swapped
      if (!runs.empty() && runs.back().second == first + i)
        ++runs.back().second;
      else
        runs.push_back({first + i, first + i + 1});
    }
  }
  return runs;
}

// How often each of `needles` occurs in the writable mappings of process `pid` (file-backed
// code and constants are left out, and so are the sanitizer's reserved ranges of terabytes);
// empty when its memory cannot be read.
inline std::vector<long> count_each_in_memory(pid_t pid, const std::vector<std::string>& needles) {
  const std::string base = "/proc/" + std::to_string(pid);
  std::ifstream maps(base + "/maps");
  const int mem = ::open((base + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  const int pagemap = ::open((base + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
  if (!maps || mem < 0 || pagemap < 0) {
    if (mem >= 0) ::close(mem);
    if (pagemap >= 0) ::close(pagemap);
    return {};
  }
  const unsigned long long page = static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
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
    for (const auto& [first, last] : pages_in_use(pagemap, from, to, page)) {
      // In pieces that run on by the longest needle's length, so no match is cut in two.
      constexpr unsigned long long kPiece = 1 << 24;
      for (unsigned long long at = first * page; at < last * page; at += kPiece) {
        const unsigned long long piece = std::min<unsigned long long>(last * page - at, kPiece);
        const unsigned long long size = std::min<unsigned long long>(to - at, piece + longest);
        chunk.resize(size);
        const ssize_t n = ::pread(mem, chunk.data(), size, static_cast<off_t>(at));
        if (n <= 0) break;
        read_any = true;
        std::string_view view(chunk.data(), static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < needles.size(); ++i)
          for (auto pos = view.find(needles[i]); pos != std::string_view::npos;
               pos = view.find(needles[i], pos + 1))
            if (pos < piece) ++found[i];
      }
    }
  }
  ::close(mem);
  ::close(pagemap);
  if (!read_any) return {};
  return found;
}

// Whether the run was promised that memory can be read: app/desktop/tests/with-memory-access,
// which gives an ordinary user that right over the processes it starts, says so. A scan that
// then cannot read fails instead of skipping.
inline bool reading_promised() {
  const char* promised = std::getenv("CORVELLE_MEMORY_READABLE");
  return promised != nullptr && std::string_view(promised) == "1";
}

// Whether process `pid`'s memory can be read here (it needs root: Corvelle's processes are not
// dumpable), found by reading the first byte of its first writable mapping.
inline bool memory_readable(pid_t pid) {
  const std::string base = "/proc/" + std::to_string(pid);
  std::ifstream maps(base + "/maps");
  const int mem = ::open((base + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  bool readable = false;
  std::string line;
  while (mem >= 0 && !readable && std::getline(maps, line)) {
    std::istringstream in(line);
    std::string range, perms;
    in >> range >> perms;
    if (perms.size() < 2 || perms[0] != 'r' || perms[1] != 'w') continue;
    char byte;
    readable = ::pread(mem, &byte, 1, static_cast<off_t>(std::stoull(range, nullptr, 16))) == 1;
    break;
  }
  if (mem >= 0) ::close(mem);
  return readable;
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

// How many copies of each of `secrets` process `pid` holds, whole or freed (see traces_of), in
// one pass over its memory; empty when its memory cannot be read.
inline std::vector<long> copies_of_each(pid_t pid, const std::vector<std::string>& secrets) {
  std::vector<std::string> needles;
  for (const auto& secret : secrets)
    for (auto& trace : traces_of(secret)) needles.push_back(std::move(trace));
  const auto found = count_each_in_memory(pid, needles);
  if (found.empty()) return {};
  std::vector<long> copies(secrets.size(), 0);
  for (std::size_t i = 0; i < found.size(); ++i) copies[i / 2] += found[i];
  return copies;
}

}  // namespace test_memory
