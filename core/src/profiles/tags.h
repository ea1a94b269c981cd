// The effective tags of one statement row, and a refused tagging.
//
// Tags are worked out, never stored: a row's own override beats its account's defaults,
// which beat its profile's kind. Either every field is set or none is (a row whose statement
// has no account, or whose account or profile is gone, has no tags). The one rule a row's
// tags can break is that money held under a power of attorney is always the principal's.
#pragma once

#include <optional>
#include <string>

#include "profiles/kinds.h"

namespace vault_core::profiles {

struct Tags {
  std::optional<std::string> account;  // id of the account the row's statement belongs to
  std::optional<std::string> profile;  // id of the profile that holds that account
  std::optional<Ownership> ownership;
  std::optional<Purpose> purpose;
  std::optional<ProfileKind> kind;  // that profile's kind

  bool operator==(const Tags&) const = default;
};

// A tagging that was refused; text() is the sentence the user reads.
struct TagError {
  enum class Kind { Message, PowerOfAttorney };

  Kind kind = Kind::Message;
  std::string message;  // Message: the sentence itself
  std::string row_id;   // PowerOfAttorney: the row that would break the rule

  static TagError of_message(std::string text) { return {Kind::Message, std::move(text), {}}; }
  static TagError power_of_attorney(std::string row) {
    return {Kind::PowerOfAttorney, {}, std::move(row)};
  }

  std::string text() const;
  bool operator==(const TagError&) const = default;
};

}  // namespace vault_core::profiles
