/*
 * Checks the lookup that turns a requested path into an embedded, Brotli-packed page file, with
 * its key, media type, policy and unpacked body. One test runs it over the table built into the
 * program and compares that with the folder on disk. The others, apart from the one for media
 * types alone, pack small tables of their own in memory, so that they can choose the entries and
 * damage them. A path that matches nothing is answered with /index.html, so the tests compare the
 * key of an answer and not just whether there is one.
 */
#include "page_files.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "app_config.h"

namespace vault_shell {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so that no byte is translated. A file that cannot be opened reads as an
// empty string.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file of the folder the build embedded comes back byte for byte, under its own key, and
// the table holds nothing else.
TEST(PageFiles, EveryFileOfThePageFolderRoundTrips) {
  const fs::path root = PAGE_DIR;
  std::size_t files = 0;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    ++files;
    // The key is the path below the root with a leading slash and forward slashes, such as
    // /assets/a.js for assets/a.js.
    const std::string key = (fs::path("/") / fs::relative(item.path(), root)).generic_string();
    SCOPED_TRACE(key);
    auto answer = find_page_file(embedded_page_files(), key);
    ASSERT_TRUE(answer) << answer.error();
    // A file absent from the table would still be answered, with /index.html, so the key has to
    // match too.
    EXPECT_EQ(answer->key, key);
    EXPECT_TRUE(answer->body == read_file(item.path()));
  }
  // Without this an empty folder and an empty table would agree at zero and pass.
  EXPECT_GT(files, 0u);
  EXPECT_EQ(embedded_page_files().size(), files);
  ASSERT_TRUE(find_entry(embedded_page_files(), "/index.html"));
}

// A small table of our own, made the way the build makes it.
class Fixture {
 public:
  explicit Fixture(std::map<std::string, std::string> files) {
    for (auto& [key, content] : files) {
      std::string packed(BrotliEncoderMaxCompressedSize(content.size()) + 16, '\0');
      // Goes in as the room in the buffer and comes back as the bytes written, to which the buffer
      // is then cut.
      std::size_t size = packed.size();
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                            reinterpret_cast<const std::uint8_t*>(content.data()), &size,
                            reinterpret_cast<std::uint8_t*>(packed.data()));
      packed.resize(size);
      keys_.push_back(key);
      packed_.push_back(std::move(packed));
      sizes_.push_back(content.size());
    }
    // The table is filled only once packed_ has stopped growing, because its entries point into
    // those strings and a reallocation could move the bytes. A copied Fixture would still point
    // into the one it was copied from.
    for (std::size_t i = 0; i < keys_.size(); ++i)
      table_.push_back({keys_[i], reinterpret_cast<const unsigned char*>(packed_[i].data()),
                        packed_[i].size(), sizes_[i]});
  }
  std::span<const EmbeddedFile> table() const { return table_; }
  std::vector<EmbeddedFile>& entries() { return table_; }
  // Bytes may be changed in place, but a change of length would not reach the entry's packed_size
  // and could leave its pointer dangling.
  std::string& packed(std::size_t i) { return packed_[i]; }

 private:
  std::vector<std::string> keys_, packed_;
  std::vector<std::size_t> sizes_;
  std::vector<EmbeddedFile> table_;
};

// The map hands its files over in key order, so /index.html is entry 4, which the damage test
// relies on; a key added before it shifts that number. The font's length is given because its
// content holds a zero byte.
const std::map<std::string, std::string> kSite = {
    {"/about.html", "<!doctype html><title>about</title>"},
    {"/assets/app-Ab12_-Cd.js", "export const x = 1;"},
    {"/assets/font-latin-400-normal-Zz.woff2", std::string("wOF2\0\1\2", 7)},
    {"/docs/index.html", "<!doctype html><title>docs</title>"},
    {"/index.html", "<!doctype html><title>Corvelle</title>"},
};

TEST(PageFiles, LookupFallsBackToThePage) {
  Fixture site(kSite);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/index", "/index.html"},
      {"/about", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/assets/app-Ab12_-Cd.js", "/assets/app-Ab12_-Cd.js"},
      {"assets//./app-Ab12_-Cd.js", "/assets/app-Ab12_-Cd.js"},
      {"/missing.js", "/index.html"},
      {"/assets/app-XXXXXXXX.js", "/index.html"},
      {"/../index.html", "/index.html"},
  };
  for (const auto& [path, key] : cases) {
    SCOPED_TRACE(path);
    auto answer = find_page_file(site.table(), path);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->key, key);
    EXPECT_EQ(answer->body, kSite.at(key));
  }
}

// Type and policy follow the file answered, not the path asked for: /missing.css comes back as
// text/html.
TEST(PageFiles, HtmlAnswersCarryThePolicyAndEveryAnswerItsType) {
  Fixture site(kSite);
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"/index.html", "text/html", true},
      {"/missing.css", "text/html", true},  // the page itself, so under the policy
      {"/docs/", "text/html", true},
      {"/assets/app-Ab12_-Cd.js", "text/javascript", false},
      {"/assets/font-latin-400-normal-Zz.woff2", "font/woff2", false},
  };
  for (const auto& [path, type, has_policy] : cases) {
    SCOPED_TRACE(path);
    auto answer = find_page_file(site.table(), path);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->media_type, type);
    EXPECT_EQ(answer->policy.has_value(), has_policy);
    if (has_policy) {
      EXPECT_EQ(*answer->policy, config::content_security_policy);
    }
  }
  // The policy is spelled out again here, so a change to the configured one must be made in both
  // places.
  EXPECT_EQ(config::content_security_policy,
            "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
            "connect-src 'none'; frame-src 'none'; form-action 'none'");
}

// With empty content the type can come from the key's extension alone; keys without one are told
// by their first bytes, and unrecognised bytes give application/octet-stream.
TEST(PageFiles, MediaTypes) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"/assets/index-CshcD_b5.css", "", "text/css"},
      {"/assets/index-CCvSRh2N.js", "", "text/javascript"},
      {"/assets/ibm-plex-sans-latin-400-normal-CYLoc0-x.woff", "", "font/woff"},
      {"/assets/ibm-plex-sans-latin-400-normal-CDDApCn2.woff2", "", "font/woff2"},
      {"/icon.svg", "", "image/svg+xml"},
      {"/page", "<!DOCTYPE html><html>", "text/html"},
      {"/blob", "wOF2....", "font/woff2"},
      {"/blob", "\x89PNG\r\n", "image/png"},
      {"/blob", "plain bytes", "application/octet-stream"},
  };
  for (const auto& [key, content, type] : cases) EXPECT_EQ(media_type(key, content), type) << key;
}

// A damaged stream, or one that decodes to another size than recorded, is refused rather than
// served cut short or padded.
TEST(PageFiles, DamagedStreamsAreRefused) {
  Fixture flipped(kSite);
  // Flips bits of one byte in the middle of the packed page; the length stays, so the entry still
  // fits.
  flipped.packed(4)[flipped.packed(4).size() / 2] ^= 0x55;
  Fixture longer(kSite);
  // The page unpacks to 38 bytes: this entry records 37, the next one 39.
  longer.entries()[4].size -= 1;
  Fixture shorter(kSite);
  shorter.entries()[4].size += 1;
  Fixture cut(kSite);
  cut.entries()[4].packed_size -= 2;
  for (Fixture* f : {&flipped, &longer, &shorter, &cut}) {
    auto answer = find_page_file(f->table(), "/index.html");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "the page file /index.html is damaged");
  }
  using Files = std::map<std::string, std::string>;
  // With no /index.html to fall back on, a path that matches nothing is an error.
  Fixture no_page(Files{{"/a.js", "x"}});
  EXPECT_FALSE(find_page_file(no_page.table(), "/missing"));
  // An empty file is a valid answer with an empty body, not a damaged one.
  Fixture empty_file(Files{{"/index.html", ""}});
  auto answer = find_page_file(empty_file.table(), "/");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "");
}

}  // namespace
}  // namespace vault_shell
