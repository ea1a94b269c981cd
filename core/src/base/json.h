// JSON records: strict reading with exact reasons, and the three ways of writing. The reader
// is base/json_reader.h, the record declarations and codecs base/json_records.h, the writers
// base/json_writers.h; this header brings all three.
//
// A record type declares its fields once, in declared order, with a function found by
// argument-dependent lookup in the record's own namespace; enumerations likewise:
//
//   struct Limit { std::string name; std::vector<std::string> categories; Decimal monthly;
//                  bool rollover = false; std::optional<std::string> rollover_since; };
//   constexpr auto json_record(const Limit*) {
//     using namespace json;
//     return record<Limit>("Limit",                          // "struct Limit" in reasons
//                          field("name", &Limit::name),      // required
//                          field("categories", &Limit::categories),
//                          field("monthly", &Limit::monthly),
//                          field("rollover", &Limit::rollover, defaulted),
//                          field("rollover_since", &Limit::rollover_since, defaulted));
//   }
//   enum class Strategy { snowball, avalanche };
//   constexpr auto json_enum(const Strategy*) {
//     return json::enumeration<Strategy>(
//         "Strategy", {{Strategy::snowball, "snowball"}, {Strategy::avalanche, "avalanche"}});
//   }
//
//   json::read_text<Plan>(stored)   -> std::expected<Plan, json::Error>  (" at line L column C")
//   json::read_value<Plan>(value)   -> the same from a JSON value (request arguments), no position
//   json::read_value<std::uint32_t>(json::member(args, "months"))   a missing key reads as null
//   json::to_text(plan)             compact, fields in declared order (stored records)
//   json::to_value(plan)            a Value; its object keys come out sorted (run-time answers)
//   json::to_indented_text(header)  two blanks per level, no final line break
//   json::parse(text), json::dump(value)   any JSON, with the same reasons / the same writers
//
// Field rules: `required` (the default), `defaulted`, `omit_empty` (defaulted, and left out
// when writing an absent optional or an empty text or list). Enumerations answer an unknown
// name "expected `a` or `b`" / "expected one of `a`, `b`, `c`"; pass Wording::colon for
// "expected one of: `a`, `b`". A field with a form of its own takes a codec:
// field<MyCodec>("by", &Goal::by), where MyCodec has static bool read(Reader&, T&) and
// template <class J> static J write(const T&), built from the Reader's blocks below.
//
// Reading rules, the same for every record: keys in any order; unknown keys are read past
// (their value must still be JSON); a key given twice in one record object is refused
// ("duplicate field `x`"); a missing required field gives "missing field `x`" (the first
// missing one in declared order); a `defaulted` field keeps the value a default-constructed
// record holds (so defaults live in the struct's member initialisers); std::optional fields
// read null as absent. A record may also come as an array of its fields in declared order;
// missing trailing `defaulted` fields keep their default, a missing required one gives
// "invalid length N, expected struct X with M elements". Maps (std::map) take the last of
// repeated keys. Enumerations read a string or the one-key object {"name": null}.
//
// Reasons: "invalid type: {found}, expected {wanted}", "invalid value: {found}, expected
// {wanted}", "invalid length N, expected {wanted}", "missing field `x`", "duplicate field `x`",
// "unknown variant `x`, expected ..." and the syntax reasons ("expected value", "trailing
// characters", "EOF while parsing an object", ...). {found} is null, boolean `true`, integer
// `5`, floating point `1.5`, string "x" (quoted form), sequence or map. Read from text, every
// reason ends " at line L column C" where reading stopped (lines from 1; the column counts
// the bytes of that line read so far).
//
// Money: a Decimal reads from a JSON string (keeping its scale; scientific notation is tried
// when plain decimal text fails) or a JSON number: an integer exactly from its digits, a
// fractional number through the shortest decimal text of its binary64 value (19.99 is exactly
// 19.99; 700.50 reads as 700.5). It is written as a string with the places it carries.
//
// Nesting deeper than 127 arrays/objects is refused ("recursion limit exceeded"); skipping
// unknown members needs no recursion. Writers never throw: text that is not valid UTF-8 is
// written with U+FFFD in place of each bad sequence.
//
// Everything here is a pure function of its input; safe to use from any thread.
#pragma once

#include "base/json_reader.h"
#include "base/json_records.h"
#include "base/json_writers.h"
