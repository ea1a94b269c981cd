// The page's files, built into the program: a table generated at build time from the page's build
// folder (each file one complete Brotli stream, keyed by its path with one leading "/", sorted by
// key), and the lookup that answers every request of the web view from it.
//
// Lookup order for a requested path: the path itself, then with ".html" appended, then followed
// by "/index.html", then "/index.html"; so every path that matches no file is answered with the
// page itself. Nothing is cached: each answer is decompressed afresh. Everything here is a pure
// function of the (read-only) table and safe to call from any thread.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vault_shell {

struct EmbeddedFile {
  std::string_view key;        // "/index.html", "/assets/index-CshcD_b5.css"
  const unsigned char* data;   // one Brotli stream
  std::size_t packed_size;
  std::size_t size;            // the file's size before compression
};

// The generated table (sorted by key).
std::span<const EmbeddedFile> embedded_page_files();

// The test build's own files, generated the same way from the self-test and capture driver's
// build folder. Only the test build links this table: the program's page never has the driver.
std::span<const EmbeddedFile> embedded_harness_files();

struct PageAnswer {
  std::string key;                    // the entry that answered
  std::string body;                   // the file's bytes
  std::string media_type;             // "text/html", "font/woff2", ...
  std::optional<std::string> policy;  // the content-security policy, for HTML answers
};

// The entry for one key, or null.
const EmbeddedFile* find_entry(std::span<const EmbeddedFile> table, std::string_view key);

// The key a requested path is looked up under first: "" means "index.html", one leading "/" is
// dropped, and the remaining components ("." and empty ones left out) are joined behind "/".
std::string page_key(std::string_view path);

// The answer for a requested path. Fails only when nothing matches (a table without
// "/index.html") or a stream does not decompress to its recorded size (a faulty build).
std::expected<PageAnswer, std::string> find_page_file(std::span<const EmbeddedFile> table,
                                                      std::string_view path);

// The media type by the key's extension; where the extension does not decide, by the content.
std::string_view media_type(std::string_view key, std::string_view content);

// One complete Brotli stream, which must decode to exactly `size` bytes.
std::expected<std::string, std::string> decompress(const EmbeddedFile& file);

}  // namespace vault_shell
