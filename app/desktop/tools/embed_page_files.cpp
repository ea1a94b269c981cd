// Build step: every file of the page's build folder, compressed with Brotli, becomes one entry of
// a generated C++ table, so the program never reads its page from disk.
//
//   embed-page-files <page folder> <output.cpp> [<function>]
//
// The table is answered by `embedded_page_files()`, or by the function named (the test build's
// second table).
// Keys are the paths below the folder with "/" separators and one leading "/"; entries come out
// sorted by key so the program can look them up by binary search. The output is written only
// when its text changes, so an unchanged page costs no recompilation. Compressing at the highest
// quality takes seconds of processor time, and a page built again writes every file anew with
// the same content: what was packed last time is kept beside the output (<output.cpp>.packed) and
// used again for a file whose content is byte for byte the same.
#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool compress(const std::string& in, std::string& out) {
  out.resize(BrotliEncoderMaxCompressedSize(in.size()) + 16);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             in.size(), reinterpret_cast<const std::uint8_t*>(in.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    return false;
  out.resize(size);
  return true;
}

// A key as C++ string literal text: the page's own file names are plain ASCII, but nothing
// stops a stray file name holding a quote or a backslash.
std::string literal(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// What the last run packed, by content: "<raw size> <packed size>\n" then the raw and the packed
// bytes, for each file. A damaged or missing store is simply not used.
using Packed = std::map<std::string, std::string>;

Packed read_packed(const fs::path& p) {
  Packed out;
  const std::string data = read_file(p);
  std::size_t at = 0;
  while (at < data.size()) {
    const std::size_t line = data.find('\n', at);
    if (line == std::string::npos) return {};
    std::size_t raw = 0, packed = 0;
    if (std::sscanf(data.c_str() + at, "%zu %zu", &raw, &packed) != 2) return {};
    at = line + 1;
    if (raw > data.size() - at || packed > data.size() - at - raw) return {};
    out.emplace(data.substr(at, raw), data.substr(at + raw, packed));
    at += raw + packed;
  }
  return out;
}

void write_packed(const fs::path& p, const Packed& packed) {
  const fs::path next = p.string() + ".next";
  {
    std::ofstream file(next, std::ios::binary | std::ios::trunc);
    for (const auto& [raw, bytes] : packed)
      file << raw.size() << ' ' << bytes.size() << '\n' << raw << bytes;
    if (!file) return;
  }
  std::error_code ec;
  fs::rename(next, p, ec);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: embed-page-files <page folder> <output.cpp> [<function>]\n");
    return 2;
  }
  const std::string function = argc == 4 ? argv[3] : "embedded_page_files";
  const fs::path root = argv[1];
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    std::fprintf(stderr, "embed-page-files: %s is not a folder\n", root.c_str());
    return 1;
  }
  struct Entry {
    std::string key;
    std::size_t size;
    std::string packed;
  };
  const fs::path store = std::string(argv[2]) + ".packed";
  const Packed before = read_packed(store);
  Packed now;
  bool packed_anew = false;
  std::vector<Entry> entries;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    std::string key = "/";
    key += fs::relative(item.path(), root).generic_string();
    std::string content = read_file(item.path());
    Entry e{key, content.size(), {}};
    if (auto known = before.find(content); known != before.end()) {
      e.packed = known->second;
    } else if (compress(content, e.packed)) {
      packed_anew = true;
    } else {
      std::fprintf(stderr, "embed-page-files: cannot compress %s\n", item.path().c_str());
      return 1;
    }
    now.emplace(std::move(content), e.packed);
    entries.push_back(std::move(e));
  }
  // Only what this page holds is kept, so the store does not grow with every change.
  if (packed_anew || now.size() != before.size()) write_packed(store, now);
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.key < b.key; });

  std::ostringstream out;
  out << "// Generated by embed-page-files from the page's build folder; do not edit.\n"
         "#include \"page_files.h\"\n\nnamespace vault_shell {\nnamespace {\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    out << "constexpr unsigned char file_" << i << "[] = {";
    const std::string& p = entries[i].packed;
    for (std::size_t j = 0; j < p.size(); ++j) {
      if (j % 24 == 0) out << "\n ";
      out << static_cast<unsigned>(static_cast<unsigned char>(p[j])) << ',';
    }
    out << "\n};\n";
  }
  out << "constexpr EmbeddedFile table[] = {\n";
  for (std::size_t i = 0; i < entries.size(); ++i)
    out << "  {" << literal(entries[i].key) << ", file_" << i << ", sizeof file_" << i << ", "
        << entries[i].size << "},\n";
  if (entries.empty()) out << "  {\"\", nullptr, 0, 0},\n";
  out << "};\n}  // namespace\n\nstd::span<const EmbeddedFile> " << function << "() {\n"
      << "  return std::span<const EmbeddedFile>(table, " << entries.size() << ");\n}\n\n"
      << "}  // namespace vault_shell\n";

  const std::string text = out.str();
  const fs::path target = argv[2];
  if (fs::exists(target, ec) && read_file(target) == text) return 0;
  std::ofstream file(target, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (!file) {
    std::fprintf(stderr, "embed-page-files: cannot write %s\n", target.c_str());
    return 1;
  }
  return 0;
}
