/*
 * Checks the PDF lexers from single tokens up to whole objects, along with the object type they
 * produce. Token and object tests run a new Lexer over a short text and compare the result or its
 * exact error message. obj_at reads one object at a given nesting depth, and skip_obj has to stop
 * at the same place with the same outcome. Content streams have their own ContentLexer, which
 * appends string bytes to a buffer the caller passes in. The last tests cover number conversion,
 * truthiness, printing, shared containers and hex decoding.
 */
#include "readers/pdf/lexer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include <string>
#include <vector>

#include "pdf_builder.h"

namespace vault_core::readers::pdf {
namespace {

using K = Obj::Kind;

// A token result has two layers: an error, or success that may hold no token at the end of input.
// Both become the operator "<end>" here, so a case fails its comparison instead of dereferencing
// nothing.
Obj first_token(std::string_view text) {
  Lexer lex(text);
  auto t = lex.token();
  EXPECT_TRUE(t.has_value()) << text;
  if (!t || !*t) return Obj::op("<end>");
  return **t;
}

std::string err_of(std::string_view text) {
  Lexer lex(text);
  auto o = lex.obj_at(0);
  return o ? "" : o.error().message;
}

TEST(PdfLexer, Tokens) {
  struct Case {
    std::string input;
    Obj expected;
  };
  // An octal escape takes at most three digits, so \0053 is byte 5 followed by "3", and \777 (511)
  // keeps only its low eight bits, 0xFF. A backslash before a line end removes both, with CR LF
  // counted as one. A # without two hex digits stays in the name as written, and a decoded byte
  // above 0x7F becomes UTF-8. An odd final hex digit is padded with zero: <414> is 41 40. Integers
  // beyond 64 bits turn into reals, and malformed numbers such as 1.2.3 become operators.
  const std::vector<Case> cases = {
      {"(a(b)c)", Obj::str("a(b)c")},
      {"(a\\)b)", Obj::str("a)b")},
      {"(line\\\r\nnext)", Obj::str("linenext")},
      {"(a\\\nb\\\rc)", Obj::str("abc")},
      {"(\\n\\r\\t\\b\\f)", Obj::str("\n\r\t\b\f")},
      {"(\\101\\0053\\777)", Obj::str(std::string("A\x05" "3\xFF", 4))},
      {"(\\q\\(\\\\)", Obj::str("q(\\")},
      {"(raw\r\nline)", Obj::str("raw\r\nline")},
      {"/A#20B", Obj::name("A B")},
      {"/A#2", Obj::name("A#2")},
      {"/A#zzB", Obj::name("A#zzB")},
      {"/ x", Obj::name("")},
      {"/caf#E9", Obj::name("caf\xC3\xA9")},
      {"/Name/Next", Obj::name("Name")},
      {"<4142 43>", Obj::str("ABC")},
      {"<414>", Obj::str("A@")},
      {"<>", Obj::str("")},
      {"0", Obj::integer(0)},
      {"-0", Obj::integer(0)},
      {"+12", Obj::integer(12)},
      {"+7", Obj::integer(7)},
      {".5", Obj::real(0.5)},
      {"5.", Obj::real(5.0)},
      {"3.", Obj::real(3.0)},
      {"-.5", Obj::real(-0.5)},
      {"-3.25]", Obj::real(-3.25)},
      {"9223372036854775807", Obj::integer(9223372036854775807)},
      {"-9223372036854775808", Obj::integer(INT64_MIN)},
      {"9223372036854775808", Obj::real(9223372036854775808.0)},
      {"12345678901234567890", Obj::real(12345678901234567890.0)},
      {".", Obj::op(".")},
      {"+", Obj::op("+")},
      {"-", Obj::op("-")},
      {"12abc", Obj::op("12abc")},
      {"1.2.3", Obj::op("1.2.3")},
      {")", Obj::op(")")},
      {"> x", Obj::op(">")},
      {">>", Obj::punct(">>")},
      {"<<", Obj::punct("<<")},
      {"[", Obj::punct("[")},
      {"}", Obj::punct("}")},
      {"true", Obj::op("true")},
      {"R", Obj::op("R")},
      {"BT/F1", Obj::op("BT")},
      {"% comment\r\n  Tj", Obj::op("Tj")},
      {"\xE9t\xE9", Obj::op("\xC3\xA9t\xC3\xA9")},
  };
  for (const auto& c : cases) EXPECT_EQ(first_token(c.input), c.expected) << c.input;
}

TEST(PdfLexer, HugeNumbersStayFinite) {
  // 400 nines exceed the largest double, about 1.8e308, so the value becomes infinity.
  std::string digits(400, '9');
  Obj o = first_token(digits);
  ASSERT_TRUE(o.is(K::Real));
  EXPECT_TRUE(std::isinf(o.as_real()));
  // Converting an out-of-range double to an integer is undefined in C++, so saturate_i64 clamps to
  // the nearest limit, maps NaN to 0 and drops the fraction towards zero.
  EXPECT_EQ(saturate_i64(o.as_real()), INT64_MAX);
  EXPECT_EQ(saturate_i64(-o.as_real()), INT64_MIN);
  EXPECT_EQ(saturate_i64(std::nan("")), 0);
  EXPECT_EQ(saturate_i64(-2.9), -2);
}

TEST(PdfLexer, EndMarker) {
  // token() reports the end as success without a value, while obj_at() turns it into a null
  // object.
  for (std::string_view text : {"", "   \n", "% comment with no line end", "%a\n%b"}) {
    Lexer lex(text);
    auto t = lex.token();
    ASSERT_TRUE(t.has_value());
    EXPECT_FALSE(t->has_value()) << text;
    Lexer lex2(text);
    auto o = lex2.obj_at(0);
    ASSERT_TRUE(o.has_value());
    EXPECT_TRUE(o->is_null());
  }
}

TEST(PdfLexer, Failures) {
  struct Case {
    std::string input;
    std::string error;
  };
  // In "((a)" the one closing parenthesis ends only the inner pair. The 130 "<" characters form 65
  // dictionary openers, so dictionaries share the depth limit with arrays.
  const std::vector<Case> cases = {
      {"(abc", "unterminated string"},
      {"(ab\\", "unterminated string"},
      {"((a)", "unterminated string"},
      {"<41", "unterminated hex string"},
      {"[1 (x", "unterminated string"},
      {std::string(65, '[') + "1", "object nesting too deep"},
      {std::string(130, '<') + "/A 1", "object nesting too deep"},
  };
  for (const auto& c : cases) EXPECT_EQ(err_of(c.input), c.error) << c.input;
}

TEST(PdfLexer, NestingLimit) {
  // The outermost array is at depth 0, so 64 brackets put the 1 at depth 64, the deepest level
  // allowed.
  EXPECT_EQ(err_of(std::string(64, '[') + "1"), "");
  EXPECT_EQ(err_of(std::string(65, '[') + "]"), "");  // empty at depth 64 is fine
  EXPECT_EQ(err_of(std::string(66, '[')), "object nesting too deep");
  // At the deepest level a broken token reports itself, not the depth.
  EXPECT_EQ(err_of(std::string(65, '[') + "(x"), "unterminated string");
}

TEST(PdfLexer, Objects) {
  auto read = [](std::string_view text) {
    Lexer lex(text);
    auto o = lex.obj_at(0);
    EXPECT_TRUE(o.has_value()) << text;
    return o ? *o : Obj::op("<error>");
  };
  // Inside a container, two integers followed by R fold into one reference; with a single integer,
  // R stays an operator.
  EXPECT_EQ(read("[1 0 R 2]"), Obj::array({Obj::ref(1, 0), Obj::integer(2)}));
  EXPECT_EQ(read("[1 R]"), Obj::array({Obj::integer(1), Obj::op("R")}));
  // Input that ends inside a container closes it without an error, unlike an unfinished string.
  EXPECT_EQ(read("[1 2"), Obj::array({Obj::integer(1), Obj::integer(2)}));
  EXPECT_EQ(read("[true false null True]"),
            Obj::array({Obj::boolean(true), Obj::boolean(false), Obj(), Obj::op("True")}));
  // A key with no value is dropped, anything but a name in key position is skipped, and the last
  // duplicate wins.
  EXPECT_EQ(read("<</A 1 /B>>"), Obj::dict({{"A", Obj::integer(1)}}));
  EXPECT_EQ(read("<<1 2 /K 3>>"), Obj::dict({{"K", Obj::integer(3)}}));
  EXPECT_EQ(read("<</K 1 /K 2>>"), Obj::dict({{"K", Obj::integer(2)}}));
  EXPECT_EQ(read("<</Parent 3 0 R/Kids[4 0 R]>>"),
            Obj::dict({{"Parent", Obj::ref(3, 0)}, {"Kids", Obj::array({Obj::ref(4, 0)})}}));
  EXPECT_EQ(read("<</A ] /B 2>>"), Obj::dict({{"A", Obj::punct("]")}, {"B", Obj::integer(2)}}));
  EXPECT_EQ(read("<</A [/B] /C"), Obj::dict({{"A", Obj::array({Obj::name("B")})}}));
  EXPECT_EQ(read("<<>>"), Obj::dict({}));
  // A bare object is not folded into a reference, since obj_at reads just the first integer.
  EXPECT_EQ(read("1 0 R"), Obj::integer(1));

  Lexer lex("1 0 R");
  ASSERT_TRUE(lex.obj_at(0).has_value());
  EXPECT_EQ(lex.pos, 1u);  // "0 R" is left unread
}

TEST(PdfLexer, SkipEndsWhereObjAtEnds) {
  // Strings holding brackets, escaped parentheses and hex strings closed right before ">>" would
  // mislead a skipper that only counted brackets. Truncated and too deeply nested inputs check
  // that both paths fail alike.
  const std::vector<std::string> inputs = {
      "<</A (x\\)) /B [1 2 <</C <41>>>] /D (a(b)c)>> stream",
      "[1 (a\\\\) /N#20 ] endobj",
      "<</A 1>>",
      "[ << ] >> ]",
      "<</K [1 2",
      "(abc",
      "(ab\\",
      "<41",
      "<</A <4",
      std::string(64, '[') + "1",
      std::string(65, '[') + "]",
      std::string(66, '['),
      std::string(65, '[') + "(x",
      std::string(130, '<') + "/A 1",
      "> x",
      ">>",
      ")",
      "12abc 3",
      "-.5]",
      "/Name/Next",
      "",
      "  % comment\n ",
  };
  for (const std::string& text : inputs) {
    Lexer read(text), skip(text);
    auto obj = read.obj_at(0);
    auto skipped = skip.skip_obj(0);
    ASSERT_EQ(obj.has_value(), skipped.has_value()) << text;
    // After a failure only the errors have to agree; the positions are not compared.
    if (!obj) {
      EXPECT_EQ(skipped.error(), obj.error()) << text;
      continue;
    }
    // skip_obj returns whether the object it passed was a dictionary, so a caller can learn that
    // without building it.
    EXPECT_EQ(*skipped, obj->is_dict()) << text;
    EXPECT_EQ(skip.pos, read.pos) << text;
  }
}

TEST(PdfLexer, ContentTokens) {
  using Kind = ContentToken::Kind;
  const std::string text =
      "12 -3.5 +.5 (a\\)b) <41 4> /F#31 [ ] << >> { } Tj 1.2.3 true 99999999999999999999 % x\n'";
  ContentLexer lex(as_bytes(text));
  std::string strings;
  std::string kinds;
  std::vector<std::pair<bool, double>> numbers;  // integer or not, value
  std::vector<std::string> words;
  while (true) {
    auto t = lex.next(strings);
    ASSERT_TRUE(t.has_value());
    if (t->kind == Kind::end) break;
    // The letters are indexed by the numeric value of Kind, so reordering that enum means
    // reordering this string.
    kinds += "enskaAdo"[static_cast<int>(t->kind)];
    if (t->kind == Kind::number) numbers.emplace_back(t->integer, t->number);
    if (t->kind == Kind::keyword) words.emplace_back(t->word);
  }
  // e end, n number, s string, k keyword, a "[", A "]", d "<<", o anything else.
  EXPECT_EQ(kinds, "nnnssoaAdoookkknk");
  EXPECT_EQ(numbers, (std::vector<std::pair<bool, double>>{
                         {true, 12}, {false, -3.5}, {false, 0.5}, {false, 1e20}}));
  // Both strings end up in one buffer because next() appends without clearing: "a)b" from the
  // first, then "A@" from <41 4>.
  EXPECT_EQ(strings, std::string("a)bA@"));
  EXPECT_EQ(words, (std::vector<std::string>{"Tj", "1.2.3", "true", "'"}));

  for (std::string_view broken : {"(abc", "<41"}) {
    ContentLexer bad(as_bytes(broken));
    std::string out;
    auto t = bad.next(out);
    ASSERT_FALSE(t.has_value());
    EXPECT_EQ(t.error().message, broken[0] == '(' ? "unterminated string" : "unterminated hex string");
  }
}

TEST(PdfLexer, Refs) {
  // R takes the two integers directly before it, so 2 0 R folds and the leading 1 stays. The
  // second R has no integers left to take and remains an operator.
  Array in = {Obj::integer(1), Obj::integer(2), Obj::integer(0), Obj::op("R"), Obj::op("R")};
  EXPECT_EQ(refs(in), (Array{Obj::integer(1), Obj::ref(2, 0), Obj::op("R")}));
}

TEST(PdfObject, NumTruthyAndText) {
  EXPECT_EQ(Obj::boolean(true).num(), 1.0);
  EXPECT_EQ(Obj::integer(-4).num(), -4.0);
  EXPECT_EQ(Obj::name("x").num().error().message, "not a number");
  EXPECT_EQ(Obj().num().error().message, "not a number");

  struct Truth {
    Obj o;
    bool expected;
  };
  // Zero, null and empty values are false. NaN is true because it is not equal to zero, and a
  // reference is true without being resolved.
  const std::vector<Truth> truths = {
      {Obj(), false},
      {Obj::boolean(false), false},
      {Obj::integer(0), false},
      {Obj::integer(3), true},
      {Obj::real(0.0), false},
      {Obj::real(std::nan("")), true},
      {Obj::name(""), false},
      {Obj::str("a"), true},
      {Obj::array({}), false},
      {Obj::dict({}), false},
      {Obj::dict({{"A", Obj()}}), true},
      {Obj::ref(1, 0), true},
      {Obj::punct("["), true},
      {Obj::op(""), false},
  };
  for (const auto& t : truths) EXPECT_EQ(t.o.truthy(), t.expected) << py_str(t.o);

  // At the top level, integers, names and operators print as bare text and other kinds in a tagged
  // form. Inside an array, names and integers are tagged too.
  EXPECT_EQ(py_str(Obj::integer(-7)), "-7");
  EXPECT_EQ(py_str(Obj::name("F1")), "F1");
  EXPECT_EQ(py_str(Obj::op("Tj")), "Tj");
  EXPECT_EQ(py_str(Obj::real(1.5)), "Real(1.5)");
  EXPECT_EQ(py_str(Obj::boolean(true)), "Bool(true)");
  EXPECT_EQ(py_str(Obj::ref(12, 0)), "Ref(12, 0)");
  EXPECT_EQ(py_str(Obj::str("hi")), "Str([104, 105])");
  EXPECT_EQ(py_str(Obj()), "Null");
  EXPECT_EQ(py_str(Obj::array({Obj::name("F1"), Obj::integer(3)})),
            "Array([Name(\"F1\"), Int(3)])");
}

TEST(PdfObject, SharedContainersAndLookup) {
  Obj d = Obj::dict({{"K", Obj::array({Obj::integer(1)})}});
  Obj copy = d;
  EXPECT_EQ(&copy.as_dict(), &d.as_dict());  // copies share, never duplicate
  EXPECT_EQ(dget(d.as_dict(), "K"), Obj::array({Obj::integer(1)}));
  EXPECT_TRUE(dget(d.as_dict(), "missing").is_null());
  // Different missing keys yield the same null object, so the returned reference does not point to
  // a temporary.
  EXPECT_EQ(&dget(d.as_dict(), "a"), &dget(d.as_dict(), "b"));
}

TEST(PdfObject, HexAndLatin1) {
  // The lenient decoder skips characters that are not hex digits and pads an odd last digit with
  // zero, so "4" becomes byte 0x40.
  EXPECT_EQ(from_hex_lenient("48 65 6C6C 6F"), "Hello");
  EXPECT_EQ(from_hex_lenient("4"), "\x40");
  EXPECT_EQ(from_hex_lenient("zz41"), "A");
  EXPECT_EQ(from_hex_lenient("xyz"), "");
  // The explicit lengths are needed because a string built from a plain literal would stop at its
  // first zero byte.
  EXPECT_EQ(strict_hex("00ffAB"), std::string("\x00\xff\xab", 3));
  EXPECT_EQ(latin1(std::string("A\x00\xff", 3)), std::string("A\x00\xC3\xBF", 4));
}

}  // namespace
}  // namespace vault_core::readers::pdf
