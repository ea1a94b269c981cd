#include "readers/pdf/content.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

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
  // Fast path: away from a tie, v × 100 (off by at most half a unit in its last place) rounds
  // to the same whole number of hundredths as the exact value, and k / 100 is then the double
  // nearest to that decimal, as reading the text back would give.
  if (std::fabs(v) < 1e12) {
    const double r = v * 100.0;
    const double k = std::nearbyint(r);
    if (std::fabs(r - k) < 0.49) return k / 100.0;
    // Near a tie, r stands for the exact value only when the product lost nothing, as it does
    // for the binary fractions (halves, quarters, 64ths) that drawing programs place text at;
    // nearbyint then rounds ties to even, as printf does.
    if (std::fma(v, 100.0, -r) == 0) return k / 100.0;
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

}  // namespace

void show(PageText& page, TextState& st, std::span<const Obj> items) {
  std::string text;
  std::optional<Matrix> start;
  const Font& font = *st.font;
  for (const Obj& item : items) {
    switch (item.kind()) {
      case Obj::Kind::Int:
      case Obj::Kind::Real:
      case Obj::Kind::Bool: {
        const double n = *item.num();
        const double d = n / -1000 * st.size * st.scale;
        if (!item.is(Obj::Kind::Bool) && n < -180 && !text.empty()) {
          emit(page, st.size, st.rise, start, std::move(text), pen_x(st));
          text.clear();
          start.reset();
        }
        translate(st.tm, d);
        break;
      }
      case Obj::Kind::Str: {
        if (!font.has_map) page.unmapped_text = true;
        const std::string& bytes = item.text();
        const std::size_t step = font.two_byte ? 2 : 1;
        for (std::size_t i = 0; i + step <= bytes.size(); i += step) {
          std::uint32_t code = static_cast<unsigned char>(bytes[i]);
          if (step == 2) code = code << 8 | static_cast<unsigned char>(bytes[i + 1]);
          const std::string glyph_text = font.text_of(code);
          const double w = font.width_of(code);
          if (!start) start = mul(st.tm, st.ctm);
          text += glyph_text;
          const double s = glyph_text == " " ? st.word_spacing : 0;
          translate(st.tm, (w / 1000 * st.size + st.char_spacing + s) * st.scale);
        }
        break;
      }
      default: break;
    }
  }
  if (!text.empty()) emit(page, st.size, st.rise, start, std::move(text), pen_x(st));
}

namespace {

// The last `count` operands as numbers, or nothing when there are fewer or one is not a number.
template <std::size_t N>
std::optional<std::array<double, N>> numbers(const Array& ops) {
  if (ops.size() < N) return std::nullopt;
  std::array<double, N> out;
  for (std::size_t i = 0; i < N; ++i) {
    auto v = ops[ops.size() - N + i].num();
    if (!v) return std::nullopt;
    out[i] = *v;
  }
  return out;
}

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

}  // namespace

PdfResult<void> run_content(const Document& doc, ByteView content, const Obj& resources,
                            const Matrix& ctm, PageText& page, unsigned depth,
                            FormBudget& budget) {
  if (depth > max_form_depth) return {};
  auto res = doc.resolve(resources);
  if (!res) return std::unexpected(res.error());
  std::shared_ptr<const Dict> res_dict = empty_dict();
  std::shared_ptr<const Dict> fonts = empty_dict();
  std::shared_ptr<const Dict> xobjects = empty_dict();
  if (res->is_dict()) {
    res_dict = res->dict_ptr();
    auto f = doc.resolve(dget(*res_dict, "Font"));
    if (!f) return std::unexpected(f.error());
    if (f->is_dict()) fonts = f->dict_ptr();
    auto x = doc.resolve(dget(*res_dict, "XObject"));
    if (!x) return std::unexpected(x.error());
    if (x->is_dict()) xobjects = x->dict_ptr();
  }

  TextState st;
  st.ctm = ctm;
  std::vector<Matrix> saved;
  // The operands gathered for the next operator; the two arrays trade places at each operator,
  // so their room is reused instead of allocated anew.
  Array ops;
  Array args;
  std::map<std::string, std::shared_ptr<const Font>, std::less<>> font_cache;
  Lexer lex(content);

  auto next_line = [&] {
    st.tlm = mul({1, 0, 0, 1, 0, -st.leading}, st.tlm);
    st.tm = st.tlm;
  };
  auto move_text = [&](double tx, double ty) {
    st.tlm = mul({1, 0, 0, 1, tx, ty}, st.tlm);
    st.tm = st.tlm;
  };

  while (true) {
    const std::size_t before = lex.pos;
    auto t = lex.token();
    if (!t) return std::unexpected(t.error());
    if (!*t) return {};
    Obj& tok = **t;
    if (tok.is_punct("[") || tok.is_punct("<<")) {
      lex.pos = before;
      auto o = lex.obj_at(0);
      if (!o) return std::unexpected(o.error());
      ops.push_back(std::move(*o));
      continue;
    }
    if (!tok.is(Obj::Kind::Op)) {
      ops.push_back(std::move(tok));
      continue;
    }
    const Op op = op_of(tok.text());
    if (op == Op::t_true || op == Op::t_false) {
      ops.push_back(Obj::boolean(op == Op::t_true));
      continue;
    }
    if (op == Op::t_null) {
      ops.push_back(Obj());
      continue;
    }

    args.clear();
    args.swap(ops);
    if (op == Op::Tj || op == Op::TJ) {
      if (args.empty()) continue;
      if (op == Op::Tj) {
        show(page, st, std::span<const Obj>(&args.back(), 1));
      } else if (args.back().is_array()) {
        show(page, st, args.back().as_array());
      }
    } else if (op == Op::Td || op == Op::TD) {
      if (auto n = numbers<2>(args)) {
        if (op == Op::TD) st.leading = -(*n)[1];
        move_text((*n)[0], (*n)[1]);
      }
    } else if (op == Op::Tf) {
      if (args.size() < 2) continue;
      auto size = args.back().num();
      if (!size) continue;
      st.size = *size;
      const std::string name = py_str(args[args.size() - 2]);
      if (auto it = font_cache.find(name); it != font_cache.end()) {
        st.font = it->second;
      } else {
        // A font held by a numbered object is the same font on every page that names it.
        const Obj& entry = dget(*fonts, name);
        std::shared_ptr<const Font> shared;
        if (entry.is_ref()) shared = doc.cached_font(entry.as_ref().num);
        if (!shared) {
          if (auto f = load_font(doc, entry)) {
            shared = std::make_shared<const Font>(std::move(*f));
            if (entry.is_ref()) doc.cache_font(entry.as_ref().num, shared);
          }
        }
        if (shared) {
          font_cache.emplace(name, shared);
          st.font = std::move(shared);
        }
      }
    } else if (op == Op::Tm || op == Op::cm) {
      if (auto n = numbers<6>(args)) {
        const Matrix m = {(*n)[0], (*n)[1], (*n)[2], (*n)[3], (*n)[4], (*n)[5]};
        if (op == Op::Tm) {
          st.tm = st.tlm = m;
        } else {
          st.ctm = mul(m, st.ctm);
        }
      }
    } else if (op == Op::BT) {
      st.tm = st.tlm = identity_matrix;
    } else if (op == Op::Tstar) {
      next_line();
    } else if (op == Op::q) {
      saved.push_back(st.ctm);
    } else if (op == Op::Q) {
      if (!saved.empty()) {
        st.ctm = saved.back();
        saved.pop_back();
      }
    } else if (op == Op::Tc || op == Op::Tw || op == Op::Tz || op == Op::TL ||
               op == Op::Ts) {
      if (auto n = numbers<1>(args)) {
        const double v = (*n)[0];
        if (op == Op::Tc) st.char_spacing = v;
        else if (op == Op::Tw) st.word_spacing = v;
        else if (op == Op::Tz) st.scale = v / 100;
        else if (op == Op::TL) st.leading = v;
        else st.rise = v;
      }
    } else if (op == Op::quote) {
      if (args.empty()) continue;
      next_line();
      show(page, st, std::span<const Obj>(&args.back(), 1));
    } else if (op == Op::dquote) {
      if (args.empty()) continue;
      if (args.size() >= 3) {
        auto ws = args[args.size() - 3].num();
        auto cs = args[args.size() - 2].num();
        if (!ws || !cs) continue;
        st.word_spacing = *ws;
        st.char_spacing = *cs;
      }
      next_line();
      show(page, st, std::span<const Obj>(&args.back(), 1));
    } else if (op == Op::BI) {
      // Inline image data may hold any bytes: resume after the first "EI", wherever it is.
      std::string_view rest = as_text(content).substr(std::min(lex.pos, content.size()));
      std::size_t ei = rest.find("EI");
      if (ei == std::string_view::npos) return {};
      lex.pos += ei + 2;
    } else if (op == Op::Do) {
      if (args.empty()) continue;
      auto xobj = doc.resolve(dget(*xobjects, py_str(args.back())));
      if (!xobj || !xobj->is_stream()) continue;
      const Stream& form = xobj->as_stream();
      if (!dget(form.dict, "Subtype").is_name("Form")) continue;
      if (budget.forms_left == 0) continue;
      --budget.forms_left;
      auto matrix_obj = doc.resolve(dget(form.dict, "Matrix"));
      if (!matrix_obj) continue;
      Matrix form_matrix = identity_matrix;
      if (matrix_obj->is_array() && !matrix_obj->as_array().empty()) {
        const Array& m = matrix_obj->as_array();
        bool ok = m.size() >= 6;
        for (const Obj& v : m) ok = ok && v.num().has_value();
        if (!ok) continue;
        for (int k = 0; k < 6; ++k) form_matrix[k] = *m[k].num();
      } else if (matrix_obj->truthy()) {
        continue;
      }
      const Obj& own = dget(form.dict, "Resources");
      const Obj form_res = own.truthy() ? own : Obj::dict_shared(res_dict);
      auto data = doc.decode(form);
      if (!data || data->size() > budget.bytes_left) continue;
      budget.bytes_left -= data->size();
      (void)run_content(doc, ByteView(*data), form_res, mul(form_matrix, st.ctm), page, depth + 1,
                        budget);
    }
  }
}

}  // namespace vault_core::readers::pdf
