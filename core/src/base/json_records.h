// JSON record declarations: how a C++ type reads and writes as JSON. A record declares its
// fields once, an enumeration its names once (see base/json.h for the whole picture), and the
// codecs of the standard types, money and dates are here. Reading goes through the strict
// reader (base/json_reader.h); the text writers are in base/json_writers.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/json_reader.h"

namespace vault_core::json {

// ---------------------------------------------------------------------------------------------
// Codecs: how one C++ type reads and writes. Specialise Codec<T> for a type of your own, or
// pass a codec to field<C>(...) for one field. A codec has
//   static bool read(Reader&, T&);
//   template <class J> static J write(const T&);     // J is Value or Ordered
// and may have static bool empty(const T&) for omit_empty.
template <class T>
struct Codec;

// The rule is consulted only for a field the input does not supply. A null that is present goes to
// the field's codec, so a required optional accepts null but still fails when its key is absent.
enum class FieldRule {
  required,    // missing key: "missing field `x`"
  defaulted,   // missing key keeps the default-constructed record's value
  omit_empty,  // defaulted, and left out on writing when empty or absent
};
inline constexpr FieldRule required = FieldRule::required;
inline constexpr FieldRule defaulted = FieldRule::defaulted;
inline constexpr FieldRule omit_empty = FieldRule::omit_empty;

// The codec C is carried only in the type, so a description holds just the name, the member
// pointer and the rule. Codec<Rec> recovers C through codec_of.
template <class Rec, class T, class C>
struct Field {
  std::string_view name;
  T Rec::*member;
  FieldRule rule;
};

// Rec and T are deduced from the member pointer, so a caller names at most the codec, as in
// field<C>(...). The default void stands for Codec<T>.
template <class C = void, class Rec, class T>
constexpr auto field(std::string_view name, T Rec::*member, FieldRule rule = required) {
  using Use = std::conditional_t<std::is_void_v<C>, Codec<T>, C>;
  return Field<Rec, T, Use>{name, member, rule};
}

// The order of the fields matters: it is the order of elements when a record is read from an
// array, the order in which keys are first looked for, and the order in which members are added on
// writing.
template <class Rec, class... Fs>
struct RecordDesc {
  std::string_view name;
  std::tuple<Fs...> fields;
};

template <class Rec, class... Fs>
constexpr RecordDesc<Rec, Fs...> record(std::string_view name, Fs... fields) {
  return {name, std::tuple<Fs...>(fields...)};
}

// How an unknown enumeration value is answered: "expected `a` or `b`" / "expected one of `a`,
// `b`, `c`", or with a colon after "one of" for every count ("expected one of: `a`, `b`").
enum class Wording { plain, colon };

// Two parallel arrays: values[k] belongs to names[k]. Keeping the names contiguous lets
// read_variant take them as a span and answer with an index that serves both arrays.
template <class E, std::size_t N>
struct EnumDesc {
  std::string_view name;
  std::array<E, N> values;
  std::array<std::string_view, N> names;
  Wording wording;
};

// N is deduced from the list, so adding an enumerator needs no count to be updated. The arrays
// start value-initialised and are then filled pair by pair, which keeps the function usable in
// constant expressions.
template <class E, std::size_t N>
constexpr EnumDesc<E, N> enumeration(std::string_view name,
                                     const std::pair<E, std::string_view> (&values)[N],
                                     Wording wording = Wording::plain) {
  EnumDesc<E, N> d{name, {}, {}, wording};
  for (std::size_t k = 0; k < N; ++k) {
    d.values[k] = values[k].first;
    d.names[k] = values[k].second;
  }
  return d;
}

// A type opts in by having a json_record overload that takes a const pointer to it, normally found
// through the type's own namespace. The null pointer only carries the type. A type that satisfied
// both this and Enumerated would make Codec<T> ambiguous.
template <class T>
concept Recorded = requires { json_record(static_cast<const T*>(nullptr)); };
template <class T>
concept Enumerated = requires { json_enum(static_cast<const T*>(nullptr)); };

// The first test that compiles decides, so a codec's own empty() overrides the rest. An optional
// is judged by has_value alone: one holding "" is not empty and is still written. A plain integer
// has none of these tests, so 0 is written too.
template <class T, class C>
bool codec_empty(const T& v) {
  if constexpr (requires { C::empty(v); }) {
    return C::empty(v);
  } else if constexpr (requires { v.has_value(); }) {
    return !v.has_value();
  } else if constexpr (requires { v.empty(); }) {
    return v.empty();
  } else if constexpr (std::is_same_v<T, bool>) {
    return !v;
  } else {
    return false;
  }
}

// ---- codecs of the standard types ----------------------------------------------------------

template <>
struct Codec<std::string> {
  static bool read(Reader& r, std::string& out) { return r.read_string(out, "a string"); }
  template <class J>
  static J write(const std::string& v) {
    return J(v);
  }
};

template <>
struct Codec<bool> {
  static bool read(Reader& r, bool& out) { return r.read_bool(out, "a boolean"); }
  template <class J>
  static J write(bool v) {
    return J(v);
  }
};

namespace detail {
// "u32", "i64" ...
template <class T>
constexpr std::string_view int_name() {
  constexpr bool s = std::is_signed_v<T>;
  // Chosen by width and sign, so distinct C++ types of the same size share one name in reasons.
  switch (sizeof(T)) {
    case 1: return s ? "i8" : "u8";
    case 2: return s ? "i16" : "u16";
    case 4: return s ? "i32" : "u32";
    default: return s ? "i64" : "u64";
  }
}
bool read_integer(Reader& r, std::int64_t lo, std::uint64_t hi, std::string_view name,
                  std::uint64_t& u, std::int64_t& i, bool& negative);
}  // namespace detail

// One codec covers the integer widths. bool has its own codec above, and char is left without one
// so that it is not taken for a small number.
template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
struct Codec<T> {
  static bool read(Reader& r, T& out) {
    std::uint64_t u = 0;
    std::int64_t i = 0;
    bool negative = false;
    // The limits of T become the bounds: u8 passes 0 and 255, i8 passes -128 and 127. An unsigned
    // type passes 0 as its lower bound, which refuses negative numbers.
    if (!detail::read_integer(r, static_cast<std::int64_t>(std::numeric_limits<T>::min()),
                              static_cast<std::uint64_t>(std::numeric_limits<T>::max()),
                              detail::int_name<T>(), u, i, negative))
      return false;
    // Neither cast changes the value, because read_integer has already held it to the limits of T.
    out = negative ? static_cast<T>(i) : static_cast<T>(u);
    return true;
  }
  template <class J>
  static J write(T v) {
    return J(v);
  }
};

template <>
struct Codec<Decimal> {
  static constexpr std::string_view kWanted = "a Decimal type representing a fixed-point number";
  static bool read(Reader& r, Decimal& out) { return r.read_decimal(out, kWanted); }
  template <class J>
  static J write(const Decimal& v) {
    // Written as a string, not as a JSON number, so the digits do not pass through binary64.
    return J(v.to_string());
  }
};

// A calendar date is a string "%Y-%m-%d", read as leniently as a date library does: one-digit
// months and days, blanks before a number and after the day. A text that is no date gives
// one of "input contains invalid characters", "premature end of input", "trailing input" or
// "input is out of range" (also for a day the month does not have).
std::expected<Date, std::string> parse_date_text(std::string_view text);

template <>
struct Codec<Date> {
  static bool read(Reader& r, Date& out);
  template <class J>
  static J write(const Date& v) {
    return J(format_date(v));
  }
};

template <>
struct Codec<Value> {
  static bool read(Reader& r, Value& out) { return r.read_any(out); }
  template <class J>
  static J write(const Value& v) {
    // When the output kind is the stored kind the value is returned as a copy; otherwise J's
    // converting constructor does the work.
    if constexpr (std::is_same_v<J, Value>) {
      return v;
    } else {
      return J(v);
    }
  }
};

template <>
struct Codec<Ordered> {
  static bool read(Reader& r, Ordered& out) { return r.read_any(out); }
  template <class J>
  static J write(const Ordered& v) {
    if constexpr (std::is_same_v<J, Ordered>) {
      return v;
    } else {
      return J(v);
    }
  }
};

// Null and absence of a value are the same thing here. In a nested optional an empty inner one is
// also written as null, and reads back as an empty outer one.
template <class T>
struct Codec<std::optional<T>> {
  static bool read(Reader& r, std::optional<T>& out) {
    bool was_null = false;
    // A false return means a reader error, not a missing null; whether a null was consumed is told
    // by was_null alone.
    if (!r.take_null(was_null)) return false;
    if (was_null) {
      out.reset();
      return true;
    }
    // Reading into a local leaves out unchanged when the inner codec fails.
    T v{};
    if (!Codec<T>::read(r, v)) return false;
    out = std::move(v);
    return true;
  }
  template <class J>
  static J write(const std::optional<T>& v) {
    return v ? Codec<T>::template write<J>(*v) : J(nullptr);
  }
};

// Once begin_seq has succeeded, every way out of the loop goes through end_seq, which is told by
// ok whether the elements were read. A wrong type leaves out as it was, since it is cleared only
// afterwards; a later failure leaves the elements read so far.
template <class T>
struct Codec<std::vector<T>> {
  static bool read(Reader& r, std::vector<T>& out) {
    Reader::Frame f;
    if (!r.begin_seq(f, "a sequence")) return false;
    out.clear();
    bool ok = true;
    for (;;) {
      bool more = false;
      if (!r.next_element(f, more)) {
        ok = false;
        break;
      }
      if (!more) break;
      // A fresh value for each element: a record's defaulted fields keep what is already there, so
      // reusing one object would carry values over from the previous element.
      T v{};
      if (!Codec<T>::read(r, v)) {
        ok = false;
        break;
      }
      out.push_back(std::move(v));
    }
    return r.end_seq(f, ok);
  }
  template <class J>
  static J write(const std::vector<T>& v) {
    J a = J::array();
    for (const auto& e : v) a.push_back(Codec<T>::template write<J>(e));
    return a;
  }
};

// Follows the same steps as the vector codec, but order and repeats are not kept: ["b","a","b"]
// reads as two elements and is written as ["a","b"].
template <class T>
struct Codec<std::set<T>> {
  static bool read(Reader& r, std::set<T>& out) {
    Reader::Frame f;
    if (!r.begin_seq(f, "a sequence")) return false;
    out.clear();
    bool ok = true;
    for (;;) {
      bool more = false;
      if (!r.next_element(f, more)) {
        ok = false;
        break;
      }
      if (!more) break;
      T v{};
      if (!Codec<T>::read(r, v)) {
        ok = false;
        break;
      }
      out.insert(std::move(v));
    }
    return r.end_seq(f, ok);
  }
  template <class J>
  static J write(const std::set<T>& v) {
    J a = J::array();
    for (const auto& e : v) a.push_back(Codec<T>::template write<J>(e));
    return a;
  }
};

// Keys ordered by their bytes; a repeated key's last value wins.
template <class T>
struct Codec<std::map<std::string, T>> {
  static bool read(Reader& r, std::map<std::string, T>& out) {
    Reader::Frame f;
    if (!r.begin_map(f, "a map")) return false;
    out.clear();
    bool ok = true;
    std::string key;
    for (;;) {
      bool more = false;
      if (!r.next_key(f, key, more)) {
        ok = false;
        break;
      }
      if (!more) break;
      T v{};
      // next_key leaves the colon unread, so it has to be consumed before the value's codec runs.
      if (!r.colon() || !Codec<T>::read(r, v)) {
        ok = false;
        break;
      }
      out.insert_or_assign(key, std::move(v));
    }
    return r.end_map(f, ok);
  }
  template <class J>
  static J write(const std::map<std::string, T>& v) {
    J o = J::object();
    for (const auto& [k, e] : v) o[k] = Codec<T>::template write<J>(e);
    return o;
  }
};

template <class A, class B>
struct Codec<std::pair<A, B>> {
  // Each step runs only while ok holds, and end_seq is reached in either case. [] gives length 0
  // and [1] gives length 1 in the reason. When the second element fails, out.first may already
  // hold its new value.
  static bool read(Reader& r, std::pair<A, B>& out) {
    static constexpr std::string_view kWanted = "a tuple of size 2";
    Reader::Frame f;
    if (!r.begin_seq(f, kWanted)) return false;
    bool more = false;
    bool ok = r.next_element(f, more);
    if (ok && !more) ok = r.fail_at_end("invalid length 0, expected a tuple of size 2");
    if (ok) ok = Codec<A>::read(r, out.first);
    if (ok) ok = r.next_element(f, more);
    if (ok && !more) ok = r.fail_at_end("invalid length 1, expected a tuple of size 2");
    if (ok) ok = Codec<B>::read(r, out.second);
    return r.end_seq(f, ok);
  }
  template <class J>
  static J write(const std::pair<A, B>& v) {
    J a = J::array();
    a.push_back(Codec<A>::template write<J>(v.first));
    a.push_back(Codec<B>::template write<J>(v.second));
    return a;
  }
};

// A fixed-size array of differently typed values, such as [date, amount, amount].
template <class... Ts>
struct Codec<std::tuple<Ts...>> {
  static bool read(Reader& r, std::tuple<Ts...>& out) {
    static const std::string kWanted = "a tuple of size " + std::to_string(sizeof...(Ts));
    Reader::Frame f;
    if (!r.begin_seq(f, kWanted)) return false;
    bool ok = true;
    std::size_t at = 0;
    std::apply(
        [&](auto&... elements) {
          (
              [&] {
                // This return leaves only the lambda for one element. The comma fold still visits
                // the others from left to right, and ok turns them into no-ops after a failure.
                if (!ok) return;
                bool more = false;
                ok = r.next_element(f, more);
                // at is the number of elements already read: for a tuple of three, an array of two
                // fails in the third step with "invalid length 2, expected a tuple of size 3".
                if (ok && !more)
                  ok = r.fail_at_end("invalid length " + std::to_string(at) + ", expected " +
                                     kWanted);
                using T = std::remove_cvref_t<decltype(elements)>;
                if (ok) ok = Codec<T>::read(r, elements);
                ++at;
              }(),
              ...);
        },
        out);
    return r.end_seq(f, ok);
  }
  template <class J>
  static J write(const std::tuple<Ts...>& v) {
    J a = J::array();
    std::apply(
        [&](const auto&... elements) {
          (a.push_back(Codec<std::remove_cvref_t<decltype(elements)>>::template write<J>(elements)),
           ...);
        },
        v);
    return a;
  }
};

template <Enumerated E>
struct Codec<E> {
  static bool read(Reader& r, E& out) {
    // json_enum has to be constexpr for this. Static storage also keeps the names alive behind the
    // span handed to read_variant.
    static constexpr auto d = json_enum(static_cast<const E*>(nullptr));
    std::size_t index = 0;
    if (!r.read_variant(index, d.name, std::span<const std::string_view>(d.names),
                        d.wording == Wording::colon))
      return false;
    out = d.values[index];
    return true;
  }
  template <class J>
  static J write(E v) {
    static constexpr auto d = json_enum(static_cast<const E*>(nullptr));
    // The first match wins, so a value declared under two names is written under the one listed
    // first.
    for (std::size_t k = 0; k < d.values.size(); ++k)
      if (d.values[k] == v) return J(std::string(d.names[k]));
    return J(nullptr);  // a value outside the declared list; cannot come from reading
  }
};

template <Recorded Rec>
struct Codec<Rec> {
  // Evaluated at compile time, so json_record must be constexpr and defined before this codec is
  // used. kCount then sizes the name and seen arrays.
  static constexpr auto kDesc = json_record(static_cast<const Rec*>(nullptr));
  static constexpr std::size_t kCount = std::tuple_size_v<decltype(kDesc.fields)>;

  // out is not reset here: fields the input leaves out keep what the caller put there. The callers
  // in this header pass a freshly constructed object, which is what gives a defaulted field its
  // default.
  static bool read(Reader& r, Rec& out) {
    const auto& d = kDesc;
    static const std::string wanted = std::string("struct ") + std::string(d.name);
    Reader::Frame f;
    if (!r.begin_record(f, wanted)) return false;
    // begin_record has set f.positional from the kind of value it met. Both paths only report
    // success or failure and leave closing the record to end_record.
    const bool ok = f.positional ? read_positional(r, f, out, d) : read_members(r, f, out, d);
    return r.end_record(f, ok);
  }

  template <class J>
  static J write(const Rec& v) {
    const auto& d = kDesc;
    J o = J::object();
    std::apply(
        [&](const auto&... fs) {
          (
              [&] {
                using F = std::remove_cvref_t<decltype(fs)>;
                const auto& m = v.*(fs.member);
                using T = std::remove_cvref_t<decltype(m)>;
                // The field's own codec is asked first about emptiness. A left-out field reads
                // back as the default-constructed record's value, so the two agree only where that
                // default is itself empty.
                if (fs.rule == FieldRule::omit_empty && codec_empty<T, codec_of<F>>(m)) return;
                o[std::string(fs.name)] = codec_of<F>::template write<J>(m);
              }(),
              ...);
        },
        d.fields);
    return o;
  }

 private:
  // Declared without a body, so using anything but a Field in a record description fails to
  // compile.
  template <class F>
  struct codec_of_t;
  template <class R, class T, class C>
  struct codec_of_t<Field<R, T, C>> {
    using type = C;
  };
  template <class F>
  using codec_of = typename codec_of_t<F>::type;

  template <class D>
  static bool read_members(Reader& r, Reader::Frame& f, Rec& out, const D& d) {
    static constexpr std::array<std::string_view, kCount> names = std::apply(
        [](const auto&... fs) { return std::array<std::string_view, kCount>{fs.name...}; },
        kDesc.fields);
    std::array<bool, kCount> seen{};
    std::string key;
    // The field after the one just read: stored text has its keys in declared order, so the
    // next key is first looked for as exactly that name, without reading it as a string.
    std::size_t next = 0;
    for (;;) {
      std::size_t at = kCount;
      // A failed take_key consumes nothing, so next_key below starts from the same place. With
      // fields a, b, c and input c, a, b: c is found by search and leaves no guess, a is searched
      // too, and b is then taken directly.
      if (next < kCount && r.take_key(f, names[next])) {
        at = next;
      } else {
        bool more = false;
        if (!r.next_key(f, key, more)) return false;
        if (!more) break;
        for (std::size_t k = 0; k < kCount; ++k) {
          if (key == names[k]) {
            at = k;
            break;
          }
        }
        // An unknown member is skipped and next stays as it was, so the guess still holds for the
        // key that follows.
        if (at == kCount) {
          if (!(r.colon() && r.skip_value())) return false;
          continue;
        }
      }
      // Tested before the value is read, so a repeated key cannot overwrite the field already
      // stored.
      if (seen[at]) return r.fail_at_end("duplicate field `" + std::string(names[at]) + "`");
      seen[at] = true;
      next = at + 1;
      bool good = r.colon();
      std::size_t k = 0;
      std::apply(
          [&](const auto&... fs) {
            (
                [&] {
                  // Turns the run-time index into a compile-time field: the fold visits every
                  // field and only the one numbered at is read. k++ stands first so that it counts
                  // even when the field is passed over.
                  if (k++ != at || !good) return;
                  using F = std::remove_cvref_t<decltype(fs)>;
                  good = codec_of<F>::read(r, out.*(fs.member));
                }(),
                ...);
          },
          d.fields);
      if (!good) return false;
    }
    bool good = true;
    std::size_t k = 0;
    std::apply(
        [&](const auto&... fs) {
          (
              [&] {
                const std::size_t at = k++;
                // Runs after the whole object has been read, since keys may come in any order.
                // good stops at the first missing field, so the reason names the earliest one in
                // declared order.
                if (!good || seen[at] || fs.rule != FieldRule::required) return;
                good = r.fail_at_end("missing field `" + std::string(fs.name) + "`");
              }(),
              ...);
        },
        d.fields);
    return good;
  }

  // Elements are matched to fields by position. With a required field followed by a defaulted one,
  // [1] is accepted and the second field keeps its value, while [] fails with "invalid length 0".
  template <class D>
  static bool read_positional(Reader& r, Reader::Frame& f, Rec& out, const D& d) {
    bool good = true;
    bool exhausted = false;
    std::size_t k = 0;
    std::apply(
        [&](const auto&... fs) {
          (
              [&] {
                const std::size_t at = k++;
                if (!good) return;
                bool more = false;
                // Once the array has ended, next_element is not called again; more stays false and
                // the remaining fields are decided by their rule alone.
                if (!exhausted) {
                  if (!r.next_element(f, more)) {
                    good = false;
                    return;
                  }
                  exhausted = !more;
                }
                if (more) {
                  using F = std::remove_cvref_t<decltype(fs)>;
                  good = codec_of<F>::read(r, out.*(fs.member));
                } else if (fs.rule == FieldRule::required) {
                  good = r.fail_at_end("invalid length " + std::to_string(at) + ", expected struct " +
                                       std::string(d.name) + " with " + std::to_string(kCount) +
                                       " elements");
                }
              }(),
              ...);
        },
        d.fields);
    return good;
  }
};

// ---- entry points ----------------------------------------------------------------------------

template <class T>
std::expected<T, Error> read_text(std::string_view text) {
  Reader r(text, Source::text);
  T out{};
  // finish runs only after the codec succeeds and refuses text that goes on after the value, such
  // as "5 x". On failure the partly filled out is dropped and only the error is returned.
  if (Codec<T>::read(r, out) && r.finish()) return out;
  return std::unexpected(r.error());
}

template <class T>
std::expected<T, Error> read_value(const Value& value) {
  Reader r(value);
  T out{};
  // ok is asked first because the reader is built from the dumped value, and an error set during
  // that must end the read before a codec runs.
  if (r.ok() && Codec<T>::read(r, out) && r.finish()) return out;
  return std::unexpected(r.error());
}

}  // namespace vault_core::json
