// The three tag vocabularies of the profiles document: what kind of holder a profile is,
// whose money a row is, and what it is for.
//
// Each value has one JSON name (a plain lower-case string, the only spelling written);
// ownership and purpose also have the capitalised display name that texts shown to the user
// use. The name tables are in declared order, which is also the order in which a reading
// error lists the accepted names.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace vault_core::profiles {

enum class ProfileKind { me, joint, poa, business };
enum class Ownership { mine, joint, theirs };
enum class Purpose { personal, business };

inline constexpr std::array<std::string_view, 4> kProfileKindNames = {"me", "joint", "poa",
                                                                      "business"};
inline constexpr std::array<std::string_view, 3> kOwnershipNames = {"mine", "joint", "theirs"};
inline constexpr std::array<std::string_view, 2> kPurposeNames = {"personal", "business"};

constexpr std::string_view json_name(ProfileKind k) {
  return kProfileKindNames[static_cast<std::size_t>(k)];
}
constexpr std::string_view json_name(Ownership o) {
  return kOwnershipNames[static_cast<std::size_t>(o)];
}
constexpr std::string_view json_name(Purpose p) {
  return kPurposeNames[static_cast<std::size_t>(p)];
}

// "Mine", "Joint", "Theirs".
constexpr std::string_view display_name(Ownership o) {
  constexpr std::array<std::string_view, 3> names = {"Mine", "Joint", "Theirs"};
  return names[static_cast<std::size_t>(o)];
}
// "Personal", "Business".
constexpr std::string_view display_name(Purpose p) {
  constexpr std::array<std::string_view, 2> names = {"Personal", "Business"};
  return names[static_cast<std::size_t>(p)];
}

}  // namespace vault_core::profiles
