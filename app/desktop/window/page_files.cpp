/*
 * Answers a requested path from a sorted table of compressed files. The path is normalised to a
 * key, a few candidate keys are tried by binary search, and the entry found is decompressed, given
 * a media type and, for HTML, a content-security policy. Failures come back as error text, and no
 * state is kept between calls.
 */
#include "page_files.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

#include "app_config.h"

namespace vault_shell {

// The search is right only if the table is sorted by key in byte order. The result points into the
// table, so it lives as long as the table's storage.
const EmbeddedFile* find_entry(std::span<const EmbeddedFile> table, std::string_view key) {
  auto it = std::lower_bound(table.begin(), table.end(), key,
                             [](const EmbeddedFile& f, std::string_view k) { return f.key < k; });
  if (it == table.end() || it->key != key) return nullptr;
  return &*it;
}

// Rebuilds the path one component at a time: "/assets//./a.css" gives "/assets/a.css". A ".." is
// kept as an ordinary component, not resolved.
std::string page_key(std::string_view path) {
  if (path.empty()) path = "index.html";
  else if (path.front() == '/') path.remove_prefix(1);
  std::string key;
  while (true) {
    std::size_t cut = path.find('/');
    std::string_view part = path.substr(0, cut);
    if (!part.empty() && part != ".") {
      key += '/';
      key += part;
    }
    if (cut == std::string_view::npos) break;
    path.remove_prefix(cut + 1);
  }
  return key.empty() ? "/" : key;
}

std::expected<PageAnswer, std::string> find_page_file(std::span<const EmbeddedFile> table,
                                                      std::string_view path) {
  const std::string key = page_key(path);
  // For "/" the base is emptied, so the third candidate is "/index.html" and not "//index.html".
  const std::string base = key == "/" ? "" : key;
  const EmbeddedFile* found = nullptr;
  for (const std::string& candidate : {key, base + ".html", base + "/index.html",
                                       std::string("/index.html")}) {
    if ((found = find_entry(table, candidate))) break;
  }
  if (!found) return std::unexpected("no page file for " + std::string(path));
  auto body = decompress(*found);
  if (!body) return std::unexpected(std::move(body.error()));
  PageAnswer answer;
  answer.key = std::string(found->key);
  // The type is read from the body, so this must come before the body is moved out.
  answer.media_type = std::string(media_type(found->key, *body));
  answer.body = std::move(*body);
  // Tests the key that answered, not the path asked for, so a fallback to "/index.html" carries
  // the policy too.
  if (answer.key.ends_with(".html"))
    answer.policy = std::string(config::content_security_policy);
  return answer;
}

std::string_view media_type(std::string_view key, std::string_view content) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> by_extension{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".json", "application/json"},
      {".txt", "text/plain"},
      {".webp", "image/webp"},
      {".jpg", "image/jpeg"},
  }};
  // Extensions match by exact case; the views returned are of literals and outlive both arguments.
  for (const auto& [ext, type] : by_extension)
    if (key.ends_with(ext)) return type;
  std::string_view head = content.substr(0, 64);
  auto starts = [&](std::string_view p) { return head.starts_with(p); };
  if (starts("<!DOCTYPE html") || starts("<!doctype html") || starts("<html")) return "text/html";
  if (starts("\x89PNG")) return "image/png";
  if (starts("wOF2")) return "font/woff2";
  if (starts("wOFF")) return "font/woff";
  return "application/octet-stream";
}

std::expected<std::string, std::string> decompress(const EmbeddedFile& file) {
  std::string out(file.size, '\0');
  std::size_t size = out.size();
  // A zero-length output buffer is fine for an empty file, but the decoder wants a valid pointer.
  std::uint8_t spare = 0;
  auto* target = out.empty() ? &spare : reinterpret_cast<std::uint8_t*>(out.data());
  // `size` goes in as the buffer's capacity and comes back as the bytes written: a longer stream
  // fails to decode, a shorter one is caught by the comparison.
  if (BrotliDecoderDecompress(file.packed_size, file.data, &size, target) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      size != file.size)
    return std::unexpected("the page file " + std::string(file.key) + " is damaged");
  return out;
}

}  // namespace vault_shell
