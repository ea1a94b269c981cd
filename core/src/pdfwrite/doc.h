// A PDF document being written: US-letter pages of text in Helvetica and Helvetica-Bold, with
// headings, wrapped paragraphs and tables, a grey running header and a footer that carries the
// page number and count. `finish` assembles one uncompressed PDF 1.4 file in memory.
//
// Drawing goes to the last page, top to bottom: `y` is the current baseline (742 on a new
// page) and every operation but `text_at` moves it down, starting a new page first when what
// it needs does not fit above the bottom limit (y 74). Pages only grow at the end; nothing
// drawn is moved. The footer and header are written by `finish`, so the page count and the
// header hold on every page, also on pages made before `set_header`.
//
// No operation fails and every text is accepted: texts are UTF-8 and characters the fonts
// cannot show print as "?" (see pdfwrite/text.h). Content-stream numbers are written with
// std::to_chars, so no locale changes a byte of the file. Not thread-safe; one writer per
// document.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"

namespace vault_core::pdfwrite {

struct Page {
  // PDF operators; every piece the writer appends ends with a line feed.
  std::string content;
};

// Left: the text starts at the column's left edge. Right: it ends 4 points before the
// column's right edge.
enum class Align { Left, Right };

class Doc {
 public:
  // One empty page, no header, y at the top.
  Doc(std::string title, std::string footer);

  // Callers may read y and move it themselves (to leave room before a title, say).
  double y;

  void set_header(std::string header);
  void new_page();

  void text_at(double x, double y, std::string_view text, bool bold, double size);
  void heading(std::string_view text, double size);
  // Words split at Unicode white space (line breaks included) and filled greedily into lines
  // of the text width; a word wider than a line stands alone on its line, unbroken.
  void para(std::string_view text, double size);
  void table(std::span<const double> widths, std::span<const Align> aligns,
             std::span<const std::string> headers,
             std::span<const std::vector<std::string>> rows, double size);
  // Row i is bold and dark red when marked[i] is true; rows past the end of marked are not.
  // Columns are those of widths: cells beyond them are left out, a missing alignment is Left.
  void table_marked(std::span<const double> widths, std::span<const Align> aligns,
                    std::span<const std::string> headers,
                    std::span<const std::vector<std::string>> rows,
                    const std::vector<bool>& marked, double size);
  // A table of `count` rows, each asked of `row` only when it is drawn: `row(i, cells)` fills
  // `cells` (handed back from row to row, so their room is reused). The file is the one
  // `table` makes of the same rows, without every row's cells held at once.
  void table_made(std::span<const double> widths, std::span<const Align> aligns,
                  std::span<const std::string> headers, std::size_t count,
                  const std::function<void(std::size_t, std::vector<std::string>&)>& row,
                  double size);

  // The whole file; the document is used up.
  Bytes finish() &&;

  const std::vector<Page>& pages() const { return pages_; }
  const std::string& title() const { return title_; }
  const std::string& footer() const { return footer_; }
  const std::string& header() const { return header_; }

 private:
  void break_if_needed(double height);
  void draw_row(std::span<const double> widths, std::span<const Align> aligns,
                std::span<const std::string> cells, bool bold, bool marked, double size);
  void draw_header_row(std::span<const double> widths, std::span<const Align> aligns,
                       std::span<const std::string> headers, double size);
  void draw_table(std::span<const double> widths, std::span<const Align> aligns,
                  std::span<const std::string> headers, std::size_t count,
                  const std::function<std::span<const std::string>(std::size_t)>& row,
                  const std::vector<bool>& marked, double size);
  std::string& content() { return pages_.back().content; }

  std::vector<Page> pages_;
  std::string title_;
  std::string footer_;
  std::string header_;
};

}  // namespace vault_core::pdfwrite
