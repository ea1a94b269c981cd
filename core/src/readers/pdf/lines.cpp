/*
 * Decodes each page's content into one stretch of bytes, has the content interpreter turn it into
 * positioned runs, and regroups those runs into lines of cells. Extracting goes through the page
 * loop, which opens the document, lists its pages and reuses one PageText and one set of buffers
 * for them. Regrouping is a separate step on a finished PageText: it sorts pointers to the runs by
 * height, cuts them into lines, then sorts each line from left to right and joins or splits cells
 * by the gaps.
 */
#include "readers/pdf/lines.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <span>

#include "base/text.h"

namespace vault_core::readers::pdf {

std::string Line::text() const {
  std::string out;
  for (const Cell& c : cells) {
    if (!out.empty()) out += ' ';
    out += c.text;
  }
  return out;
}

// Pages read before a failure have already been handed to `on_page` when the error comes back.
PdfResult<void> each_page(ByteView file, const std::function<void(PageText&)>& on_page) {
  auto doc = Document::open_view(file);
  if (!doc) return std::unexpected(doc.error());
  auto pages = doc->pages();
  if (!pages) return std::unexpected(pages.error());
  PageText text;
  PageBuffers buffers;
  for (std::size_t i = 0; i < pages->size(); ++i) {
    auto read = page_text(*doc, (*pages)[i], i + 1, text, buffers);
    if (!read) return read;
    on_page(text);
  }
  return {};
}

PdfResult<std::vector<PageText>> extract(ByteView file) {
  std::vector<PageText> out;
  // The move leaves the shared PageText unspecified, which is harmless only because page_text
  // resets its fields before the next page.
  auto read = each_page(file, [&](PageText& page) { out.push_back(std::move(page)); });
  if (!read) return std::unexpected(read.error());
  return out;
}

PdfResult<void> page_text(const Document& doc, const Page& page, std::uint64_t number,
                          PageText& out, PageBuffers& buffers) {
  out.runs.clear();
  out.page = number;
  out.unmapped_text = false;
  auto contents = doc.resolve(dget(*page.dict, "Contents"));
  if (!contents) return std::unexpected(contents.error());
  // A lone object is treated as an array of one. Parts that do not resolve to a stream are
  // skipped, so a page without content still runs, over zero bytes.
  const std::span<const Obj> parts =
      contents->is_array() ? std::span<const Obj>(contents->as_array())
                           : std::span<const Obj>(&*contents, 1);

  // Most pages have one stream: it is read where it was decoded, not copied. Several are
  // joined, one line feed between each two.
  ByteView content;
  std::size_t streams = 0;
  std::uint64_t total = 0;
  for (const Obj& part : parts) {
    auto resolved = doc.resolve(part);
    if (!resolved) return std::unexpected(resolved.error());
    if (!resolved->is_stream()) continue;
    // The first stream's bytes move out of the way before the buffer is decoded into again.
    if (streams == 1) buffers.joined.assign(content.begin(), content.end());
    auto data = doc.decode_into(resolved->as_stream(), buffers.decoded, buffers.content.inflater);
    if (!data) return std::unexpected(data.error());
    // The separator is counted for a lone stream too, so one stream may hold at most 67108863
    // bytes.
    total += data->size() + 1;
    if (total > max_page_content) return perr("this page's content is too large");
    if (streams == 0) {
      content = *data;
    } else {
      // The line feed keeps tokens apart where streams meet: "1" and "2" must not become "12".
      buffers.joined.push_back('\n');
      buffers.joined.insert(buffers.joined.end(), data->begin(), data->end());
    }
    ++streams;
  }
  // Until here `content` still views the first stream, whose buffer later streams were decoded
  // into.
  if (streams > 1) content = buffers.joined;

  FormBudget budget;
  // Forms get what the page's own content leaves of the limit: 4 MiB of content leaves 60 MiB. The
  // comparison keeps the unsigned subtraction from wrapping.
  budget.bytes_left = content.size() > max_page_content ? 0 : max_page_content - content.size();
  return run_content(doc, content, Obj::dict_shared(page.resources), identity_matrix, out, 0,
                     budget, buffers.content);
}

namespace {

// The total order of doubles: -NaN < -inf < ... < -0 < +0 < ... < inf < NaN.
std::int64_t total_key(double d) {
  auto bits = std::bit_cast<std::int64_t>(d);
  // For a negative number the mask flips every bit but the sign, so larger magnitudes sort lower;
  // for the rest it is zero. Plain `<` would not do, as a NaN breaks the ordering std::stable_sort
  // needs.
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

// Without a usable end, each character is taken as half the size wide: four characters of size 10
// at x 100 end at 120.
double run_end(const Run& r) {
  if (r.x_end > r.x) return r.x_end;
  return r.x + static_cast<double>(char_count(r.text)) * r.size * 0.5;
}

}  // namespace

std::vector<Line> lines(const PageText& page) {
  std::vector<const Run*> runs;
  runs.reserve(page.runs.size());
  for (const Run& r : page.runs) {
    if (!py_strip(r.text).empty()) runs.push_back(&r);
  }
  std::stable_sort(runs.begin(), runs.end(), [](const Run* a, const Run* b) {
    const auto ay = total_key(a->y), by = total_key(b->y);
    if (ay != by) return ay > by;
    return total_key(a->x) < total_key(b->x);
  });

  // Each line is a stretch of the sorted runs, from its first run up to the next line's.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // The distance is taken from the line's first run, not the previous one, so a line cannot
    // drift downwards. At size 10 the tolerance is 3.5: after 700, a run at 697 joins and one at
    // 694 starts a new line. The negated test makes a NaN start a line too.
    if (starts.empty() ||
        !(std::fabs(runs[starts.back()]->y - runs[i]->y) <= std::max(0.35 * runs[i]->size, 1.5))) {
      starts.push_back(i);
    }
  }

  std::vector<Line> out;
  out.reserve(starts.size());
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const auto first = runs.begin() + static_cast<std::ptrdiff_t>(starts[k]);
    const auto last = k + 1 < starts.size()
                          ? runs.begin() + static_cast<std::ptrdiff_t>(starts[k + 1])
                          : runs.end();
    // The first sort put height before x, so runs of slightly different height may still be out of
    // reading order.
    std::stable_sort(first, last, [](const Run* a, const Run* b) {
      return total_key(a->x) < total_key(b->x);
    });
    Line line;
    // This is the height of the leftmost run, not necessarily of the highest one.
    line.y = (*first)->y;
    line.page = page.page;
    const Run* prev = nullptr;
    for (auto it = first; it != last; ++it) {
      const Run* r = *it;
      const std::string_view trimmed = py_strip(r->text);
      if (prev == nullptr) {
        line.cells.push_back(Cell{r->x, std::string(trimmed)});
      } else {
        const double gap = r->x - run_end(*prev);
        // At size 10, a gap below 2.5 (overlaps included) glues the texts, one below 12 puts a
        // blank between them, and anything wider opens a new cell. A leading space, lost in
        // trimming, rules out glueing.
        if (gap < 0.25 * r->size && !r->text.starts_with(' ')) {
          line.cells.back().text += trimmed;
        } else if (gap < 1.2 * r->size) {
          line.cells.back().text += ' ';
          line.cells.back().text += trimmed;
        } else {
          line.cells.push_back(Cell{r->x, std::string(trimmed)});
        }
      }
      prev = r;
    }
    out.push_back(std::move(line));
  }
  return out;
}

}  // namespace vault_core::readers::pdf
