#include "readers/pdf/lines.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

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

PdfResult<std::vector<PageText>> extract(ByteView file) {
  auto doc = Document::open(Bytes(file.begin(), file.end()));
  if (!doc) return std::unexpected(doc.error());
  auto pages = doc->pages();
  if (!pages) return std::unexpected(pages.error());
  std::vector<PageText> out;
  out.reserve(pages->size());
  for (std::size_t i = 0; i < pages->size(); ++i) {
    auto text = page_text(*doc, (*pages)[i], i + 1);
    if (!text) return std::unexpected(text.error());
    out.push_back(std::move(*text));
  }
  return out;
}

PdfResult<PageText> page_text(const Document& doc, const Page& page, std::uint64_t number) {
  PageText out;
  out.page = number;
  auto contents = doc.resolve(dget(*page.dict, "Contents"));
  if (!contents) return std::unexpected(contents.error());
  Array parts = contents->is_array() ? contents->as_array() : Array{*contents};

  Bytes joined;
  std::uint64_t total = 0;
  bool first = true;
  for (const Obj& part : parts) {
    auto resolved = doc.resolve(part);
    if (!resolved) return std::unexpected(resolved.error());
    if (!resolved->is_stream()) continue;
    auto data = doc.decode(resolved->as_stream());
    if (!data) return std::unexpected(data.error());
    total += data->size() + 1;
    if (total > max_page_content) return perr("this page's content is too large");
    if (first) {
      // Most pages have one stream: it is taken as it is, not copied.
      joined = std::move(*data);
    } else {
      joined.push_back('\n');
      joined.insert(joined.end(), data->begin(), data->end());
    }
    first = false;
  }

  FormBudget budget;
  budget.bytes_left = joined.size() > max_page_content ? 0 : max_page_content - joined.size();
  auto r = run_content(doc, ByteView(joined), Obj::dict_shared(page.resources), identity_matrix,
                       out, 0, budget);
  if (!r) return std::unexpected(r.error());
  return out;
}

namespace {

// The total order of doubles: -NaN < -inf < ... < -0 < +0 < ... < inf < NaN.
std::int64_t total_key(double d) {
  auto bits = std::bit_cast<std::int64_t>(d);
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

double run_end(const Run& r) {
  if (r.x_end > r.x) return r.x_end;
  return r.x + static_cast<double>(char_count(r.text)) * r.size * 0.5;
}

}  // namespace

std::vector<Line> lines(const PageText& page) {
  std::vector<const Run*> runs;
  for (const Run& r : page.runs) {
    if (!py_strip(r.text).empty()) runs.push_back(&r);
  }
  std::stable_sort(runs.begin(), runs.end(), [](const Run* a, const Run* b) {
    const auto ay = total_key(a->y), by = total_key(b->y);
    if (ay != by) return ay > by;
    return total_key(a->x) < total_key(b->x);
  });

  std::vector<std::vector<const Run*>> rows;
  for (const Run* r : runs) {
    if (!rows.empty() &&
        std::fabs(rows.back().front()->y - r->y) <= std::max(0.35 * r->size, 1.5)) {
      rows.back().push_back(r);
    } else {
      rows.push_back({r});
    }
  }

  std::vector<Line> out;
  out.reserve(rows.size());
  for (auto& row : rows) {
    std::stable_sort(row.begin(), row.end(), [](const Run* a, const Run* b) {
      return total_key(a->x) < total_key(b->x);
    });
    Line line;
    line.y = row.front()->y;
    line.page = page.page;
    const Run* prev = nullptr;
    for (const Run* r : row) {
      const std::string_view trimmed = py_strip(r->text);
      if (prev == nullptr) {
        line.cells.push_back(Cell{r->x, std::string(trimmed)});
      } else {
        const double gap = r->x - run_end(*prev);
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
