// A PDF file's text, page by page, and the lines a reader sees on each page.
//
// `extract` runs every page's content through the interpreter and returns the shown runs;
// `lines` rebuilds one page's lines from its runs: runs on one baseline (within a tolerance
// that follows the size of the run being placed) form a line, and runs that touch or nearly
// touch form one cell of it, so a statement's table comes back as lines of positioned cells.
// Both are plain functions over values; `lines` leaves its PageText unchanged.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "readers/pdf/content.h"
#include "readers/pdf/document.h"
#include "readers/pdf/filters.h"

namespace vault_core::readers::pdf {

// One part of a line: where it starts and its text (trimmed, never empty).
struct Cell {
  double x = 0;
  std::string text;
};

struct Line {
  double y = 0;
  std::vector<Cell> cells;
  std::uint64_t page = 0;

  // The cells' texts joined with one blank.
  std::string text() const;
};

// The most decoded content one page may have, its streams and their separators counted.
inline constexpr std::uint64_t max_page_content = std::uint64_t{64} << 20;

// Every page's runs, in page-tree order, numbered from 1; the first failure ends the work.
PdfResult<std::vector<PageText>> extract(ByteView file);

// The same pages handed to `on_page` one at a time, as each is read. The PageText and the
// buffers behind it are reused from page to page, so `on_page` takes what it keeps (it may move
// it out).
PdfResult<void> each_page(ByteView file, const std::function<void(PageText&)>& on_page);

// What reading a page's content needs besides the page: its decoded streams and the room the
// walk over them works in (with the inflater that decodes them). Kept from page to page, so
// that their room is reused instead of made and freed for every page.
struct PageBuffers {
  Bytes decoded;
  Bytes joined;
  ContentBuffers content;
};

// One page's runs, from its dictionary and the resources that apply to it, into `out` (whose
// runs are replaced).
PdfResult<void> page_text(const Document& doc, const Page& page, std::uint64_t number,
                          PageText& out, PageBuffers& buffers);

// The page's lines from the top of the page down.
std::vector<Line> lines(const PageText& page);

}  // namespace vault_core::readers::pdf
