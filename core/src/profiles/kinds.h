// The three tag vocabularies of the profiles document: what kind of holder a profile is,
// whose money a row is, and what it is for.
//
// Each value has one JSON name (a plain lower-case string, the only spelling read or
// written); ownership and purpose also have the capitalised display name that texts shown to
// the user use. The declared order of the values is the order every "expected …" list of a
// reading error names them in.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace vault_core::profiles {

enum class ProfileKind { me, joint, poa, business };
enum class Ownership { mine, joint, theirs };
enum class Purpose { personal, business };

std::string_view json_name(ProfileKind k);
std::string_view json_name(Ownership o);
std::string_view json_name(Purpose p);

// "Mine", "Joint", "Theirs"; "Personal", "Business".
std::string_view display_name(Ownership o);
std::string_view display_name(Purpose p);

// Exact, case-sensitive match of a JSON name; empty for anything else.
std::optional<ProfileKind> profile_kind_from_json(std::string_view name);
std::optional<Ownership> ownership_from_json(std::string_view name);
std::optional<Purpose> purpose_from_json(std::string_view name);

// All JSON names of each type in declared order.
std::span<const std::string_view> profile_kind_names();
std::span<const std::string_view> ownership_names();
std::span<const std::string_view> purpose_names();

}  // namespace vault_core::profiles
