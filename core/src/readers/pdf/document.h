// A PDF file opened for reading: its objects by number, its catalog, its pages and the decoded
// data of its streams.
//
// Objects are found by scanning the whole file for object headers ("12 0 obj"), never through
// the cross-reference data, so files with wrong offsets, incremental updates and
// cross-reference streams all read alike: the last header for a number wins, and an object
// with its own header wins over a member of an object stream. Trailer dictionaries are merged
// in file order.
//
// Each object is parsed at most once and then shared: `get` hands out cheap copies whose
// arrays, dictionaries and streams point at the cached ones. The cache and the nesting count of
// stream reads change behind `const` methods, so a Document must be used by one thread at a
// time. Every walk over file data is bounded: reference chains (13), nested stream-length reads
// (32), the page tree (2,000 pages, 8,000 references, depth 64) and decoded stream size
// (64 MiB).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <unordered_map>
#include <vector>

#include "base/bytes.h"
#include "readers/pdf/object.h"

namespace vault_core::readers::pdf {

struct Font;
class Inflater;

// Where each numbered object's header ends. Object numbers run from 1 up with few gaps in
// nearly every file, so they index a table; a number far past the count of objects seen so
// far (which a damaged or hostile file may hold) goes to a map instead.
class ObjectOffsets {
 public:
  // Sets aside room for `count` numbers; only the room used is ever touched.
  void reserve(std::size_t count) { table_.reserve(count); }
  // Records the offset of `num`, replacing an earlier one; true when `num` is new.
  bool set(std::int64_t num, std::size_t offset);
  std::optional<std::size_t> find(std::int64_t num) const;

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> table_;
  std::unordered_map<std::int64_t, std::size_t> others_;
  std::size_t count_ = 0;
};

// One page: its own dictionary as written and the resources that apply to it.
struct Page {
  std::shared_ptr<const Dict> dict;
  std::shared_ptr<const Dict> resources;
};

class Document {
 public:
  static constexpr std::size_t max_pages = 2000;
  static constexpr std::size_t max_visited_refs = 8000;
  static constexpr unsigned max_tree_depth = 64;
  static constexpr unsigned max_ref_chain = 12;    // count above which a chain is a loop
  static constexpr unsigned max_parse_depth = 32;  // nested stream-length reads

  // Opens a file's bytes. Fails with "not a PDF file", "encrypted", "no document catalog
  // found", "reference loop" or a tokenizer failure in an object stream or trailer.
  static PdfResult<Document> open(Bytes data);
  // The same over bytes the caller keeps, which are not copied: they must outlive the Document
  // (the objects it hands out hold copies of what they need).
  static PdfResult<Document> open_view(ByteView data);

  Document(Document&&) = default;
  Document& operator=(Document&&) = default;

  // The object with this number (a shared copy), or Null when it is missing or unreadable.
  Obj get(std::int64_t num) const;
  // The object that starts at `offset`, made a Stream when "stream" follows its dictionary.
  PdfResult<Obj> parse_at(std::size_t offset) const;
  // Follows references from `o`; fails with "reference loop" past a chain of 13 (counting
  // from `count`).
  PdfResult<Obj> resolve(const Obj& o, unsigned count = 0) const;
  // The pages in page-tree order with the resources that apply to each.
  PdfResult<std::vector<Page>> pages() const;
  // The stream's bytes through its filters.
  PdfResult<Bytes> decode(const Stream& s) const;
  // The same bytes, seen where they are: in the stream itself when it has no filter, or else in
  // `scratch`, whose room is reused when the one filter is Flate without a predictor (as page
  // content is written), inflated by `inflater`. Valid until `scratch` or the stream changes.
  PdfResult<ByteView> decode_into(const Stream& s, Bytes& scratch, Inflater& inflater) const;

  // Fonts read from this file, by the number of the object that holds them: pages that share a
  // font (most do) read its maps once. At most max_cached_fonts are kept; later ones are read
  // again wherever they are used.
  static constexpr std::size_t max_cached_fonts = 256;
  std::shared_ptr<const Font> cached_font(std::int64_t num) const;
  void cache_font(std::int64_t num, std::shared_ptr<const Font> font) const;

  const Dict& catalog() const { return *catalog_; }
  ByteView data() const { return data_; }

 private:
  Document() = default;
  PdfResult<void> walk(const Obj& node, const std::shared_ptr<const Dict>& resources,
                       unsigned depth, std::set<std::pair<std::int64_t, std::int64_t>>& visited,
                       std::vector<Page>& pages) const;
  // The objects and trailer of the bytes `doc` views.
  static PdfResult<Document> read(Document doc);
  // True when the object at `offset` parses as a dictionary followed by "stream"; nothing is
  // built to find out.
  bool stream_at(std::size_t offset) const;
  // parse_at, with a stream's encoded bytes left out when `with_bytes` is false.
  PdfResult<Obj> parse_at(std::size_t offset, bool with_bytes) const;
  std::optional<std::size_t> next_endstream(std::size_t start) const;
  void remember(std::int64_t num, Obj o) const;

  Bytes owned_;  // the file's bytes when the Document holds them itself
  ByteView data_;
  ObjectOffsets offsets_;
  std::vector<std::int64_t> order_;
  std::shared_ptr<const Dict> catalog_;
  mutable std::unordered_map<std::int64_t, Obj> cache_;
  mutable std::vector<std::int64_t> cache_order_;
  mutable unsigned parse_depth_ = 0;
  mutable std::unordered_map<std::int64_t, std::shared_ptr<const Font>> fonts_;
  // Offsets of every "endstream" in the file, found on first need.
  mutable std::optional<std::vector<std::size_t>> endstreams_;
};

// The offset of the first "endstream" at or after `start`.
std::optional<std::size_t> find(ByteView data, std::size_t start);

}  // namespace vault_core::readers::pdf
