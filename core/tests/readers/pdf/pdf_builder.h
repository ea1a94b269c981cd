// Builds small PDF files in tests, object by object, so each test shows the bytes it reads.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "readers/pdf/object.h"

namespace vault_core::readers::pdf {
// Test failures show objects in their text form.
inline void PrintTo(const Obj& o, std::ostream* os) { *os << py_str(o); }
}  // namespace vault_core::readers::pdf

namespace vault_core::readers::pdf::testing {

inline std::string zlib_compress(std::string_view data, bool header = true, int level = 9) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), level);
  out.resize(size);
  // Without its two-byte header (and its checksum) the data is raw deflate.
  return header ? out : out.substr(2, out.size() - 6);
}

// zlib data that inflates to `count` copies of `c`, made without holding them all in memory.
inline std::string zlib_repeat(char c, std::size_t count) {
  z_stream z{};
  deflateInit(&z, 1);
  const std::string block(1 << 20, c);
  std::string out;
  char buf[1 << 16];
  while (true) {
    const std::size_t n = std::min(count, block.size());
    count -= n;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
    z.avail_in = static_cast<uInt>(n);
    const int flush = count == 0 ? Z_FINISH : Z_NO_FLUSH;
    int rc;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      rc = deflate(&z, flush);
      out.append(buf, sizeof buf - z.avail_out);
    } while (z.avail_out == 0);
    if (flush == Z_FINISH && rc == Z_STREAM_END) break;
  }
  deflateEnd(&z);
  return out;
}

class PdfBuilder {
 public:
  explicit PdfBuilder(std::string head = "%PDF-1.4\n") : out_(std::move(head)) {}

  PdfBuilder& obj(long num, std::string_view body) {
    out_ += std::to_string(num) + " 0 obj\n" + std::string(body) + "\nendobj\n";
    return *this;
  }
  // A stream with a correct direct /Length; `dict` holds the other entries.
  PdfBuilder& stream(long num, std::string_view dict, std::string_view data) {
    out_ += std::to_string(num) + " 0 obj\n<<" + std::string(dict) +
            " /Length " + std::to_string(data.size()) + ">>\nstream\n" + std::string(data) +
            "\nendstream\nendobj\n";
    return *this;
  }
  PdfBuilder& raw(std::string_view text) {
    out_ += text;
    return *this;
  }
  PdfBuilder& trailer(std::string_view dict) {
    out_ += "trailer\n" + std::string(dict) + "\nstartxref\n0\n%%EOF\n";
    return *this;
  }
  // A catalog (1), one page tree node (2) and `pages` pages (3, 4, ...) with the trailer.
  PdfBuilder& simple(int pages = 1) {
    obj(1, "<</Type /Catalog /Pages 2 0 R>>");
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(3 + i) + " 0 R ";
    obj(2, "<</Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + ">>");
    for (int i = 0; i < pages; ++i) obj(3 + i, "<</Type /Page /Parent 2 0 R>>");
    return trailer("<</Root 1 0 R /Size " + std::to_string(3 + pages) + ">>");
  }

  const std::string& text() const { return out_; }
  Bytes bytes() const { return to_bytes(out_); }

 private:
  std::string out_;
};

}  // namespace vault_core::readers::pdf::testing
