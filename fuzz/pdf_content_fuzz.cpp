// Page content over any bytes, interpreted against a small fixed document whose resources hold
// a simple font, a two-byte font with a character map and a form, then rebuilt into lines the
// way the statement reader does. Nothing may crash, read out of bounds or run without bound.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "readers/pdf/content.h"
#include "readers/pdf/document.h"
#include "readers/pdf/lines.h"

using namespace vault_core;
using namespace vault_core::readers::pdf;

namespace {

std::string object(int num, const std::string& body) {
  return std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
}

std::string stream(int num, const std::string& dict, const std::string& data) {
  return std::to_string(num) + " 0 obj\n<<" + dict + " /Length " + std::to_string(data.size()) +
         ">>\nstream\n" + data + "\nendstream\nendobj\n";
}

// The resources every input runs against; opened once.
struct Fixture {
  std::optional<Document> doc;
  Obj resources;

  Fixture() {
    const std::string cmap =
        "begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange "
        "2 beginbfchar <0041> <0041> <0042> <00E9> endbfchar "
        "1 beginbfrange <0030> <0039> <0030> endbfrange endcmap";
    std::string pdf = "%PDF-1.4\n" + object(1, "<</Type /Catalog /Pages 2 0 R>>") +
                      object(2, "<</Type /Pages /Kids [3 0 R] /Count 1>>") +
                      object(3,
                             "<</Type /Page /Parent 2 0 R /Resources <</Font <</F1 4 0 R /F2 5 0 R>> "
                             "/XObject <</X1 7 0 R>>>>>>") +
                      object(4,
                             "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 "
                             "/Widths [250 300 400] /Encoding <</Differences [65 /Euro /quoteright]>>>>") +
                      object(5, "<</Type /Font /Subtype /Type0 /ToUnicode 6 0 R /DW 600>>") +
                      stream(6, "", cmap) +
                      stream(7, "/Type /XObject /Subtype /Form /Resources <</Font <</F1 4 0 R>>>>",
                             "BT /F1 9 Tf 1 0 0 1 5 5 Tm (form) Tj ET") +
                      "trailer\n<</Root 1 0 R>>\n";
    auto opened = Document::open(Bytes(pdf.begin(), pdf.end()));
    if (!opened) __builtin_trap();
    auto pages = opened->pages();
    if (!pages || pages->empty()) __builtin_trap();
    resources = Obj::dict_shared((*pages)[0].resources);
    doc.emplace(std::move(*opened));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Fixture fixture;
  PageText page;
  FormBudget budget;
  budget.bytes_left = 1 << 20;
  if (!run_content(*fixture.doc, ByteView(data, size), fixture.resources, identity_matrix, page, 0,
                   budget))
    return 0;
  for (const Line& line : lines(page)) (void)line.text();
  return 0;
}
