#include "pdfwrite/doc.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "base/text.h"
#include "pdfwrite/text.h"

namespace vault_core::pdfwrite {

namespace {

constexpr double kPageWidth = 612;
constexpr double kPageHeight = 792;
constexpr double kLeft = 50;
constexpr double kTextWidth = 512;
constexpr double kTop = 742;
constexpr double kBottom = 74;
constexpr double kHeaderY = 764;
constexpr double kFooterY = 44;
constexpr double kCellPadding = 4;

// The whole number of hundredths nearest to v, when v is well away from a tie between two of
// them: then v × 100, off from the exact product by far less than the distance to the tie,
// rounds to the same whole number as the exact value does, and the digits are those that
// to_chars would print. Tables print hundreds of thousands of numbers, so the common case
// skips the general conversion.
std::optional<std::uint64_t> hundredths(double v) {
  const double r = std::fabs(v) * 100.0;
  if (!(r < 1e11)) return std::nullopt;
  const double k = std::nearbyint(r);
  if (std::fabs(r - k) >= 0.49) return std::nullopt;
  return static_cast<std::uint64_t>(k);
}

// Appends n / 100 with `places` decimals (0, 1 or 2 of the two hundredths digits).
void put_hundredths(std::string& out, bool negative, std::uint64_t n, int places) {
  char buf[32];
  char* end = buf + sizeof buf;
  char* p = end;
  const unsigned cents = static_cast<unsigned>(n % 100);
  if (places == 2) *--p = static_cast<char>('0' + cents % 10);
  if (places >= 1) {
    *--p = static_cast<char>('0' + cents / 10);
    *--p = '.';
  }
  std::uint64_t whole = n / 100;
  do {
    *--p = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  if (negative) *--p = '-';
  out.append(p, end);
}

// The shortest decimal text that reads back as the same number, never in exponent form and
// without a trailing ".0" (8 is "8", 7.5 is "7.5").
void put_num(std::string& out, double v) {
  // A number that is exactly some hundredths prints as those, without trailing zeros: no
  // shorter text could name the same double.
  if (const auto n = hundredths(v); n && static_cast<double>(*n) / 100 == std::fabs(v)) {
    put_hundredths(out, std::signbit(v), *n, *n % 100 == 0 ? 0 : *n % 10 == 0 ? 1 : 2);
    return;
  }
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  out.append(buf, res.ptr);
}

// Fixed point with exactly two decimals (50 is "50.00").
void put_num2(std::string& out, double v) {
  if (const auto n = hundredths(v)) {
    put_hundredths(out, std::signbit(v), *n, 2);
    return;
  }
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  out.append(buf, res.ptr);
}

void put_uint(std::string& out, std::size_t v) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

// Ten digits with leading zeros, as every cross-reference entry needs.
void put_offset(std::string& out, std::size_t v) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  const std::size_t digits = static_cast<std::size_t>(res.ptr - buf);
  if (digits < 10) out.append(10 - digits, '0');
  out.append(buf, res.ptr);
}

}  // namespace

Doc::Doc(std::string title, std::string footer)
    : y(kTop), pages_(1), title_(std::move(title)), footer_(std::move(footer)) {}

void Doc::set_header(std::string header) { header_ = std::move(header); }

void Doc::new_page() {
  // Pages of one document are alike: room for as much as the last one took spares the new
  // page's text its regrowth copies.
  const std::size_t last = pages_.empty() ? 0 : pages_.back().content.size();
  pages_.emplace_back();
  pages_.back().content.reserve(last + last / 8);
  y = kTop;
}

void Doc::break_if_needed(double height) {
  if (height > y - kBottom) new_page();
}

void Doc::text_at(double x, double at_y, std::string_view text, bool bold, double size) {
  std::string& out = content();
  out += bold ? "BT /F2 " : "BT /F1 ";
  put_num(out, size);
  out += " Tf ";
  put_num2(out, x);
  out += ' ';
  put_num2(out, at_y);
  out += " Td (";
  append_escaped(out, text);
  out += ") Tj ET\n";
}

void Doc::heading(std::string_view text, double size) {
  break_if_needed(2.5 * size + 48);
  y -= 0.6 * size;
  text_at(kLeft, y, text, true, size);
  y -= 0.9 * size;
}

void Doc::para(std::string_view text, double size) {
  std::vector<std::string> lines;
  std::string line;
  std::string word;
  const auto add_word = [&] {
    if (word.empty()) return;
    if (line.empty()) {
      line = std::move(word);
    } else if (text_width(line + " " + word, false, size) > kTextWidth) {
      lines.push_back(std::move(line));
      line = std::move(word);
    } else {
      line += ' ';
      line += word;
    }
    word.clear();
  };
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = next_char(text, pos);
    if (is_white_space(c)) {
      add_word();
    } else {
      word.append(text.substr(start, pos - start));
    }
  }
  add_word();
  if (!line.empty()) lines.push_back(std::move(line));

  for (const std::string& l : lines) {
    break_if_needed(1.4 * size);
    text_at(kLeft, y, l, false, size);
    y -= 1.35 * size;
  }
  y -= 0.4 * size;
}

void Doc::draw_row(std::span<const double> widths, std::span<const Align> aligns,
                   std::span<const std::string> cells, bool bold, bool marked, double size) {
  if (marked) content() += "0.70 0.10 0.10 rg\n";
  double x = kLeft;
  const std::size_t columns = std::min(cells.size(), widths.size());
  for (std::size_t i = 0; i < columns; ++i) {
    const double room = widths[i] - kCellPadding;
    // Most cells fit; only those that do not are copied to be shortened.
    std::string shortened;
    std::string_view shown = cells[i];
    double width = text_width(shown, bold, size);
    if (width > room) {
      shortened = fit(shown, bold, size, room);
      shown = shortened;
      width = text_width(shown, bold, size);
    }
    const Align align = i < aligns.size() ? aligns[i] : Align::Left;
    text_at(align == Align::Right ? x + room - width : x, y, shown, bold, size);
    x += widths[i];
  }
  if (marked) content() += "0 g\n";
  y -= 1.45 * size;
}

void Doc::draw_header_row(std::span<const double> widths, std::span<const Align> aligns,
                          std::span<const std::string> headers, double size) {
  draw_row(widths, aligns, headers, true, false, size);
  std::string& out = content();
  const double rule = y + 1.1 * size;
  out += "0.75 G 0.5 w ";
  put_num(out, kLeft);
  out += ' ';
  put_num2(out, rule);
  out += " m ";
  put_num2(out, kLeft + kTextWidth);
  out += ' ';
  put_num2(out, rule);
  out += " l S 0 G\n";
}

void Doc::table(std::span<const double> widths, std::span<const Align> aligns,
                std::span<const std::string> headers,
                std::span<const std::vector<std::string>> rows, double size) {
  table_marked(widths, aligns, headers, rows, {}, size);
}

void Doc::table_marked(std::span<const double> widths, std::span<const Align> aligns,
                       std::span<const std::string> headers,
                       std::span<const std::vector<std::string>> rows,
                       const std::vector<bool>& marked, double size) {
  draw_table(
      widths, aligns, headers, rows.size(),
      [rows](std::size_t i) { return std::span<const std::string>(rows[i]); }, marked, size);
}

void Doc::table_made(std::span<const double> widths, std::span<const Align> aligns,
                     std::span<const std::string> headers, std::size_t count,
                     const std::function<void(std::size_t, std::vector<std::string>&)>& row,
                     double size) {
  std::vector<std::string> cells;
  draw_table(
      widths, aligns, headers, count,
      [&](std::size_t i) {
        row(i, cells);
        return std::span<const std::string>(cells);
      },
      {}, size);
}

void Doc::draw_table(std::span<const double> widths, std::span<const Align> aligns,
                     std::span<const std::string> headers, std::size_t count,
                     const std::function<std::span<const std::string>(std::size_t)>& row,
                     const std::vector<bool>& marked, double size) {
  const double row_height = 1.45 * size;
  break_if_needed(3 * row_height);
  draw_header_row(widths, aligns, headers, size);
  for (std::size_t i = 0; i < count; ++i) {
    if (row_height > y - kBottom) {
      new_page();
      draw_header_row(widths, aligns, headers, size);
    }
    const bool mark = i < marked.size() && marked[i];
    draw_row(widths, aligns, row(i), mark, mark, size);
  }
  y -= 0.6 * size;
}

Bytes Doc::finish() && {
  const std::size_t page_count = pages_.size();
  for (std::size_t n = 1; n <= page_count; ++n) {
    std::string& out = pages_[n - 1].content;
    std::string footer = footer_;
    footer += "   Page ";
    put_uint(footer, n);
    footer += " of ";
    put_uint(footer, page_count);
    out += "BT /F1 7.5 Tf ";
    put_num(out, kLeft);
    out += ' ';
    put_num2(out, kFooterY);
    out += " Td (";
    out += escape(footer);
    out += ") Tj ET\n";
    if (!header_.empty()) {
      out += "0.4 g BT /F1 7.5 Tf ";
      put_num(out, kLeft);
      out += ' ';
      put_num2(out, kHeaderY);
      out += " Td (";
      out += escape(header_);
      out += ") Tj ET 0 g\n";
    }
  }

  // The file is written once into a buffer reserved for all of it; each page's content is
  // released as soon as it is copied, so the document is not held twice.
  // Room for each page's content, its two objects' own text and its two cross-reference
  // entries, and its entry in the page list, so the buffer never grows.
  std::size_t total = 1024 + title_.size();
  for (const Page& p : pages_) total += p.content.size() + 512;
  Bytes file;
  file.reserve(total);
  const auto put = [&file](std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    file.insert(file.end(), bytes, bytes + text.size());
  };
  std::vector<std::size_t> offsets;
  offsets.reserve(5 + 2 * page_count);
  std::string piece;
  const auto begin_object = [&] {
    offsets.push_back(file.size());
    piece.clear();
    put_uint(piece, offsets.size());
    piece += " 0 obj\n";
    put(piece);
  };
  const auto object = [&](std::string_view text) {
    begin_object();
    put(text);
    put("\nendobj\n");
  };

  put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  object("<< /Type /Catalog /Pages 2 0 R >>");
  std::string pages = "<< /Type /Pages /Kids [";
  for (std::size_t i = 0; i < page_count; ++i) {
    if (i > 0) pages += ' ';
    put_uint(pages, 6 + 2 * i);
    pages += " 0 R";
  }
  pages += "] /Count ";
  put_uint(pages, page_count);
  pages += " >>";
  object(pages);
  object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  object(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
  object("<< /Title (" + escape(title_) + ") /Producer (Corvelle) >>");
  for (std::size_t i = 0; i < page_count; ++i) {
    std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
    put_num(page, kPageWidth);
    page += ' ';
    put_num(page, kPageHeight);
    page += "] /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /Contents ";
    put_uint(page, 7 + 2 * i);
    page += " 0 R >>";
    object(page);

    std::string& content = pages_[i].content;
    begin_object();
    std::string length = "<< /Length ";
    put_uint(length, content.size());
    length += " >>\nstream\n";
    put(length);
    put(content);
    put("\nendstream\nendobj\n");
    std::string().swap(content);
  }

  const std::size_t xref = file.size();
  std::string tail = "xref\n0 ";
  put_uint(tail, offsets.size() + 1);
  tail += "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    put_offset(tail, offset);
    tail += " 00000 n \n";
  }
  tail += "trailer\n<< /Size ";
  put_uint(tail, offsets.size() + 1);
  tail += " /Root 1 0 R /Info 5 0 R >>\nstartxref\n";
  put_uint(tail, xref);
  tail += "\n%%EOF\n";
  put(tail);
  return file;
}

}  // namespace vault_core::pdfwrite
