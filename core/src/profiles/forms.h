// The two JSON forms of the profiles document and its records.
//
// One set of field rules, two forms:
//  - the stored form, compact JSON text with every record's fields in declared order: the
//    content of the vault object that holds the document;
//  - the value form, a JSON value built at run time, so its object keys come out sorted: what
//    the command service answers with and reads its arguments from.
// Writers leave out absent optional fields and the texts that may be empty where a record's
// rules say so, and cannot fail. Readers fail as a whole on the first problem with the JSON
// reader's reason ("missing field `id`", "unknown variant `Joint`, expected one of `me`,
// `joint`, `poa`, `business`", "invalid type: null, expected a string", ...; from stored
// text followed by " at line L column C"). A field given twice in one stored object is
// refused; fields a record does not have are skipped and are gone when it is written again.
//
// The descriptions below also let json::read_value / json::to_value take these records
// directly (the service's request arguments "profile", "account" and "set").
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/json.h"
#include "profiles/doc.h"

namespace vault_core::profiles {

constexpr auto json_enum(const ProfileKind*) {
  using K = ProfileKind;
  return json::EnumDesc<K, 4>{"ProfileKind", {K::me, K::joint, K::poa, K::business},
                              kProfileKindNames, json::Wording::plain};
}
constexpr auto json_enum(const Ownership*) {
  using O = Ownership;
  return json::EnumDesc<O, 3>{"Ownership", {O::mine, O::joint, O::theirs}, kOwnershipNames,
                              json::Wording::plain};
}
constexpr auto json_enum(const Purpose*) {
  using P = Purpose;
  return json::EnumDesc<P, 2>{"Purpose", {P::personal, P::business}, kPurposeNames,
                              json::Wording::plain};
}

}  // namespace vault_core::profiles

namespace vault_core::json {

// The tag vocabularies are read only as their plain string names: the one-key object form
// that other enumerations accept is a type error here.
template <class E>
struct NamedOnly {
  static constexpr auto kDesc = json_enum(static_cast<const E*>(nullptr));

  static bool read(Reader& r, E& out) {
    if (r.peek() == '{') return r.invalid_type_next("enum " + std::string(kDesc.name));
    std::size_t index = 0;
    if (!r.read_variant(index, kDesc.name, std::span<const std::string_view>(kDesc.names),
                        false))
      return false;
    out = kDesc.values[index];
    return true;
  }
  template <class J>
  static J write(E v) {
    return J(std::string(profiles::json_name(v)));
  }
};
template <>
struct Codec<profiles::ProfileKind> : NamedOnly<profiles::ProfileKind> {};
template <>
struct Codec<profiles::Ownership> : NamedOnly<profiles::Ownership> {};
template <>
struct Codec<profiles::Purpose> : NamedOnly<profiles::Purpose> {};

}  // namespace vault_core::json

namespace vault_core::profiles {

constexpr auto json_record(const Override*) {
  using namespace json;
  return record<Override>("Override", field("ownership", &Override::ownership, omit_empty),
                          field("purpose", &Override::purpose, omit_empty),
                          field("note", &Override::note, omit_empty));
}

constexpr auto json_record(const Profile*) {
  using namespace json;
  return record<Profile>("Profile", field("id", &Profile::id), field("kind", &Profile::kind),
                         field("label", &Profile::label),
                         field("people", &Profile::people, defaulted),
                         field("principal", &Profile::principal, omit_empty),
                         field("agent", &Profile::agent, omit_empty),
                         field("authority_from", &Profile::authority_from, omit_empty));
}

constexpr auto json_record(const Account*) {
  using namespace json;
  return record<Account>("Account", field("id", &Account::id), field("name", &Account::name),
                         field("account_type", &Account::account_type, defaulted),
                         field("profile", &Account::profile),
                         field("ownership", &Account::ownership, omit_empty),
                         field("purpose", &Account::purpose, omit_empty),
                         field("institution", &Account::institution, omit_empty),
                         field("last4", &Account::last4, omit_empty));
}

// An absent `before` entry (the row had no override) is written as null.
constexpr auto json_record(const Change*) {
  using namespace json;
  return record<Change>("Change", field("seq", &Change::seq), field("what", &Change::what),
                        field("set", &Change::set), field("before", &Change::before),
                        field("undone", &Change::undone, defaulted));
}

constexpr auto json_record(const Doc*) {
  using namespace json;
  return record<Doc>("Doc", field("version", &Doc::version), field("profiles", &Doc::profiles),
                     field("accounts", &Doc::accounts),
                     field("statement_account", &Doc::statement_account),
                     field("overrides", &Doc::overrides), field("history", &Doc::history),
                     field("known_gaps", &Doc::known_gaps, defaulted));
}

// Stored form: the content of the vault object of kind "profiles".
std::string to_stored(const Doc& doc);
std::expected<Doc, json::Error> from_stored(std::string_view text);

// Value form.
json::Value to_value(const Doc& doc);

}  // namespace vault_core::profiles
