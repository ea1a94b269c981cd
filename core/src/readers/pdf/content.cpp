#include "readers/pdf/content.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/text.h"
#include "readers/pdf/lexer.h"

namespace vault_core::readers::pdf {

Matrix mul(const Matrix& m1, const Matrix& m2) {
  const auto& [a1, b1, c1, d1, e1, f1] = m1;
  const auto& [a2, b2, c2, d2, e2, f2] = m2;
  return {a1 * a2 + b1 * c2, a1 * b2 + b1 * d2, c1 * a2 + d1 * c2,
          c1 * b2 + d1 * d2, e1 * a2 + f1 * c2 + e2, e1 * b2 + f1 * d2 + f2};
}

double round2(double v) {
  if (!std::isfinite(v)) return v;
  if (std::fabs(v) < 1e12) {
    // v × 100 is exactly r + e: the product rounded, and its rounding error, which fma gives
    // exactly. Away from a tie r alone rounds to the same whole number of hundredths as the
    // exact value; k / 100 is then the double nearest to that decimal, as reading the text
    // back would give.
    const double r = v * 100.0;
    double k = std::nearbyint(r);
    if (std::fabs(r - k) >= 0.49) {
      // Near a tie, the exact value's side of the half below..below + 1 decides. r's distance
      // from the half is exact (the two are within a factor of two of each other), and adding
      // e keeps the sign of the exact sum, zero only on an exact tie, which goes to the even
      // neighbour as printf's rounding does.
      const double below = std::floor(r);
      const double side = (r - (below + 0.5)) + std::fma(v, 100.0, -r);
      if (side > 0) k = below + 1;
      else if (side < 0) k = below;
      else k = std::fmod(below, 2.0) == 0 ? below : below + 1;
    }
    // A hundredth rounded to zero keeps the sign of v, as "-0.00" reads back.
    return std::copysign(k / 100.0, v);
  }
  // printf rounds the exact binary value, ties to even; 400 bytes hold any finite double.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return std::strtod(buf, nullptr);
}

bool PageText::has_text() const {
  for (const Run& r : runs) {
    if (!py_strip(r.text).empty()) return true;
  }
  return false;
}

void emit(PageText& page, double font_size, double rise, const std::optional<Matrix>& start,
          std::string text, double end_x) {
  if (!start) return;
  const Matrix& s = *start;
  double size = std::fabs(font_size * (s[3] != 0 ? s[3] : s[0]));
  if (size == 0) size = font_size;
  page.runs.push_back(Run{std::move(text), round2(s[4]), round2(rise + s[5]), round2(size),
                          round2(end_x)});
}

namespace {

double pen_x(const TextState& st) { return st.tm[4] * st.ctm[0] + st.tm[5] * st.ctm[2] + st.ctm[4]; }

void translate(Matrix& tm, double tx) { tm = mul({1, 0, 0, 1, tx, 0}, tm); }

const std::shared_ptr<const Dict>& empty_dict() {
  static const auto empty = std::make_shared<const Dict>();
  return empty;
}

// The operators the text walk acts on, told apart by their bytes once, so that each operator
// costs one switch instead of a row of string comparisons.
enum class Op {
  other, t_true, t_false, t_null, Tj, TJ, Td, TD, Tf, Tm, cm, BT, Tstar, q, Q, Tc, Tw, Tz, TL, Ts,
  quote, dquote, BI, Do
};

Op op_of(std::string_view op) {
  if (op.size() == 1) {
    switch (op[0]) {
      case 'q': return Op::q;
      case 'Q': return Op::Q;
      case '\'': return Op::quote;
      case '"': return Op::dquote;
      default: return Op::other;
    }
  }
  if (op.size() == 2) {
    const auto pair = [](char a, char b) {
      return static_cast<unsigned>(static_cast<unsigned char>(a)) << 8 | static_cast<unsigned char>(b);
    };
    switch (pair(op[0], op[1])) {
      case pair('T', 'j'): return Op::Tj;
      case pair('T', 'J'): return Op::TJ;
      case pair('T', 'd'): return Op::Td;
      case pair('T', 'D'): return Op::TD;
      case pair('T', 'f'): return Op::Tf;
      case pair('T', 'm'): return Op::Tm;
      case pair('c', 'm'): return Op::cm;
      case pair('B', 'T'): return Op::BT;
      case pair('T', '*'): return Op::Tstar;
      case pair('T', 'c'): return Op::Tc;
      case pair('T', 'w'): return Op::Tw;
      case pair('T', 'z'): return Op::Tz;
      case pair('T', 'L'): return Op::TL;
      case pair('T', 's'): return Op::Ts;
      case pair('B', 'I'): return Op::BI;
      case pair('D', 'o'): return Op::Do;
      default: return Op::other;
    }
  }
  if (op == "true") return Op::t_true;
  if (op == "false") return Op::t_false;
  if (op == "null") return Op::t_null;
  return Op::other;
}

// The text walk of one content stream: the operands since the last operator are gathered,
// then the operator acts on them. The operands, array items and string bytes live in buffers
// that are emptied, not freed, at each operator, and kept for the next page (the room of the
// walk's form depth in ContentBuffers).
class TextWalk {
 public:
  TextWalk(const Document& doc, ByteView content, const Matrix& ctm, PageText& page,
           unsigned depth, FormBudget& budget, ContentBuffers& buffers)
      : doc_(doc), content_(content), lex_(content), page_(page), depth_(depth), budget_(budget),
        buffers_(buffers), room_(buffers.walks[depth]), saved_(room_.saved),
        font_cache_(room_.fonts), operands_(room_.operands), items_(room_.items),
        strings_(room_.strings) {
    st_.ctm = ctm;
    saved_.clear();
    font_cache_.clear();
    operands_.clear();
    items_.clear();
    strings_.clear();
  }

  PdfResult<void> run(const Obj& resources);

 private:
  // Reads the items of the array whose "[" starts at `begin` into items_.
  PdfResult<void> read_array(std::size_t begin);
  // Acts on one operator; false when the rest of the content is to be passed over.
  bool apply(Op op);
  void show(std::span<const Operand> items);
  std::string_view bytes(const Operand& o) const { return {strings_.data() + o.at, o.size}; }
  // The operand's text as an object's text form (a name's text), read again from the content.
  std::string name_of(const Operand& o) const;
  // The last N operands as numbers, or nothing when there are fewer or one is not a number.
  template <std::size_t N>
  std::optional<std::array<double, N>> numbers() const;
  void set_font(double size, const std::string& name);
  void draw_form(const std::string& name);

  const Document& doc_;
  ByteView content_;
  ContentLexer lex_;
  PageText& page_;
  unsigned depth_;
  FormBudget& budget_;
  std::shared_ptr<const Dict> res_dict_ = empty_dict();
  std::shared_ptr<const Dict> fonts_ = empty_dict();
  std::shared_ptr<const Dict> xobjects_ = empty_dict();
  ContentBuffers& buffers_;
  WalkBuffers& room_;
  TextState st_;
  std::vector<Matrix>& saved_;
  std::vector<std::pair<std::string, std::shared_ptr<const Font>>>& font_cache_;
  std::vector<Operand>& operands_;
  std::vector<Operand>& items_;
  std::string& strings_;
};

PdfResult<void> TextWalk::run(const Obj& resources) {
  auto res = doc_.resolve(resources);
  if (!res) return std::unexpected(res.error());
  if (res->is_dict()) {
    res_dict_ = res->dict_ptr();
    auto f = doc_.resolve(dget(*res_dict_, "Font"));
    if (!f) return std::unexpected(f.error());
    if (f->is_dict()) fonts_ = f->dict_ptr();
    auto x = doc_.resolve(dget(*res_dict_, "XObject"));
    if (!x) return std::unexpected(x.error());
    if (x->is_dict()) xobjects_ = x->dict_ptr();
  }

  using K = ContentToken::Kind;
  while (true) {
    auto t = lex_.next(strings_);
    if (!t) return std::unexpected(t.error());
    Operand o;
    o.begin = t->begin;
    switch (t->kind) {
      case K::end: return {};
      case K::number:
        o.kind = Operand::Kind::number;
        o.integer = t->integer;
        o.number = t->number;
        operands_.push_back(o);
        continue;
      case K::string:
        o.kind = Operand::Kind::string;
        o.at = strings_.size() - t->size;
        o.size = t->size;
        operands_.push_back(o);
        continue;
      case K::open_array: {
        o.kind = Operand::Kind::array;
        o.at = items_.size();
        auto read = read_array(t->begin);
        if (!read) return read;
        o.size = items_.size() - o.at;
        operands_.push_back(o);
        continue;
      }
      case K::open_dict: {
        // Passed over as an object reader reads it, failing where it fails.
        Lexer objects(content_, t->begin);
        auto skipped = objects.skip_obj(0);
        if (!skipped) return std::unexpected(skipped.error());
        lex_.set_pos(objects.pos);
        operands_.push_back(o);
        continue;
      }
      case K::close_array:
      case K::other: operands_.push_back(o); continue;
      case K::keyword: break;
    }
    const Op op = op_of(t->word);
    if (op == Op::t_true || op == Op::t_false) {
      o.kind = Operand::Kind::boolean;
      o.number = op == Op::t_true ? 1 : 0;
      operands_.push_back(o);
      continue;
    }
    if (op == Op::t_null) {
      operands_.push_back(o);
      continue;
    }
    const bool go_on = apply(op);
    operands_.clear();
    items_.clear();
    strings_.clear();
    if (!go_on) return {};
  }
}

PdfResult<void> TextWalk::read_array(std::size_t begin) {
  using K = ContentToken::Kind;
  const std::size_t first = items_.size();
  const std::size_t strings_before = strings_.size();
  while (true) {
    auto t = lex_.next(strings_);
    if (!t) return std::unexpected(t.error());
    Operand item;
    switch (t->kind) {
      case K::end:
      case K::close_array: return {};
      case K::number:
        item.kind = Operand::Kind::number;
        item.integer = t->integer;
        item.number = t->number;
        break;
      case K::string:
        item.kind = Operand::Kind::string;
        item.at = strings_.size() - t->size;
        item.size = t->size;
        break;
      case K::keyword:
        if (t->word == "true" || t->word == "false") {
          item.kind = Operand::Kind::boolean;
          item.number = t->word == "true" ? 1 : 0;
        } else if (t->word == "R" && items_.size() - first >= 2 &&
                   items_[items_.size() - 1].integer && items_[items_.size() - 2].integer) {
          // Two integers and "R" are one reference, as the object reader folds them.
          items_.resize(items_.size() - 2);
        }
        break;
      case K::other: break;
      case K::open_array:
      case K::open_dict: {
        // Arrays and dictionaries inside a TJ array are rare: the whole array is read again
        // as an object, and its items taken from that.
        items_.resize(first);
        strings_.resize(strings_before);
        Lexer objects(content_, begin);
        auto array = objects.obj_at(0);
        if (!array) return std::unexpected(array.error());
        lex_.set_pos(objects.pos);
        for (const Obj& obj : array->as_array()) {
          Operand copy;
          switch (obj.kind()) {
            case Obj::Kind::Int:
            case Obj::Kind::Real:
              copy.kind = Operand::Kind::number;
              copy.number = *obj.num();
              break;
            case Obj::Kind::Bool:
              copy.kind = Operand::Kind::boolean;
              copy.number = *obj.num();
              break;
            case Obj::Kind::Str:
              copy.kind = Operand::Kind::string;
              copy.at = strings_.size();
              copy.size = obj.text().size();
              strings_ += obj.text();
              break;
            default: break;
          }
          items_.push_back(copy);
        }
        return {};
      }
    }
    items_.push_back(item);
  }
}

std::string TextWalk::name_of(const Operand& o) const {
  // A name of plain ASCII without "#" escapes is its own bytes.
  const std::string_view text = as_text(content_);
  if (o.begin < text.size() && text[o.begin] == '/') {
    std::size_t end = o.begin + 1;
    bool plain = true;
    while (end < text.size()) {
      const auto c = static_cast<unsigned char>(text[end]);
      if (is_pdf_space(c) || is_pdf_delimiter(c)) break;
      plain = plain && c < 0x80 && c != '#';
      ++end;
    }
    if (plain) return std::string(text.substr(o.begin + 1, end - o.begin - 1));
  }
  Lexer objects(content_, o.begin);
  auto obj = objects.obj_at(0);
  return obj ? py_str(*obj) : std::string();
}

template <std::size_t N>
std::optional<std::array<double, N>> TextWalk::numbers() const {
  if (operands_.size() < N) return std::nullopt;
  std::array<double, N> out;
  for (std::size_t i = 0; i < N; ++i) {
    const Operand& o = operands_[operands_.size() - N + i];
    if (!o.is_number()) return std::nullopt;
    out[i] = o.number;
  }
  return out;
}

void TextWalk::show(std::span<const Operand> items) {
  std::string text;
  std::optional<Matrix> start;
  const Font& font = *st_.font;
  for (const Operand& item : items) {
    switch (item.kind) {
      case Operand::Kind::number:
      case Operand::Kind::boolean: {
        const double n = item.number;
        const double d = n / -1000 * st_.size * st_.scale;
        if (item.kind == Operand::Kind::number && n < -180 && !text.empty()) {
          emit(page_, st_.size, st_.rise, start, std::move(text), pen_x(st_));
          text.clear();
          start.reset();
        }
        translate(st_.tm, d);
        break;
      }
      case Operand::Kind::string: {
        if (!font.has_map) page_.unmapped_text = true;
        const std::string_view codes = bytes(item);
        const std::size_t step = font.two_byte ? 2 : 1;
        for (std::size_t i = 0; i + step <= codes.size(); i += step) {
          std::uint32_t code = static_cast<unsigned char>(codes[i]);
          if (step == 2) code = code << 8 | static_cast<unsigned char>(codes[i + 1]);
          std::string_view glyph_text;
          double w = 0;
          std::string mapped;
          if (code < font.low_codes.size()) {
            glyph_text = font.low_codes[code].text;
            w = font.low_codes[code].width;
          } else {
            mapped = font.text_of(code);
            glyph_text = mapped;
            w = font.width_of(code);
          }
          if (!start) start = mul(st_.tm, st_.ctm);
          text += glyph_text;
          const double s = glyph_text == " " ? st_.word_spacing : 0;
          translate(st_.tm, (w / 1000 * st_.size + st_.char_spacing + s) * st_.scale);
        }
        break;
      }
      default: break;
    }
  }
  if (!text.empty()) emit(page_, st_.size, st_.rise, start, std::move(text), pen_x(st_));
}

void TextWalk::set_font(double size, const std::string& name) {
  st_.size = size;
  // A page names few fonts: a look along them is quicker than a map.
  for (const auto& [known, font] : font_cache_) {
    if (known == name) {
      st_.font = font;
      return;
    }
  }
  // A font held by a numbered object is the same font on every page that names it.
  const Obj& entry = dget(*fonts_, name);
  std::shared_ptr<const Font> shared;
  if (entry.is_ref()) shared = doc_.cached_font(entry.as_ref().num);
  if (!shared) {
    if (auto f = load_font(doc_, entry)) {
      shared = std::make_shared<const Font>(std::move(*f));
      if (entry.is_ref()) doc_.cache_font(entry.as_ref().num, shared);
    }
  }
  if (shared) {
    font_cache_.emplace_back(name, shared);
    st_.font = std::move(shared);
  }
}

void TextWalk::draw_form(const std::string& name) {
  auto xobj = doc_.resolve(dget(*xobjects_, name));
  if (!xobj || !xobj->is_stream()) return;
  const Stream& form = xobj->as_stream();
  if (!dget(form.dict, "Subtype").is_name("Form")) return;
  if (budget_.forms_left == 0) return;
  --budget_.forms_left;
  auto matrix_obj = doc_.resolve(dget(form.dict, "Matrix"));
  if (!matrix_obj) return;
  Matrix form_matrix = identity_matrix;
  if (matrix_obj->is_array() && !matrix_obj->as_array().empty()) {
    const Array& m = matrix_obj->as_array();
    bool ok = m.size() >= 6;
    for (const Obj& v : m) ok = ok && v.num().has_value();
    if (!ok) return;
    for (int k = 0; k < 6; ++k) form_matrix[k] = *m[k].num();
  } else if (matrix_obj->truthy()) {
    return;
  }
  const Obj& own = dget(form.dict, "Resources");
  const Obj form_res = own.truthy() ? own : Obj::dict_shared(res_dict_);
  // The form's content is decoded into the room of the depth it is walked at, which no walk
  // still running uses.
  auto data = doc_.decode_into(form, buffers_.walks[depth_ + 1].content, buffers_.inflater);
  if (!data || data->size() > budget_.bytes_left) return;
  budget_.bytes_left -= data->size();
  (void)run_content(doc_, *data, form_res, mul(form_matrix, st_.ctm), page_, depth_ + 1, budget_,
                    buffers_);
}

bool TextWalk::apply(Op op) {
  const std::vector<Operand>& args = operands_;
  auto next_line = [&] {
    st_.tlm = mul({1, 0, 0, 1, 0, -st_.leading}, st_.tlm);
    st_.tm = st_.tlm;
  };
  switch (op) {
    case Op::Tj:
      if (!args.empty()) show(std::span(&args.back(), 1));
      break;
    case Op::TJ:
      if (!args.empty() && args.back().kind == Operand::Kind::array) {
        show(std::span(items_).subspan(args.back().at, args.back().size));
      }
      break;
    case Op::Td:
    case Op::TD:
      if (auto n = numbers<2>()) {
        if (op == Op::TD) st_.leading = -(*n)[1];
        st_.tlm = mul({1, 0, 0, 1, (*n)[0], (*n)[1]}, st_.tlm);
        st_.tm = st_.tlm;
      }
      break;
    case Op::Tf:
      if (args.size() >= 2 && args.back().is_number()) {
        set_font(args.back().number, name_of(args[args.size() - 2]));
      }
      break;
    case Op::Tm:
    case Op::cm:
      if (auto n = numbers<6>()) {
        const Matrix m = {(*n)[0], (*n)[1], (*n)[2], (*n)[3], (*n)[4], (*n)[5]};
        if (op == Op::Tm) {
          st_.tm = st_.tlm = m;
        } else {
          st_.ctm = mul(m, st_.ctm);
        }
      }
      break;
    case Op::BT: st_.tm = st_.tlm = identity_matrix; break;
    case Op::Tstar: next_line(); break;
    case Op::q: saved_.push_back(st_.ctm); break;
    case Op::Q:
      if (!saved_.empty()) {
        st_.ctm = saved_.back();
        saved_.pop_back();
      }
      break;
    case Op::Tc:
    case Op::Tw:
    case Op::Tz:
    case Op::TL:
    case Op::Ts:
      if (auto n = numbers<1>()) {
        const double v = (*n)[0];
        if (op == Op::Tc) st_.char_spacing = v;
        else if (op == Op::Tw) st_.word_spacing = v;
        else if (op == Op::Tz) st_.scale = v / 100;
        else if (op == Op::TL) st_.leading = v;
        else st_.rise = v;
      }
      break;
    case Op::quote:
      if (args.empty()) break;
      next_line();
      show(std::span(&args.back(), 1));
      break;
    case Op::dquote:
      if (args.empty()) break;
      if (args.size() >= 3) {
        const Operand& ws = args[args.size() - 3];
        const Operand& cs = args[args.size() - 2];
        if (!ws.is_number() || !cs.is_number()) break;
        st_.word_spacing = ws.number;
        st_.char_spacing = cs.number;
      }
      next_line();
      show(std::span(&args.back(), 1));
      break;
    case Op::BI: {
      // Inline image data may hold any bytes: resume after the first "EI", wherever it is.
      std::string_view rest = as_text(content_).substr(std::min(lex_.pos(), content_.size()));
      std::size_t ei = rest.find("EI");
      if (ei == std::string_view::npos) return false;
      lex_.set_pos(lex_.pos() + ei + 2);
      break;
    }
    case Op::Do:
      if (!args.empty()) draw_form(name_of(args.back()));
      break;
    default: break;
  }
  return true;
}

}  // namespace

PdfResult<void> run_content(const Document& doc, ByteView content, const Obj& resources,
                            const Matrix& ctm, PageText& page, unsigned depth,
                            FormBudget& budget) {
  ContentBuffers buffers;
  return run_content(doc, content, resources, ctm, page, depth, budget, buffers);
}

PdfResult<void> run_content(const Document& doc, ByteView content, const Obj& resources,
                            const Matrix& ctm, PageText& page, unsigned depth, FormBudget& budget,
                            ContentBuffers& buffers) {
  if (depth > max_form_depth) return {};
  TextWalk walk(doc, content, ctm, page, depth, budget, buffers);
  return walk.run(resources);
}

}  // namespace vault_core::readers::pdf
