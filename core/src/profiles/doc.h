// The profiles document: the household's own record of whose money the stored statements
// hold. One vault holds one document; it is a plain value, read, changed and written within
// one request, and does no storage of its own.
//
// It lists the profiles (who holds accounts), the accounts (with their holder and the default
// tags of their rows), which account each stored statement belongs to, the tags bulk tagging
// set on single rows with the history of those changes, and the months in which an account's
// statement is known to be missing.
//
// Ids are compared as exact texts, byte for byte, and never parsed; a row id is the statement
// id, ":" and the row's index. Maps and sets order by key bytes. A lookup by id takes the
// first match in list order; validate() keeps ids unique, so there is at most one.
//
// Invariants kept by the operations here:
//  - history only grows and is oldest first; each change's seq is the last one's plus 1, so
//    numbers are never reused, even after undo.
//  - undo takes back the newest change not yet undone, so every later change is already
//    undone and its rows return to exactly their state before it.
//  - bulk_tag changes nothing when it refuses.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "profiles/kinds.h"
#include "profiles/tags.h"

namespace vault_core::profiles {

struct Profile {
  std::string id;
  ProfileKind kind = ProfileKind::me;
  std::string label;
  std::vector<std::string> people;
  std::optional<std::string> principal;       // power of attorney: whose money it is
  std::optional<std::string> agent;           // power of attorney: who acts for them
  std::optional<std::string> authority_from;  // kept as given; nothing reads it

  bool operator==(const Profile&) const = default;
};

struct Account {
  std::string id;
  std::string name;
  std::string account_type;  // kept as given; may be empty
  std::string profile;       // id of the profile that holds it
  std::optional<Ownership> ownership;  // default for its rows
  std::optional<Purpose> purpose;      // default for its rows
  std::string institution;
  std::string last4;  // empty, or exactly four ASCII digits

  bool operator==(const Account&) const = default;
};

// The tags set on one row, and also the set of tags one bulk tagging applies.
// An empty note means no note.
struct Override {
  std::optional<Ownership> ownership;
  std::optional<Purpose> purpose;
  std::string note;

  bool sets_nothing() const { return !ownership && !purpose && note.empty(); }
  bool operator==(const Override&) const = default;
};

template <typename V>
using IdMap = std::map<std::string, V>;

// One bulk tagging, kept for undo.
struct Change {
  std::uint64_t seq = 0;
  std::string what;  // the caller's one-line description
  Override set;      // as the caller gave it, not merged
  // Each touched row's override before the change; nullopt when it had none.
  IdMap<std::optional<Override>> before;
  bool undone = false;

  bool operator==(const Change&) const = default;
};

// (statement id, row id)
using RowRef = std::pair<std::string, std::string>;

struct Doc {
  std::uint32_t version = 1;
  std::vector<Profile> profiles;
  std::vector<Account> accounts;
  IdMap<std::string> statement_account;  // statement id -> account id
  IdMap<Override> overrides;             // row id -> its own tags
  std::vector<Change> history;
  std::set<std::pair<std::string, std::string>> known_gaps;  // (YYYY-MM, account label)

  bool operator==(const Doc&) const = default;

  const Profile* find_profile(std::string_view id) const;
  const Account* find_account(std::string_view id) const;

  // Every problem that stops the document from being saved, in a fixed order; empty when it
  // may be saved. Looks at version, profiles, accounts and statement assignments only.
  std::vector<std::string> validate() const;

  // The effective tags of a row of a statement; fails only when the row's tags would make
  // money held under a power of attorney anything but theirs.
  std::expected<Tags, TagError> tags(std::string_view statement_id,
                                     std::string_view row_id) const;

  // Sets `set`'s tags on every listed row as one undoable change and returns its seq.
  // A tag `set` leaves absent (or an empty note) keeps the row's old value. All or nothing.
  std::expected<std::uint64_t, TagError> bulk_tag(const std::vector<RowRef>& rows,
                                                  const Override& set, std::string_view what);

  // Takes back the newest change not yet undone and returns its `what`; nothing (and no
  // change to the document) when every change is undone.
  std::optional<std::string> undo();
};

// What a refused save answers: "not saved: " and the problems joined with "; ".
std::string not_saved(const std::vector<std::string>& problems);

}  // namespace vault_core::profiles
