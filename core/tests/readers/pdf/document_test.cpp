#include "readers/pdf/document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf_builder.h"

namespace vault_core::readers::pdf {
namespace {

using testing::PdfBuilder;
using testing::zlib_compress;

Document open_ok(const std::string& text) {
  auto doc = Document::open(to_bytes(text));
  EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().message);
  if (!doc) return *Document::open(PdfBuilder().simple().bytes());
  return std::move(*doc);
}

std::string open_error(const std::string& text) {
  auto doc = Document::open(to_bytes(text));
  return doc ? "" : doc.error().message;
}

std::string raw_of(const Document& doc, long num) {
  Obj o = doc.get(num);
  if (!o.is_stream()) return "<not a stream>";
  return std::string(as_text(o.as_stream().raw));
}

TEST(PdfDocument, OpenFailures) {
  const std::string catalog = "1 0 obj <</Type /Catalog>> endobj\n";
  struct Case {
    std::string file;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"", "not a PDF file"},
      {"%PD", "not a PDF file"},
      {"\xEF\xBB\xBF%PDF-1.4\n" + catalog, "not a PDF file"},
      {std::string("\0%PDF-1.4\n", 10) + catalog, "not a PDF file"},
      {"hello %PDF-1.4\n" + catalog, "not a PDF file"},
      {"\n\r\t \x0B\x0C%PDF-1.4\n" + catalog, ""},
      {"%PDF-1.4\n1 0 obj <</Type /Pages>> endobj\n", "no document catalog found"},
      {"%PDF-1.4\n" + catalog + "trailer <</Encrypt 9 0 R>>", "encrypted"},
      {"%PDF-1.4\n" + catalog + "trailer <</Encrypt <</Filter /Standard>> >>", "encrypted"},
      {"%PDF-1.4\n" + catalog + "trailer <</Encrypt null>>", ""},
      // An indirect object is never itself a reference: "5 0 R" alone reads as the number 5.
      {"%PDF-1.4\n" + catalog + "5 0 obj 5 0 R endobj trailer <</Root 5 0 R>>", ""},
      {"%PDF-1.4\n" + catalog + "trailer <</Info (unterminated>>", "unterminated string"},
      {"%PDF-1.4\n" + catalog + "trailer <</Info <41>>", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(open_error(c.file), c.error) << c.file;
}

TEST(PdfDocument, ObjectsByScanning) {
  // A later header for the same number wins (an incremental update); the cross-reference table
  // points nowhere useful and is not read.
  std::string file = PdfBuilder()
                         .obj(4, "(old)")
                         .raw("xref\n0 5\n0000000000 65535 f \n0000099999 00000 n \n")
                         .simple()
                         .obj(4, "(new)")
                         .text();
  Document doc = open_ok(file);
  EXPECT_EQ(doc.get(4), Obj::str("new"));
  EXPECT_TRUE(doc.get(99).is_null());
  EXPECT_TRUE(doc.catalog().contains(std::string_view("Pages")));

  // Headers glued to other text still count where the pattern allows it.
  Document glued = open_ok("%PDF-1.4\nx7 0 obj 42 endobj 8 0 objx 1 endobj "
                           "1 0 obj<</Type/Catalog>>endobj 12 34 9 0 obj 9 endobj");
  EXPECT_EQ(glued.get(7), Obj::integer(42));
  EXPECT_TRUE(glued.get(8).is_null());
  EXPECT_EQ(glued.get(34), Obj());
  EXPECT_EQ(glued.get(9), Obj::integer(9));

  // A header number beyond 64 bits is ignored; an unreadable object reads as Null.
  Document odd = open_ok("%PDF-1.4\n99999999999999999999 0 obj 1 endobj\n"
                         "2 0 obj (broken endobj\n1 0 obj <</Type/Catalog>> endobj");
  EXPECT_TRUE(odd.get(2).is_null());
}

TEST(PdfDocument, ObjectStreams) {
  // Members: 10 -> (ten), 11 -> [1 2], 4 -> shadowed by its own header.
  const std::string members = "10 0 11 6 4 12 (ten) [1 2] (member4)";
  const std::string first = "/First 15";
  std::string file = PdfBuilder()
                         .simple()
                         .obj(4, "(own header)")
                         .stream(20, "/Type /ObjStm /N 3 " + first + " /Filter /FlateDecode",
                                 zlib_compress(members))
                         .stream(21, "/Type /ObjStm /N 1 /First 5", "10 0 (later)")
                         .text();
  Document doc = open_ok(file);
  EXPECT_EQ(doc.get(10), Obj::str("later"));
  EXPECT_EQ(doc.get(11), Obj::array({Obj::integer(1), Obj::integer(2)}));
  EXPECT_EQ(doc.get(4), Obj::str("own header"));

  // An object stream can hold the catalog; hostile N and First are clamped, not trusted.
  std::string packed = PdfBuilder()
                           .stream(5, "/Type /ObjStm /N 9223372036854775807 /First 4",
                                   "1 0 <</Type /Catalog /Pages 2 0 R>>")
                           .stream(6, "/Type /ObjStm /N 2.7 /First 99999999999999999999",
                                   "30 -9223372036854775807 31 5 (x)")
                           .obj(2, "<</Type /Pages /Kids [3 0 R]>>")
                           .obj(3, "<</Type /Page>>")
                           .trailer("<</Root 1 0 R>>")
                           .text();
  Document p = open_ok(packed);
  EXPECT_TRUE(dget(p.catalog(), "Pages").is_ref());
  EXPECT_EQ(p.pages()->size(), 1u);
  EXPECT_EQ(p.get(30), Obj::integer(30));  // position clamped to 0
  EXPECT_TRUE(p.get(31).is_null());         // position clamped to the end

  EXPECT_EQ(open_error(PdfBuilder().simple().stream(7, "/Type /ObjStm /N 1 /First 5", "50 0 (x")
                           .text()),
            "unterminated string");
}

TEST(PdfDocument, TrailersAndCrossReferenceStreams) {
  // Only a cross-reference stream names the root.
  std::string xref_only = PdfBuilder()
                              .obj(1, "<</Type /Catalog /Pages 2 0 R /Mark 1>>")
                              .obj(2, "<</Type /Pages /Kids []>>")
                              .stream(9, "/Type /XRef /Root 1 0 R /W [1 2 1]", "\x01\x02")
                              .text();
  Document doc = open_ok(xref_only);
  EXPECT_EQ(dget(doc.catalog(), "Mark"), Obj::integer(1));

  // A classic trailer wins over a cross-reference stream; later trailers win key by key.
  std::string both = PdfBuilder()
                         .obj(1, "<</Type /Catalog /Mark 1>>")
                         .obj(3, "<</Type /Catalog /Mark 3>>")
                         .obj(4, "<</Type /Catalog /Mark 4>>")
                         .stream(9, "/Type /XRef /Root 4 0 R", "")
                         .trailer("<</Root 1 0 R /Size 5>>")
                         .trailer("<</Root 3 0 R>>")
                         .text();
  EXPECT_EQ(dget(open_ok(both).catalog(), "Mark"), Obj::integer(3));

  EXPECT_EQ(open_error(PdfBuilder().obj(1, "<</Type /Catalog>>")
                           .stream(9, "/Type /XRef /Encrypt 8 0 R", "")
                           .text()),
            "encrypted");

  // No usable root: the last catalog in file order.
  std::string guess = PdfBuilder()
                          .obj(1, "<</Type /Catalog /Mark 1>>")
                          .obj(2, "<</Type /Catalog /Mark 2>>")
                          .obj(3, "<</Type /Font>>")
                          .trailer("<</Root 9 0 R>>")
                          .text();
  EXPECT_EQ(dget(open_ok(guess).catalog(), "Mark"), Obj::integer(2));
  // Any dictionary the root names is taken as it is.
  std::string font_root = PdfBuilder()
                              .obj(1, "<</Type /Catalog /Mark 1>>")
                              .obj(3, "<</Type /Font /Mark 3>>")
                              .trailer("<</Root 3 0 R>>")
                              .text();
  EXPECT_EQ(dget(open_ok(font_root).catalog(), "Mark"), Obj::integer(3));
}

TEST(PdfDocument, StreamLengths) {
  const std::string data = "BT (x) Tj ET";  // 12 bytes
  struct Case {
    std::string object;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"<</Length 12>>\nstream\n" + data + "\nendstream", data},
      {"<</Length 8 0 R>>\nstream\n" + data + "\nendstream", data},
      {"<</Length 5>>\nstream\n" + data + "\r\n\r\nendstream", data},
      {"<</Length 500>>\nstream\n" + data + "\nendstream", data},
      {"<</Length -3>>\nstream\n" + data + "\nendstream", data},
      {"<<>>\nstream\n" + data + "\nendstream", data},
      {"<</Length 12>>\nstream\r\n" + data + "\nendstream", data},
      {"<</Length 13>>\nstream\n\n" + data + "endstream", "\n" + data},
      {"<</Length 13>>\nstream\r" + data + "\n  \tendstream", data + "\n"},
      // The length is exact even when the data ends in a line end.
      {"<</Length 13>>\nstream\n" + data + "\n\nendstream", data + "\n"},
      {"<</Length 8 0 R>>stream\n" + data + "\nendstream", data},
      {"<</Length 1>> stream\nendstream", ""},
  };
  for (const auto& c : cases) {
    std::string file =
        PdfBuilder().simple().obj(8, "12").raw("5 0 obj\n" + c.object + "\nendobj\n").text();
    EXPECT_EQ(raw_of(open_ok(file), 5), c.expected) << c.object;
  }

  // A length that refers to its own stream stops after bounded nesting, then the data is found
  // by searching for "endstream".
  Document self = open_ok(PdfBuilder().simple().raw("5 0 obj <</Length 5 0 R>> stream\n" + data +
                                                    "\nendstream endobj\n").text());
  EXPECT_EQ(raw_of(self, 5), data);

  // No "endstream" anywhere: unreadable, so Null.
  Document cut = open_ok(PdfBuilder().simple().raw("5 0 obj <</Length 3>> stream\nabcdef").text());
  EXPECT_TRUE(cut.get(5).is_null());
  EXPECT_EQ(find(as_bytes("xxendstreamendstream"), 3), 11u);
  EXPECT_FALSE(find(as_bytes("endstrea"), 0).has_value());

  // A dictionary not followed by "stream" stays a dictionary.
  Document plain = open_ok(PdfBuilder().simple().obj(5, "<</A 1>> 6 0 obj").text());
  EXPECT_TRUE(plain.get(5).is_dict());
}

TEST(PdfDocument, References) {
  Document doc = open_ok(PdfBuilder()
                             .simple()
                             .obj(7, "<</Next 8 0 R>>")
                             .obj(8, "9 0 R")
                             .obj(9, "[1 2]")
                             .text());
  EXPECT_TRUE(doc.resolve(dget(doc.get(7).as_dict(), "Next"))->is_int());  // "9 0 R" alone is 9
  EXPECT_TRUE(doc.resolve(Obj::ref(77, 0))->is_null());
  EXPECT_EQ(doc.resolve(Obj::integer(5)), Obj::integer(5));

  // The chain count: 13 references are followed from a start of 0, the 14th is a loop.
  EXPECT_TRUE(doc.resolve(Obj::ref(9, 0), 12)->is_array());
  EXPECT_EQ(doc.resolve(Obj::ref(9, 0), 13).error().message, "reference loop");

  // Objects are parsed once and shared.
  Obj a = doc.get(9);
  Obj b = doc.get(9);
  EXPECT_EQ(&a.as_array(), &b.as_array());
}

std::vector<std::string> page_marks(const Document& doc) {
  std::vector<std::string> out;
  auto pages = doc.pages();
  EXPECT_TRUE(pages.has_value());
  if (!pages) return out;
  for (const Page& p : *pages) {
    const Obj& mark = dget(*p.dict, "Mark");
    std::string res = py_str(dget(*p.resources, "Font"));
    out.push_back((mark.is_null() ? std::string("?") : py_str(mark)) + ":" + res);
  }
  return out;
}

TEST(PdfDocument, PageTree) {
  // Resources pass down whole and are replaced, never merged; a kid that points back to its
  // parent is walked once; a non-dictionary kid is ignored.
  std::string file = PdfBuilder()
                         .obj(1, "<</Type /Catalog /Pages 2 0 R>>")
                         .obj(2, "<</Type /Pages /Resources <</Font /F0>> "
                                 "/Kids [3 0 R 4 0 R 2 0 R 5 0 R 3 0 R 9 0 R 6 0 R]>>")
                         .obj(3, "<</Type /Page /Mark 3>>")
                         .obj(4, "<</Type /Page /Mark 4 /Resources <<>>>>")
                         .obj(5, "(not a page)")
                         .obj(6, "<</Kids [7 0 R] /Resources 8 0 R>>")
                         .obj(7, "<</Mark 7>>")
                         .obj(8, "<</Font /F8>>")
                         .obj(9, "<</Type /Pages /Resources 42>>")
                         .trailer("<</Root 1 0 R>>")
                         .text();
  EXPECT_EQ(page_marks(open_ok(file)),
            (std::vector<std::string>{"3:F0", "4:Null", "7:F8"}));

  // Direct kids (no references) and a missing tree.
  Document direct = open_ok("%PDF-1.4\n1 0 obj <</Type /Catalog /Pages <</Kids [<</Mark 1>> "
                            "<</Mark 2>>]>> >> endobj");
  EXPECT_EQ(page_marks(direct), (std::vector<std::string>{"1:Null", "2:Null"}));
  Document none = open_ok("%PDF-1.4\n1 0 obj <</Type /Catalog>> endobj");
  EXPECT_TRUE(none.pages()->empty());
}

TEST(PdfDocument, PageTreeLimits) {
  EXPECT_EQ(open_ok(PdfBuilder().simple(2500).text()).pages()->size(), 2000u);

  // A chain of nested nodes deeper than the tree allows stops silently.
  PdfBuilder deep;
  deep.obj(1, "<</Type /Catalog /Pages 2 0 R>>");
  for (int i = 2; i < 80; ++i) deep.obj(i, "<</Kids [" + std::to_string(i + 1) + " 0 R]>>");
  deep.obj(80, "<</Mark 80>>");
  EXPECT_TRUE(open_ok(deep.text()).pages()->empty());

  PdfBuilder shallow;
  shallow.obj(1, "<</Type /Catalog /Pages 2 0 R>>");
  for (int i = 2; i < 66; ++i) shallow.obj(i, "<</Kids [" + std::to_string(i + 1) + " 0 R]>>");
  shallow.obj(66, "<</Mark 66>>");
  EXPECT_EQ(open_ok(shallow.text()).pages()->size(), 1u);

  // More than 8000 distinct references: the rest of the tree is passed over.
  std::string kids;
  for (int i = 0; i < 9000; ++i) kids += std::to_string(100000 + i) + " 0 R ";
  Document wide = open_ok("%PDF-1.4\n1 0 obj <</Type /Catalog /Pages 2 0 R>> endobj "
                          "2 0 obj <</Kids [" + kids + " 3 0 R]>> endobj "
                          "3 0 obj <</Mark 3>> endobj");
  EXPECT_TRUE(wide.pages()->empty());
}

}  // namespace
}  // namespace vault_core::readers::pdf
