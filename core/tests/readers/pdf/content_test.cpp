#include "readers/pdf/content.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <string>
#include <vector>

#include "pdf_builder.h"
#include "readers/pdf/lexer.h"

namespace vault_core::readers::pdf {
namespace {

using testing::PdfBuilder;

// Fonts: F1 widths all 500 (the default), F2 a composite font without a character map,
// F3 a composite font whose code 0x0020 is a blank; forms: X1 draws (Z) in F1, Self draws
// itself, M5 has a five-number matrix, Shift moves right by 50, Bad has an unterminated string.
std::string fixture() {
  auto form = [](long num, const std::string& dict, const std::string& data) {
    return std::to_string(num) + " 0 obj <</Subtype /Form " + dict + " /Length " +
           std::to_string(data.size()) + ">>\nstream\n" + data + "\nendstream endobj\n";
  };
  const std::string cmap = "beginbfchar <0020> <0020> <0041> <0041> endbfchar";
  return PdfBuilder()
      .simple()
      .obj(10, "<</Type /Font /Subtype /Type1>>")
      .obj(11, "<</Subtype /Type0 /DescendantFonts [<<>>]>>")
      .obj(12, "<</Subtype /Type0 /DescendantFonts [<</DW 500>>] /ToUnicode 13 0 R>>")
      .raw("13 0 obj <</Length " + std::to_string(cmap.size()) + ">>\nstream\n" + cmap +
           "\nendstream endobj\n")
      .raw(form(20, "", "BT /F1 10 Tf (Z) Tj ET"))
      .raw(form(21, "/Resources <</XObject <</Self 21 0 R>> /Font <</F1 10 0 R>>>>",
                "BT /F1 10 Tf (S) Tj ET /Self Do"))
      .raw(form(22, "/Matrix [1 0 0 1 50]", "BT (M) Tj ET"))
      .raw(form(23, "/Matrix [1 0 0 1 50 0]", "BT /F1 10 Tf (R) Tj ET"))
      .raw(form(24, "", "BT /F1 10 Tf (ok) Tj (broken"))
      .text();
}

const char* kResources =
    "<</Font <</F1 10 0 R /F2 11 0 R /F3 12 0 R /Bad 99 0 R>> "
    "/XObject <</X1 20 0 R /Self 21 0 R /M5 22 0 R /Shift 23 0 R /Bad 24 0 R /Img 13 0 R>>>>";

struct Result {
  PageText page;
  std::string error;
  FormBudget budget;
};

// One page's content run alone, or in `buffers` kept from the pages before.
Result run(const std::string& content, ContentBuffers* buffers = nullptr) {
  static const Document doc = *Document::open(to_bytes(fixture()));
  Lexer lex(kResources);
  Obj resources = *lex.obj_at(0);
  Result r;
  r.budget.bytes_left = 1 << 20;
  auto ok = buffers ? run_content(doc, as_bytes(content), resources, identity_matrix, r.page, 0,
                                  r.budget, *buffers)
                    : run_content(doc, as_bytes(content), resources, identity_matrix, r.page, 0,
                                  r.budget);
  if (!ok) r.error = ok.error().message;
  return r;
}

std::string runs_of(const std::string& content, ContentBuffers* buffers = nullptr) {
  Result r = run(content, buffers);
  std::string out;
  for (const Run& run : r.page.runs) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s@%g,%g s%g e%g", run.text.c_str(), run.x, run.y, run.size,
                  run.x_end);
    if (!out.empty()) out += " | ";
    out += buf;
  }
  if (!r.error.empty()) out += " !" + r.error;
  return out;
}

TEST(PdfContent, Runs) {
  struct Case {
    std::string content;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"BT /F1 12 Tf 100 700 Td (Hi) Tj ET", "Hi@100,700 s12 e112"},
      {"(AB) Tj", "AB@0,0 s1 e1"},
      {"2 0 0 2 0 0 cm BT /F1 10 Tf 10 0 Td (A) Tj ET", "A@20,0 s20 e30"},
      {"BT /F1 10 Tf 3 Ts 5 5 Td (A) Tj ET", "A@5,8 s10 e10"},
      {"BT /F1 10 Tf [(A) -200 (B)] TJ ET", "A@0,0 s10 e5 | B@7,0 s10 e12"},
      {"BT /F1 10 Tf [(A) -180 (B)] TJ ET", "AB@0,0 s10 e11.8"},
      {"BT /F1 10 Tf [(A) 120 (B)] TJ ET", "AB@0,0 s10 e8.8"},
      {"BT /F1 10 Tf [(A) -100] TJ ET", "A@0,0 s10 e6"},
      {"BT /F1 10 Tf 5 Tj (A) Tj ET", "A@-0.05,0 s10 e4.95"},
      {"BT /F1 10 Tf [5] TJ (A) Tj ET", "A@-0.05,0 s10 e4.95"},
      {"BT /F1 10 Tf 2 Tw (A B) Tj ET", "A B@0,0 s10 e17"},
      {"BT /F1 10 Tf 50 Tz 2 Tw 1 Tc [(A B) -1000 (C)] TJ ET", "A B@0,0 s10 e10 | C@15,0 s10 e18"},
      {"BT /F3 10 Tf 2 Tw <00200041> Tj ET", " A@0,0 s10 e12"},
      {"BT /F1 10 Tf 12 TL 1 2 (x) \" ET", "x@0,-12 s10 e7"},
      {"BT /F1 10 Tf 12 TL /N 2 (x) \" (y) Tj ET", "y@0,0 s10 e5"},
      {"BT /F1 10 Tf 12 TL (a) ' 0 -5 TD T* (b) Tj ET", "a@0,-12 s10 e5 | b@0,-22 s10 e5"},
      {"Q BT /F1 10 Tf 1 Td 1 2 3 4 5 cm /F1 Tf (A) Tj ET", "A@0,0 s10 e5"},
      {"q 2 0 0 2 0 0 cm /F1 9 Tf Q BT (A) Tj ET", "A@0,0 s9 e4.5"},
      {"BT /F1 10 Tf /Bad 20 Tf (A) Tj ET", "A@0,0 s20 e10"},
      {"BT /F1 10 Tf 1 0 0 1 7 9 Tm (A) Tj ET", "A@7,9 s10 e12"},
      {"BT /F1 10 Tf [1 2 (A)] TJ <</K [1]>> pop (B) Tj ET", "A@-0.03,0 s10 e4.97 | B@4.97,0 s10 e9.97"},
      {"BT /F1 10 Tf (A) Tj BI /W 1 ID \x01" "EI\x02 EI (B) Tj ET", "A@0,0 s10 e5 | B@5,0 s10 e10"},
      {"BT /F1 10 Tf BI ID (hidden) Tj EI (B) Tj ET", "B@0,0 s10 e5"},
      {"BT /F1 10 Tf (A) Tj BI ID (hidden) Tj", "A@0,0 s10 e5"},
      {"BT /F1 10 Tf (A) Tj BI ID xxEI (B) Tj ET", "A@0,0 s10 e5 | B@5,0 s10 e10"},
      {"BT (A) Tj /X1 Do ET", "A@0,0 s1 e0.5 | Z@0,0 s10 e5"},
      {"/Shift Do /M5 Do", "R@50,0 s10 e55"},
      {"/Bad Do (A) Tj", "ok@0,0 s10 e10 | A@0,0 s1 e0.5"},
      {"/Img Do /Missing Do (A) Tj", "A@0,0 s1 e0.5"},
      {"BT /F1 10 Tf (A) Tj (broken", "A@0,0 s10 e5 !unterminated string"},
      {"[1 (x", " !unterminated string"},
      // Operands read without building objects: references, booleans and nested objects in a
      // TJ array, escapes and odd hexadecimal digits, a dictionary operand.
      {"BT /F1 10 Tf [(A) 1 0 R (B)] TJ ET", "AB@0,0 s10 e10"},
      {"BT /F1 10 Tf [(A) 1 2 0 R (B)] TJ ET", "AB@0,0 s10 e9.99"},
      {"BT /F1 10 Tf [(A) true (B) false] TJ ET", "AB@0,0 s10 e9.99"},
      {"BT /F1 10 Tf [(A) [1] -300 <</K 1>> null /N (B)] TJ ET", "A@0,0 s10 e5 | B@8,0 s10 e13"},
      {"BT /F1 10 Tf [(A) [(B)] 2 0 R] TJ ET", "A@0,0 s10 e5"},
      {"BT /F1 10 Tf [(A) -300 (B) TJ ET", ""},
      {"BT /F1 10 Tf (\\101\\(B\\)) Tj <414> Tj ET", "A(B)@0,0 s10 e20 | A@@20,0 s10 e30"},
      {"BT /F1 10 Tf /P <</MCID 3 /Alt (x)>> BDC (A) Tj EMC ET", "A@0,0 s10 e5"},
      {"BT /F1 10 Tf 1 2 <</A [1 (x>> Tj ET", " !unterminated string"},
      {"BT /F1 10 Tf [(A) <</A (x] TJ ET", " !unterminated string"},
  };
  for (const auto& c : cases) EXPECT_EQ(runs_of(c.content), c.expected) << c.content;
}

TEST(PdfContent, UnmappedAndForms) {
  Result unmapped = run("BT /F2 10 Tf <0041> Tj ET");
  EXPECT_TRUE(unmapped.page.unmapped_text);
  EXPECT_TRUE(unmapped.page.runs.empty());
  EXPECT_FALSE(run("BT /F2 10 Tf ET").page.unmapped_text);

  // A form that draws itself: 12 levels are interpreted, the Do at the twelfth still takes one.
  Result self = run("/Self Do");
  EXPECT_EQ(self.page.runs.size(), 12u);
  EXPECT_EQ(self.budget.forms_left, 1000u - 13u);

  std::string many;
  for (int i = 0; i < 1001; ++i) many += "/X1 Do ";
  Result capped = run(many);
  EXPECT_EQ(capped.page.runs.size(), 1000u);
  EXPECT_EQ(capped.budget.forms_left, 0u);
}

// Pages read one after another in the same buffers read as each would alone: nothing a page
// leaves behind (operands and array items without their operator, a q without its Q, forms
// drawn twelve deep, a string that does not end) reaches the next.
TEST(PdfContent, BuffersKeptFromPageToPage) {
  const std::vector<std::string> pages = {
      "2 0 0 2 0 0 cm q BT /F1 10 Tf 1 2 (stale) [(x) 3",
      "Q Tj TJ BT (A) Tj ET",
      "/Self Do",
      "Q BT (A) Tj /X1 Do /Shift Do ET",
      "BT /F3 10 Tf 2 Tw <00200041> Tj /Bad Do (rest",
      "TJ (B) Tj",
  };
  ContentBuffers buffers;
  for (const auto& content : pages) {
    EXPECT_EQ(runs_of(content, &buffers), runs_of(content)) << content;
  }
  EXPECT_EQ(runs_of("Q Tj TJ BT (A) Tj ET"), "A@0,0 s1 e0.5");
}

TEST(PdfContent, MatrixAndRounding) {
  EXPECT_EQ(mul({1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}),
            (Matrix{25, 28, 57, 64, 100, 112}));
  EXPECT_EQ(round2(12.345), 12.35);
  EXPECT_EQ(round2(2.675), 2.67);
  EXPECT_EQ(round2(0.125), 0.12);
  EXPECT_EQ(round2(0.375), 0.38);
  EXPECT_EQ(round2(-1.005), -1.0);
  EXPECT_TRUE(std::isinf(round2(INFINITY)));
  EXPECT_EQ(round2(1e300), 1e300);
  // Text placed at binary fractions lands on exact ties, which go to the even hundredth; every
  // answer is the one printf's rounding of the exact value reads back as.
  for (int n = -4096; n <= 4096; ++n) {
    for (double step : {1.0 / 64, 1.0 / 1000, 0.1}) {
      const double v = n * step + (n % 7) * 100;
      char text[400];
      std::snprintf(text, sizeof text, "%.2f", v);
      ASSERT_EQ(round2(v), std::strtod(text, nullptr)) << v;
    }
  }
  // Decimal ties such as 0.125 are no binary fractions once divided by 100, so the product
  // lands a little off the tie: values a few units in the last place either side of each tie
  // still round as printf rounds their exact value, a zero keeping the sign.
  for (int k = -3000; k <= 3000; ++k) {
    double v = std::nextafter(std::nextafter((k + 0.5) / 100, -1e9), -1e9);
    for (int step = 0; step < 5; ++step, v = std::nextafter(v, 1e9)) {
      char text[400];
      std::snprintf(text, sizeof text, "%.2f", v);
      const double expected = std::strtod(text, nullptr);
      ASSERT_EQ(round2(v), expected) << v;
      ASSERT_EQ(std::signbit(round2(v)), std::signbit(expected)) << v;
    }
  }
}

}  // namespace
}  // namespace vault_core::readers::pdf
