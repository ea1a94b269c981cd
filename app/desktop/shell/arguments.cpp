/*
 * Turns a command's JSON payload into checked values. A read goes through find, which forms the
 * payload key from the parameter's name, looks it up and tests the value against the declared
 * type; read then copies what was found, and the typed readers unpack that copy. A refusal travels
 * back as text naming the command, the key and what was wrong. The typed readers rely on that
 * check having passed, so they convert without testing the type again.
 */
#include "arguments.h"

#include <limits>

#include "base/quoted.h"

namespace vault_shell {

namespace {

std::string_view expected_of(Type t) {
  switch (t) {
    case Type::text: return "text";
    case Type::opt_text: return "text or null";
    case Type::texts: return "a list of texts";
    case Type::flag: return "true or false";
    case Type::opt_flag: return "true, false or null";
    case Type::number: return "a whole number from 0 to 4294967295";
    case Type::any: return "a value";
  }
  return "a value";
}

std::string_view found_of(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a flag";
    case Json::value_t::string: return "text";
    case Json::value_t::array: return "a list";
    case Json::value_t::object: return "an object";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "a number";
    default: return "a value";
  }
}

bool fits(const Json& v, Type t) {
  switch (t) {
    case Type::text: return v.is_string();
    case Type::opt_text: return v.is_null() || v.is_string();
    case Type::flag: return v.is_boolean();
    case Type::opt_flag: return v.is_null() || v.is_boolean();
    // A whole number may be held as signed or unsigned, so both are tested. An unsigned value is
    // compared as unsigned, since reading a very large one as signed could turn it negative.
    // 4294967295 passes; 4294967296, -1 and 3.0 do not.
    case Type::number:
      if (v.is_number_unsigned())
        return v.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max();
      return v.is_number_integer() && v.get<std::int64_t>() >= 0 &&
             v.get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max();
    case Type::any: return true;
    // An empty list passes; one null or number among the texts refuses the whole list.
    case Type::texts:
      if (!v.is_array()) return false;
      for (const auto& e : v)
        if (!e.is_string()) return false;
      return true;
  }
  return false;
}

bool optional_type(Type t) { return t == Type::opt_text || t == Type::opt_flag; }

}  // namespace

std::string lower_camel(std::string_view snake) {
  std::string out;
  bool upper = false;
  for (char c : snake) {
    if (c == '_') {
      upper = true;
      continue;
    }
    // Only a to z change, whatever the locale. A digit after "_" uses up the flag, so "a_1b" gives
    // "a1b"; doubled underscores act as one, and a trailing one just vanishes.
    out += upper && c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    upper = false;
  }
  return out;
}

std::string no_such_command(std::string_view name) {
  return "no command named " + vault_core::quoted_form(name);
}

std::string invalid_argument(std::string_view command, std::string_view key,
                             std::string_view problem) {
  return "invalid argument " + vault_core::quoted_form(key) + " of command " +
         vault_core::quoted_form(command) + ": " + std::string(problem);
}

Read<const Json*> Payload::find(const Param& p) const {
  const std::string key = lower_camel(p.name);
  const Json* value = nullptr;
  if (payload_.is_object()) {
    auto it = payload_.find(key);
    if (it != payload_.end()) value = &*it;
  }
  if (value == nullptr) {
    // Only a missing key gives a null pointer here. An explicit null for an optional type passes
    // fits and comes back as a pointer to a JSON null; read turns both into the same null value.
    if (optional_type(p.type)) return nullptr;
    return std::unexpected(invalid_argument(command_, key, "it is missing"));
  }
  if (!fits(*value, p.type))
    return std::unexpected(invalid_argument(
        command_, key,
        "expected " + std::string(expected_of(p.type)) + ", found " + std::string(found_of(*value))));
  return value;
}

Read<Json> Payload::read(const Param& p) const {
  auto value = find(p);
  if (!value) return std::unexpected(std::move(value.error()));
  if (*value == nullptr) return Json(nullptr);
  // Copied once, straight into the answer: the value may be a passphrase, which the caller
  // wipes, and a copy made on the way would be freed without being wiped.
  return Read<Json>(std::in_place, **value);
}

Read<std::string> Payload::text(std::string_view name) const {
  auto v = read({name, Type::text});
  if (!v) return std::unexpected(v.error());
  // Taken out of the copy, not copied again: it may be a passphrase, and a second copy would
  // be freed without being wiped.
  return std::move(v->get_ref<std::string&>());
}

Read<std::optional<std::string>> Payload::opt_text(std::string_view name) const {
  auto v = read({name, Type::opt_text});
  if (!v) return std::unexpected(v.error());
  if (v->is_null()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(v->get_ref<std::string&>()));
}

Read<bool> Payload::flag(std::string_view name) const {
  auto v = read({name, Type::flag});
  if (!v) return std::unexpected(v.error());
  return v->get<bool>();
}

Read<std::uint32_t> Payload::number(std::string_view name) const {
  auto v = read({name, Type::number});
  if (!v) return std::unexpected(v.error());
  // Cannot lose digits: fits has already held the value to 0 to 4294967295, which both the signed
  // 64-bit read and the narrowing keep.
  return static_cast<std::uint32_t>(v->get<std::int64_t>());
}

Read<Json> Payload::any(std::string_view name) const { return read({name, Type::any}); }

}  // namespace vault_shell
