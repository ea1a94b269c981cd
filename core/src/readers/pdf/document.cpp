/*
 * Opens PDF bytes and turns them into objects, pages and decoded stream data without using
 * cross-reference offsets. Opening runs in a fixed order: record the object headers, unpack object
 * streams into the cache, merge the trailers, then find the catalog. Each stage leans on the ones
 * before it, since looking up an object needs the recorded offsets and the unpacked members. After
 * that, lookups go by number through the cache, then the offset table, then the parser, and
 * reading a stream can loop back into a lookup when its length is a reference. Page walking and
 * filter decoding both sit on top of reference resolving, which turns a missing object into Null
 * and fails on a chain that is too long.
 */
#include "readers/pdf/document.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

#include "base/strings.h"

#include "readers/pdf/filters.h"
#include "readers/pdf/lexer.h"

namespace vault_core::readers::pdf {

namespace {

constexpr std::string_view kEndstream = "endstream";

// ASCII white space as byte patterns see it: tab, line feed, vertical tab, form feed, carriage
// return, space.
bool is_ascii_space(unsigned char c) { return (c >= 0x09 && c <= 0x0D) || c == 0x20; }
bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }
// Decides the boundary after "obj": in "1 0 objects" the "e" is a word byte, so that text is no
// header.
bool is_word(unsigned char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Every object header "<number> <generation> obj" (digits, white space, digits, white space,
// "obj" ending at a word boundary), left to right, without overlap: the number's digits and
// the offset just after "obj". Found by locating each "obj" and reading the header backwards;
// the header's runs of digits and blanks are then maximal, which is where the leftmost match
// of the pattern starts.
template <typename F>
void scan_headers(std::string_view text, F&& on_header) {
  std::size_t from = 0;
  while (true) {
    // Each "obj" is found by its "j", the rarest of its letters in a file.
    const std::size_t j = text.find('j', from + 2);
    if (j == std::string_view::npos) return;
    // The search began at from + 2, so j is at least 2 and this cannot wrap below zero.
    const std::size_t at = j - 2;
    if (text[at] != 'o' || text[at + 1] != 'b') {
      from = at + 1;
      continue;
    }
    // The next candidate must start after this "obj", which is what keeps matches from
    // overlapping.
    from = at + 3;
    if (at + 3 < text.size() && is_word(static_cast<unsigned char>(text[at + 3]))) continue;
    // Returns the start of the run of matching bytes that ends at i, or i itself when the run is
    // empty; the tests below read that as a missing part.
    auto back = [&](std::size_t i, auto pred) {
      while (i > 0 && pred(static_cast<unsigned char>(text[i - 1]))) --i;
      return i;
    };
    // For "12 0 obj", at is 5 and the steps back give ws2 = 4, gen = 3, ws1 = 2 and num = 0, so
    // "12" is reported with offset 8. For "endobj" there is no blank before "obj", so it stops at
    // the first test.
    std::size_t ws2 = back(at, is_ascii_space);
    if (ws2 == at) continue;
    std::size_t gen = back(ws2, is_ascii_digit);
    if (gen == ws2) continue;
    std::size_t ws1 = back(gen, is_ascii_space);
    if (ws1 == gen) continue;
    std::size_t num = back(ws1, is_ascii_digit);
    if (num == ws1) continue;
    on_header(text.substr(num, ws1 - num), at + 3);
  }
}

// The offset of the "<<" of every "trailer", optional white space, "<<", left to right.
template <typename F>
void scan_trailers(std::string_view text, F&& on_trailer) {
  std::size_t from = 0;
  while (true) {
    std::size_t at = text.find("trailer", from);
    if (at == std::string_view::npos) return;
    std::size_t i = at + 7;
    while (i < text.size() && is_ascii_space(static_cast<unsigned char>(text[i]))) ++i;
    if (text.substr(i, 2) == "<<") {
      on_trailer(i);
      from = i + 2;
    } else {
      from = at + 1;
    }
  }
}

// N and First of an object stream, and the predictor's numbers: Bool, Int and Real (truncated,
// saturating) count; anything else is absent.
std::optional<std::int64_t> as_count(const Obj& o) {
  switch (o.kind()) {
    case Obj::Kind::Bool: return o.as_bool() ? 1 : 0;
    case Obj::Kind::Int: return o.as_int();
    case Obj::Kind::Real: return saturate_i64(o.as_real());
    default: return std::nullopt;
  }
}

// An addition can overflow only when both numbers have the same sign, so the sign of b alone tells
// which end to stop at.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_add_overflow(a, b, &r)) {
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
  }
  return r;
}

// An overflowing product has no zero factor, so comparing the two signs is enough to choose the
// end.
std::int64_t saturating_mul(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) {
    return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min()
                              : std::numeric_limits<std::int64_t>::max();
  }
  return r;
}

}  // namespace

// Searches the bytes afresh on each call and keeps nothing, unlike next_endstream. A start at or
// past the end gives no result.
std::optional<std::size_t> find(ByteView data, std::size_t start) {
  std::string_view text = as_text(data);
  if (start >= text.size()) return std::nullopt;
  std::size_t at = text.find(kEndstream, start);
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

std::optional<std::size_t> Document::next_endstream(std::size_t start) const {
  // A hostile file can hold many streams without an "endstream"; one pass over the file keeps
  // every search after the first a binary search.
  if (!endstreams_) {
    std::vector<std::size_t> all;
    std::string_view text = as_text(data_);
    for (std::size_t at = text.find(kEndstream); at != std::string_view::npos;
         at = text.find(kEndstream, at + 1)) {
      all.push_back(at);
    }
    endstreams_ = std::move(all);
  }
  // The offsets were gathered from left to right, so the list is sorted as lower_bound requires.
  auto it = std::lower_bound(endstreams_->begin(), endstreams_->end(), start);
  if (it == endstreams_->end()) return std::nullopt;
  return *it;
}

// The map is asked first because the limit grows with the count. With nothing recorded the limit
// is 1024, so number 5000 goes to the map; after 1000 objects the limit is 5024 and 5000 would fit
// the table. Without this check it would be stored twice and reported as new twice, which would
// repeat it in the caller's order list.
bool ObjectOffsets::set(std::int64_t num, std::size_t offset) {
  // A number once kept in the map stays there.
  if (!others_.empty()) {
    if (auto it = others_.find(num); it != others_.end()) {
      it->second = offset;
      return false;
    }
  }
  const std::size_t limit = 4 * count_ + 1024;
  if (num >= 0 && static_cast<std::uint64_t>(num) < limit) {
    const auto index = static_cast<std::size_t>(num);
    if (index >= table_.size()) {
      // Within the room set aside the table grows only as far as it is used.
      const std::size_t grown =
          index < table_.capacity() ? index + 1 : std::max(index + 1, 2 * table_.size());
      // The index is below the limit, so cutting the growth to the limit still leaves a slot for
      // it. New slots hold kNone, the mark for a number not seen.
      table_.resize(std::min(limit, grown), kNone);
    }
    const bool fresh = table_[index] == kNone;
    table_[index] = offset;
    count_ += fresh;
    return fresh;
  }
  const bool fresh = others_.insert_or_assign(num, offset).second;
  count_ += fresh;
  return fresh;
}

// An empty table slot does not settle the matter: the table may have grown past a number that went
// to the map earlier, so the map is still asked.
std::optional<std::size_t> ObjectOffsets::find(std::int64_t num) const {
  if (num >= 0 && static_cast<std::uint64_t>(num) < table_.size() &&
      table_[static_cast<std::size_t>(num)] != kNone) {
    return table_[static_cast<std::size_t>(num)];
  }
  if (others_.empty()) return std::nullopt;
  auto it = others_.find(num);
  if (it == others_.end()) return std::nullopt;
  return it->second;
}

// A later value replaces the earlier one, but the number keeps its first place in cache_order_,
// which therefore holds no duplicates.
void Document::remember(std::int64_t num, Obj o) const {
  auto [it, inserted] = cache_.insert_or_assign(num, std::move(o));
  if (inserted) cache_order_.push_back(num);
}

Obj Document::get(std::int64_t num) const {
  if (auto it = cache_.find(num); it != cache_.end()) return it->second;
  auto off = offsets_.find(num);
  // A number with neither a cached value nor a header gives Null without being recorded, so a
  // member unpacked later can still supply it.
  if (!off) return Obj();
  auto parsed = parse_at(*off);
  // A failed parse is cached as Null too, so a broken object is not parsed again on the next
  // request.
  Obj o = parsed ? std::move(*parsed) : Obj();
  remember(num, o);
  return o;
}

PdfResult<Obj> Document::parse_at(std::size_t offset) const { return parse_at(offset, true); }

PdfResult<Obj> Document::parse_at(std::size_t offset, bool with_bytes) const {
  // Stops a stream whose Length leads back to itself. When the read came through get, the failure
  // becomes Null there, the stream one level up treats its length as absent, and the search for
  // "endstream" settles its end.
  if (parse_depth_ > max_parse_depth) return perr("stream length loop");
  // The count drops in a destructor because this function returns from many places; a missed
  // decrement would bring later, unrelated reads closer to the limit.
  struct Depth {
    unsigned& count;
    explicit Depth(unsigned& c) : count(c) { ++count; }
    ~Depth() { --count; }
  } guard(parse_depth_);

  Lexer lex(data_, offset);
  auto obj = lex.obj_at(0);
  if (!obj) return obj;
  auto next = lex.token();
  if (!next) return std::unexpected(next.error());
  if (!obj->is_dict() || !*next || !(*next)->is_op("stream")) return obj;
  // Returning here leaves raw empty and does not follow Length, which may refer to an object not
  // yet unpacked while the file is still being opened.
  if (!with_bytes) {
    auto stream = std::make_shared<Stream>();
    stream->dict = obj->as_dict();
    return Obj::stream(std::move(stream));
  }

  const std::size_t n = data_.size();
  std::size_t start = lex.pos;
  // One line end after the keyword is not data. CR LF must be tried first, or the LF would be left
  // as the first data byte.
  if (start + 1 < n && data_[start] == '\r' && data_[start + 1] == '\n') {
    start += 2;
  } else if (start < n && (data_[start] == '\r' || data_[start] == '\n')) {
    start += 1;
  }

  const Dict& dict = obj->as_dict();
  std::optional<std::int64_t> length;
  const Obj& len = dget(dict, "Length");
  if (len.is_int()) {
    length = len.as_int();
  } else {
    // Counting from 1 leaves 12 hops instead of 13. A reference loop fails the whole read; any
    // other value that is not an integer just leaves the length absent.
    auto resolved = resolve(len, 1);
    if (!resolved) return std::unexpected(resolved.error());
    if (resolved->is_int()) length = resolved->as_int();
  }
  if (length && *length < 0) length.reset();

  std::optional<std::size_t> end;
  // Comparing with the bytes left, rather than adding first, keeps a huge length from overflowing.
  if (length && static_cast<std::uint64_t>(*length) <= n - start) {
    std::size_t e = start + static_cast<std::size_t>(*length);
    std::size_t w = e;
    // A length is believed only when "endstream" follows it. Blanks and the 9-byte keyword must
    // fit in 30 bytes, so up to 21 blanks are accepted; otherwise the length is dropped and the
    // keyword is searched for.
    const std::size_t window_end = std::min(n, e + 30);
    while (w < window_end && is_ascii_space(data_[w])) ++w;
    if (window_end - w >= kEndstream.size() &&
        std::memcmp(data_.data() + w, kEndstream.data(), kEndstream.size()) == 0) {
      end = e;
    }
  }
  if (!end) {
    auto found = next_endstream(start);
    if (!found) return perr("unterminated stream");
    // The line end before "endstream" is not data, so trailing CR and LF bytes are dropped.
    // Stopping at start lets an empty stream come out with zero bytes.
    std::size_t e = *found;
    while (e > start && (data_[e - 1] == '\r' || data_[e - 1] == '\n')) --e;
    end = e;
  }
  auto stream = std::make_shared<Stream>();
  stream->dict = dict;
  stream->raw.assign(data_.begin() + static_cast<std::ptrdiff_t>(start),
                     data_.begin() + static_cast<std::ptrdiff_t>(*end));
  return Obj::stream(std::move(stream));
}

// Only the object number is looked up; the generation plays no part. Counting from 0, references
// are followed at counts 0 to 12 and a fourteenth fails. A missing object ends the chain as Null,
// not as an error.
PdfResult<Obj> Document::resolve(const Obj& o, unsigned count) const {
  Obj cur = o;
  while (cur.is_ref()) {
    if (count > max_ref_chain) return perr("reference loop");
    cur = get(cur.as_ref().num);
    ++count;
  }
  return cur;
}

PdfResult<Document> Document::open(Bytes bytes) {
  Document doc;
  doc.owned_ = std::move(bytes);
  // The view is taken after the bytes have reached owned_. Moving the Document later copies this
  // view as it is, so it depends on the buffer keeping its address when a Bytes is moved.
  doc.data_ = doc.owned_;
  return read(std::move(doc));
}

PdfResult<Document> Document::open_view(ByteView bytes) {
  Document doc;
  doc.data_ = bytes;
  return read(std::move(doc));
}

bool Document::stream_at(std::size_t offset) const {
  Lexer lex(data_, offset);
  auto dict = lex.skip_obj(0);
  return dict && *dict && lex.at_keyword("stream");
}

PdfResult<Document> Document::read(Document doc) {
  const std::string_view text = as_text(doc.data_);

  std::size_t lead = 0;
  while (lead < text.size() && is_ascii_space(static_cast<unsigned char>(text[lead]))) ++lead;
  // White space before the signature is accepted, but no other leading bytes are.
  if (!text.substr(lead).starts_with("%PDF")) return perr("not a PDF file");

  // An object takes at least eight bytes ("1 0 obj" and a line end): room for that many
  // numbers is set aside, and only the part used is ever touched.
  doc.order_.reserve(text.size() / 8);
  doc.offsets_.reserve(text.size() / 8);
  scan_headers(text, [&](std::string_view digits, std::size_t after) {
    std::int64_t num = 0;
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), num);
    // A number too large for 64 bits is skipped, not cut short.
    if (ec != std::errc() || p != digits.data() + digits.size()) return;
    // If "7 0 obj" occurs twice, the second offset replaces the first while 7 enters order_ once,
    // at the place of its first header.
    if (doc.offsets_.set(num, after)) doc.order_.push_back(num);
  });

  // Objects packed in object streams; an object with its own header always wins. Every object
  // is read past once here, but only a stream's dictionary is built: most objects of a file (a
  // tagged file's structure tree) are never asked for.
  std::vector<std::int64_t> xref_streams;
  for (std::int64_t num : doc.order_) {
    const std::size_t offset = *doc.offsets_.find(num);
    if (!doc.stream_at(offset)) continue;
    auto head = doc.parse_at(offset, false);
    if (!head || !head->is_stream()) continue;
    const Obj& type = dget(head->as_stream().dict, "Type");
    if (type.is_name("XRef")) xref_streams.push_back(num);
    if (!type.is_name("ObjStm")) continue;
    // Calling parse_at instead of get keeps the object stream and its encoded bytes out of the
    // cache; its members are what is wanted.
    auto parsed = doc.parse_at(offset);
    if (!parsed || !parsed->is_stream()) continue;
    const Stream& s = parsed->as_stream();
    auto decoded = doc.decode(s);
    // An object stream that cannot be decoded is passed over, whereas a tokenizer failure inside a
    // decoded one, below, fails the opening.
    if (!decoded) continue;
    const std::int64_t count = as_count(dget(s.dict, "N")).value_or(0);
    const std::int64_t first = as_count(dget(s.dict, "First")).value_or(0);
    if (count <= 0) continue;
    const auto size = static_cast<std::int64_t>(decoded->size());
    // Two tokens need at least two bytes, so a false N cannot force a huge reservation: N =
    // 1000000000 over 100 decoded bytes is cut to 51 pairs.
    const std::int64_t pairs = std::min(count, size / 2 + 1);
    Lexer lex{ByteView(*decoded)};
    std::vector<std::pair<std::optional<Obj>, std::optional<Obj>>> header;
    header.reserve(static_cast<std::size_t>(pairs));
    for (std::int64_t i = 0; i < pairs; ++i) {
      auto a = lex.token();
      if (!a) return std::unexpected(a.error());
      auto b = lex.token();
      if (!b) return std::unexpected(b.error());
      header.emplace_back(std::move(*a), std::move(*b));
    }
    for (auto& [a, b] : header) {
      if (!a || !b || !a->is_int() || !b->is_int()) continue;
      const std::int64_t member = a->as_int();
      if (doc.offsets_.find(member)) continue;
      // Member offsets count from First: with First 20 and offset 5 the member is read at 25.
      // Saturating and clamping keep damaged numbers inside the decoded data.
      const std::int64_t at = std::clamp<std::int64_t>(saturating_add(first, b->as_int()), 0, size);
      Lexer obj_lex(ByteView(*decoded), static_cast<std::size_t>(at));
      auto o = obj_lex.obj_at(0);
      if (!o) return std::unexpected(o.error());
      // When two object streams hold the same number, the one unpacked later replaces the earlier.
      doc.remember(member, std::move(*o));
    }
  }

  Dict trailer;
  PdfResult<void> trailer_ok;
  scan_trailers(text, [&](std::size_t at) {
    // The scan has no way to stop early, so after a first failure the remaining trailers are
    // ignored and that failure is the one reported.
    if (!trailer_ok) return;
    Lexer lex(doc.data_, at);
    auto o = lex.obj_at(0);
    if (!o) {
      trailer_ok = std::unexpected(o.error());
      return;
    }
    if (o->is_dict()) {
      // Merging goes key by key: a later trailer replaces the keys it has, and keys it lacks
      // survive from earlier ones.
      for (const auto& [k, v] : o->as_dict()) trailer.insert_or_assign(k, v);
    }
  });
  if (!trailer_ok) return std::unexpected(trailer_ok.error());

  // Cross-reference streams only fill what no classic trailer gave.
  for (std::int64_t num : xref_streams) {
    Obj o = doc.get(num);
    if (!o.is_stream()) continue;
    const Dict& d = o.as_stream().dict;
    if (!dget(d, "Type").is_name("XRef")) continue;
    for (const char* key : {"Root", "Encrypt"}) {
      // Once a key is filled, later cross-reference streams leave it alone, so the first one
      // holding it decides.
      if (d.contains(std::string_view(key)) && !trailer.contains(std::string_view(key))) {
        trailer.emplace(key, dget(d, key));
      }
    }
  }

  // This must wait until the cross-reference streams are merged, since Encrypt may appear only
  // there. An explicit null counts as not encrypted.
  if (trailer.contains(std::string_view("Encrypt")) && !dget(trailer, "Encrypt").is_null()) {
    return perr("encrypted");
  }

  auto root = doc.resolve(dget(trailer, "Root"));
  if (!root) return std::unexpected(root.error());
  if (root->is_dict()) {
    doc.catalog_ = root->dict_ptr();
  } else {
    // Without a usable Root, any dictionary of type Catalog will do, and the last one looked at
    // wins.
    auto consider = [&](std::int64_t num) {
      Obj o = doc.get(num);
      if (o.is_dict() && dget(o.as_dict(), "Type").is_name("Catalog")) doc.catalog_ = o.dict_ptr();
    };
    for (std::int64_t num : doc.order_) consider(num);
    // Members of object streams have no entry in order_, so they are reached through the cache.
    // Objects read by the first loop are cached as well and are looked at again.
    for (std::size_t i = 0; i < doc.cache_order_.size(); ++i) consider(doc.cache_order_[i]);
    if (!doc.catalog_) return perr("no document catalog found");
  }
  return doc;
}

PdfResult<std::vector<Page>> Document::pages() const {
  std::vector<Page> out;
  std::set<std::pair<std::int64_t, std::int64_t>> visited;
  auto none = std::make_shared<const Dict>();
  // The root starts with an empty dictionary as its inherited resources, so each Page gets a
  // non-null resources pointer. Dereferencing catalog_ relies on read having failed when no
  // catalog was found.
  auto r = walk(dget(*catalog_, "Pages"), none, 0, visited, out);
  if (!r) return std::unexpected(r.error());
  return out;
}

PdfResult<void> Document::walk(const Obj& node, const std::shared_ptr<const Dict>& inherited,
                               unsigned depth,
                               std::set<std::pair<std::int64_t, std::int64_t>>& visited,
                               std::vector<Page>& pages) const {
  if (node.is_ref()) {
    // A reference already visited is skipped without error, which breaks cycles in the tree and
    // also means that a page listed twice by the same reference appears once.
    if (!visited.emplace(node.as_ref().num, node.as_ref().gen).second) return {};
  }
  // Reaching a limit is not a failure: the caller gets the pages gathered so far.
  if (pages.size() >= max_pages || visited.size() > max_visited_refs) return {};
  auto resolved = resolve(node);
  if (!resolved) return std::unexpected(resolved.error());
  if (!resolved->is_dict() || depth > max_tree_depth) return {};
  const Dict& dict = resolved->as_dict();

  std::shared_ptr<const Dict> resources = inherited;
  // A node's own Resources replace the inherited ones whole, with no merging. A direct null counts
  // as absent and inherits, while any other value that is not a dictionary gives an empty set and
  // hides what was inherited.
  if (auto it = dict.find(std::string_view("Resources")); it != dict.end() && !it->second.is_null()) {
    auto res = resolve(it->second);
    if (!res) return std::unexpected(res.error());
    resources = res->is_dict() ? res->dict_ptr() : std::make_shared<const Dict>();
  }

  // Kids alone marks an inner node, even when Type is missing. Any other dictionary is taken as a
  // page, whatever its Type.
  if (dget(dict, "Type").is_name("Pages") || dict.contains(std::string_view("Kids"))) {
    auto kids = resolve(dget(dict, "Kids"));
    if (!kids) return std::unexpected(kids.error());
    if (kids->is_array()) {
      for (const Obj& kid : kids->as_array()) {
        auto r = walk(kid, resources, depth + 1, visited, pages);
        if (!r) return r;
      }
    }
    return {};
  }
  pages.push_back(Page{resolved->dict_ptr(), resources});
  return {};
}

PdfResult<Bytes> Document::decode(const Stream& s) const {
  auto filter = resolve(dget(s.dict, "Filter"));
  if (!filter) return std::unexpected(filter.error());
  Array filters;
  if (filter->is_array()) {
    filters = filter->as_array();
  } else if (filter->truthy()) {
    filters.push_back(*filter);
  }
  auto parm = resolve(dget(s.dict, "DecodeParms"));
  if (!parm) return std::unexpected(parm.error());
  // A single DecodeParms value, Null included, is repeated for each filter so that parms[i]
  // belongs to filters[i].
  Array parms = parm->is_array() ? parm->as_array() : Array(filters.size(), *parm);

  // Works on a copy because each filter replaces the data, while the stream may be shared through
  // the object cache.
  Bytes data = s.raw;
  const std::size_t steps = std::min(filters.size(), parms.size());
  for (std::size_t i = 0; i < steps; ++i) {
    auto f = resolve(filters[i]);
    if (!f) return std::unexpected(f.error());
    const bool named = f->is(Obj::Kind::Name);
    if (named && (f->text() == "FlateDecode" || f->text() == "Fl")) {
      auto inflated = flate_decode(ByteView(data));
      if (!inflated) return inflated;
      data = std::move(*inflated);
      auto p = resolve(parms[i]);
      if (!p) return std::unexpected(p.error());
      if (!p->is_dict()) continue;
      const Dict& pd = p->as_dict();
      const Obj& predictor = dget(pd, "Predictor");
      if (!predictor.truthy()) continue;
      auto pv = predictor.num();
      if (!pv) return std::unexpected(pv.error());
      // Values from 10 up are the PNG predictors; below that the inflated data is passed on as it
      // is.
      if (*pv < 10) continue;
      std::int64_t numbers[3];
      const char* keys[3] = {"Columns", "Colors", "BitsPerComponent"};
      const std::int64_t defaults[3] = {1, 1, 8};
      for (int k = 0; k < 3; ++k) {
        const Obj& v = dget(pd, keys[k]);
        if (v.is_null()) {
          numbers[k] = defaults[k];
        } else if (auto c = as_count(v)) {
          numbers[k] = *c;
        } else {
          return perr("not a number");
        }
      }
      // This gives the bytes in a row: 5 columns of 1 color at 8 bits make 40 bits, so 5 bytes.
      // The products saturate and a negative result becomes 0, so odd parameters cannot overflow.
      const std::int64_t bits = saturating_mul(saturating_mul(numbers[1], numbers[0]), numbers[2]);
      data = png_unpredict(ByteView(data), std::max<std::int64_t>(bits / 8, 0));
    } else if (named && (f->text() == "ASCIIHexDecode" || f->text() == "AHx")) {
      data = ascii_hex_decode(ByteView(data));
    } else if (named && (f->text() == "ASCII85Decode" || f->text() == "A85")) {
      auto decoded = ascii85_decode(ByteView(data));
      if (!decoded) return decoded;
      data = std::move(*decoded);
    } else {
      // An entry that is not a name ends up here as well, and the whole decode fails instead of
      // returning half-decoded data.
      return perr(cat("unsupported stream filter ", py_str(*f)));
    }
  }
  return data;
}

PdfResult<ByteView> Document::decode_into(const Stream& s, Bytes& scratch,
                                          Inflater& inflater) const {
  auto filter = resolve(dget(s.dict, "Filter"));
  if (!filter) return std::unexpected(filter.error());
  if (!filter->is_array() && !filter->truthy()) {
    // decode would check the parameters first, and a broken one fails there too.
    auto parm = resolve(dget(s.dict, "DecodeParms"));
    if (!parm) return std::unexpected(parm.error());
    // The view points into the stream itself and scratch is left untouched, so the caller must
    // keep the stream alive while using it.
    return ByteView(s.raw);
  }
  if (filter->is(Obj::Kind::Name) && (filter->text() == "FlateDecode" || filter->text() == "Fl")) {
    auto parm = resolve(dget(s.dict, "DecodeParms"));
    if (!parm) return std::unexpected(parm.error());
    // Parameters given as an array, or with a predictor set, need the general path, so they fall
    // through to decode.
    if (!parm->is_array() &&
        (!parm->is_dict() || !dget(parm->as_dict(), "Predictor").truthy())) {
      auto produced = inflater.decode_into(ByteView(s.raw), scratch);
      if (!produced) return std::unexpected(produced.error());
      // The view is cut to the count produced, not to the size of scratch, so callers must use the
      // returned view and not scratch itself.
      return ByteView(scratch.data(), *produced);
    }
  }
  auto data = decode(s);
  if (!data) return std::unexpected(data.error());
  scratch = std::move(*data);
  return ByteView(scratch);
}

std::shared_ptr<const Font> Document::cached_font(std::int64_t num) const {
  const auto it = fonts_.find(num);
  // A null pointer means that the font is not cached, not that it is unreadable.
  return it == fonts_.end() ? nullptr : it->second;
}

void Document::cache_font(std::int64_t num, std::shared_ptr<const Font> font) const {
  // emplace keeps the font already stored under a number. When the cache is full the new font is
  // dropped silently, so callers must go on using their own pointer.
  if (fonts_.size() < max_cached_fonts) fonts_.emplace(num, std::move(font));
}

}  // namespace vault_core::readers::pdf
