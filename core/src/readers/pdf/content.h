// The text-only interpreter of page content: follows the operators that select fonts, move the
// text position, change the transformation and show strings, descends into form XObjects, and
// records each piece of shown text as a `Run` with its position, size and end.
//
// Everything that only paints is ignored. Each call of `run_content` (a page's content, or one
// form) has its own text state, saved-matrix stack and font cache; only the `PageText` being
// filled and the page's `FormBudget` are shared between a page and the forms it draws. The
// budget, the nesting limit of 12 forms and the tokenizer's own limits bound the work any page
// can cause.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "readers/pdf/document.h"
#include "readers/pdf/filters.h"
#include "readers/pdf/font.h"
#include "readers/pdf/object.h"

namespace vault_core::readers::pdf {

// [a b c d e f], in PDF order.
using Matrix = std::array<double, 6>;
inline constexpr Matrix identity_matrix = {1, 0, 0, 1, 0, 0};

// m1 × m2.
Matrix mul(const Matrix& m1, const Matrix& m2);
// Rounded to the nearest hundredth (ties to even, on the exact value); non-finite unchanged.
double round2(double v);

// One piece of shown text, in page units (y grows upward), each number rounded by round2.
struct Run {
  std::string text;
  double x = 0;
  double y = 0;
  double size = 0;
  double x_end = 0;
};

// The text of one page: its runs in the order shown.
struct PageText {
  std::vector<Run> runs;
  std::uint64_t page = 0;
  // Set when a string was shown in a font whose text cannot be read.
  bool unmapped_text = false;

  // True when some run holds more than white space.
  bool has_text() const;
};

// What one page may still spend on forms: how many it may draw and how many decoded bytes.
struct FormBudget {
  static constexpr unsigned max_forms = 1000;
  unsigned forms_left = max_forms;
  std::uint64_t bytes_left = 0;
};

struct TextState {
  std::shared_ptr<const Font> font = std::make_shared<const Font>();
  double size = 1.0;
  double char_spacing = 0;
  double word_spacing = 0;
  double scale = 1.0;
  double leading = 0;
  double rise = 0;
  Matrix tm = identity_matrix;
  Matrix tlm = identity_matrix;
  Matrix ctm = identity_matrix;
};

inline constexpr unsigned max_form_depth = 12;

// One operand of an operator, or one item of an array operand, as the text walk uses it:
// numbers and booleans as their values, strings as bytes in the walk's buffer, arrays as a
// stretch of the walk's items. Anything else is known only by where it starts, and is read
// again as an object on the rare occasion it is needed (a font or form named by it).
struct Operand {
  enum class Kind : std::uint8_t { number, boolean, string, array, other };
  Kind kind = Kind::other;
  bool integer = false;
  double number = 0;       // a number's value; 1 or 0 for a boolean
  std::size_t begin = 0;   // where an operand starts in the content
  std::size_t at = 0;      // a string's first byte in `strings`, an array's first item in `items`
  std::size_t size = 0;    // how many bytes or items

  bool is_number() const { return kind == Kind::number || kind == Kind::boolean; }
};

// The room one walk works in: the operands gathered since the last operator, the items of
// array operands and the bytes of string operands (all emptied at each operator), the saved
// matrices, the fonts named so far, and the decoded content of a form walked at this depth.
struct WalkBuffers {
  std::vector<Operand> operands;
  std::vector<Operand> items;
  std::string strings;
  std::vector<Matrix> saved;
  std::vector<std::pair<std::string, std::shared_ptr<const Font>>> fonts;
  Bytes content;
};

// What walking content needs besides the content: a room for each form depth (a form's walk
// runs while the walks that drew it wait, each in its own), and the inflater that decodes
// streams. Kept from page to page, so that the room is reused instead of made and freed for
// every page and form.
struct ContentBuffers {
  std::array<WalkBuffers, max_form_depth + 2> walks;
  Inflater inflater;
};

// Interprets one content stream into `page`. Fails only when the resources cannot be resolved
// or the content holds an unterminated string or a broken array or dictionary operand.
PdfResult<void> run_content(const Document& doc, ByteView content, const Obj& resources,
                            const Matrix& ctm, PageText& page, unsigned depth, FormBudget& budget);
// The same in `buffers`, kept by the caller from one page to the next.
PdfResult<void> run_content(const Document& doc, ByteView content, const Obj& resources,
                            const Matrix& ctm, PageText& page, unsigned depth, FormBudget& budget,
                            ContentBuffers& buffers);

// Appends one run; nothing when there is no start matrix.
void emit(PageText& page, double font_size, double rise, const std::optional<Matrix>& start,
          std::string text, double end_x);

}  // namespace vault_core::readers::pdf
