/*
 * Turns the three tag enumerations into their JSON and display names and back, with one array per
 * set of names. An enumerator's numeric value is its index into the array, in both directions, so
 * an array and its enumeration must keep the same order and length.
 */
#include "profiles/kinds.h"

#include <array>
#include <cstddef>

namespace vault_core::profiles {
namespace {

constexpr std::array<std::string_view, 4> kProfileKinds = {"me", "joint", "poa", "business"};
constexpr std::array<std::string_view, 3> kOwnerships = {"mine", "joint", "theirs"};
constexpr std::array<std::string_view, 2> kPurposes = {"personal", "business"};
constexpr std::array<std::string_view, 3> kOwnershipDisplay = {"Mine", "Joint", "Theirs"};
constexpr std::array<std::string_view, 2> kPurposeDisplay = {"Personal", "Business"};

// Casts the position of the first match to E: "theirs" stands at index 2 of kOwnerships and so
// becomes Ownership::theirs. The comparison is exact, so "Theirs" gives nullopt.
template <typename E, std::size_t N>
std::optional<E> find(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == name) return static_cast<E>(i);
  }
  return std::nullopt;
}

}  // namespace

std::string_view json_name(ProfileKind k) { return kProfileKinds[static_cast<std::size_t>(k)]; }
std::string_view json_name(Ownership o) { return kOwnerships[static_cast<std::size_t>(o)]; }
std::string_view json_name(Purpose p) { return kPurposes[static_cast<std::size_t>(p)]; }

std::string_view display_name(Ownership o) {
  return kOwnershipDisplay[static_cast<std::size_t>(o)];
}
std::string_view display_name(Purpose p) { return kPurposeDisplay[static_cast<std::size_t>(p)]; }

std::optional<ProfileKind> profile_kind_from_json(std::string_view name) {
  return find<ProfileKind>(kProfileKinds, name);
}
std::optional<Ownership> ownership_from_json(std::string_view name) {
  return find<Ownership>(kOwnerships, name);
}
std::optional<Purpose> purpose_from_json(std::string_view name) {
  return find<Purpose>(kPurposes, name);
}

// The spans view arrays of static storage, so they stay valid for the whole run.
std::span<const std::string_view> profile_kind_names() { return kProfileKinds; }
std::span<const std::string_view> ownership_names() { return kOwnerships; }
std::span<const std::string_view> purpose_names() { return kPurposes; }

}  // namespace vault_core::profiles
