/*
 * Checks the profiles document, works out which tags apply to a statement's row, and sets tags in
 * bulk with undo. The path in tags runs from statement to account to profile; a row's own override
 * wins over the account's default, which wins over what the profile kind implies. bulk_tag writes
 * overrides into a copy and asks tags about each row there, so reading and tagging obey the same
 * power-of-attorney rule. The Change it records holds what undo needs to put the rows back. None
 * of these operations calls validate.
 */
#include "profiles/doc.h"

#include <set>

#include "base/quoted.h"
#include "base/strings.h"
#include "base/text.h"

namespace vault_core::profiles {
namespace {

bool blank(std::string_view text) { return trim_white_space(text).empty(); }
bool blank(const std::optional<std::string>& text) {
  return !text || blank(std::string_view(*text));
}

// Compares with ASCII digits byte by byte, so no locale matters and digits of other scripts are
// refused.
bool is_last4(std::string_view s) {
  if (s.size() != 4) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

// The pointer leads into the profiles vector and is no longer valid once that vector changes or
// bulk_tag replaces the document.
const Profile* Doc::find_profile(std::string_view id) const {
  for (const Profile& p : profiles) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

const Account* Doc::find_account(std::string_view id) const {
  for (const Account& a : accounts) {
    if (a.id == id) return &a;
  }
  return nullptr;
}

// Problems are gathered rather than stopping at the first, so one call reports them all.
std::vector<std::string> Doc::validate() const {
  std::vector<std::string> problems;
  if (version != 1) problems.push_back(cat("unknown profiles format ", version));

  std::set<std::string_view> seen;
  for (const Profile& p : profiles) {
    // Each repeat after the first is reported, so an id used three times gives two problems.
    if (p.id.empty() || !seen.insert(p.id).second) {
      problems.push_back(fill("profile id {0} is missing or used twice", {quoted_form(p.id)}));
    }
    if (blank(std::string_view(p.label))) problems.push_back(fill("profile {0}: give it a name", {p.id}));
    if (p.kind == ProfileKind::poa) {
      static constexpr std::string_view kNeeds = "profile {0}: a power-of-attorney profile needs its {1}";
      if (blank(p.principal)) problems.push_back(fill(kNeeds, {p.id, "principal"}));
      if (blank(p.agent)) problems.push_back(fill(kNeeds, {p.id, "agent"}));
      // An exact comparison: names that differ only in case or spacing count as two people.
      if (p.principal && p.agent && *p.principal == *p.agent) {
        problems.push_back(fill("profile {0}: principal and agent are the same person", {p.id}));
      }
    }
    if (p.kind == ProfileKind::joint) {
      // The set drops repeats, so the same name listed twice counts as one person and is refused.
      const std::set<std::string_view> people(p.people.begin(), p.people.end());
      if (people.size() < 2) {
        problems.push_back(fill("profile {0}: a joint profile names at least two people", {p.id}));
      }
    }
  }

  // Cleared because ids need to be unique only within their own list; an account may share its id
  // with a profile.
  seen.clear();
  for (const Account& a : accounts) {
    if (a.id.empty() || !seen.insert(a.id).second) {
      problems.push_back(fill("account id {0} is missing or used twice", {quoted_form(a.id)}));
    }
    const Profile* holder = find_profile(a.profile);
    if (holder == nullptr) {
      problems.push_back(
          fill("account {0}: profile {1} doesn't exist", {a.name, quoted_form(a.profile)}));
    } else if (holder->kind == ProfileKind::poa && a.ownership &&
               *a.ownership != Ownership::theirs) {
      problems.push_back(fill(
          "account {0}: accounts held under a power of attorney can only be 'theirs' "
          "(no commingling)",
          {a.name}));
    }
    if (!a.last4.empty() && !is_last4(a.last4)) {
      problems.push_back(fill("account {0}: the last 4 digits must be exactly 4 digits", {a.name}));
    }
  }

  for (const auto& [statement, account] : statement_account) {
    if (find_account(account) == nullptr) {
      problems.push_back(
          fill("statement {0}: account {1} doesn't exist", {statement, quoted_form(account)}));
    }
  }
  return problems;
}

std::string not_saved(const std::vector<std::string>& problems) {
  return cat("not saved: ", join(problems, "; "));
}

// A statement without an account, or one whose account or profile can't be found, gets default
// Tags rather than an error, and the row's overrides aren't consulted.
std::expected<Tags, TagError> Doc::tags(std::string_view statement_id,
                                        std::string_view row_id) const {
  const auto assigned = statement_account.find(std::string(statement_id));
  if (assigned == statement_account.end()) return Tags{};
  const Account* account = find_account(assigned->second);
  if (account == nullptr) return Tags{};
  const Profile* profile = find_profile(account->profile);
  if (profile == nullptr) return Tags{};

  const auto own = overrides.find(std::string(row_id));
  const Override* row = own == overrides.end() ? nullptr : &own->second;

  // Ownership and purpose are resolved separately, so a row that overrides only its purpose still
  // takes its ownership from the account or profile. In a joint profile, a row with neither an
  // override nor an account default is joint.
  Ownership ownership = Ownership::mine;
  if (row != nullptr && row->ownership) {
    ownership = *row->ownership;
  } else if (account->ownership) {
    ownership = *account->ownership;
  } else if (profile->kind == ProfileKind::joint) {
    ownership = Ownership::joint;
  } else if (profile->kind == ProfileKind::poa) {
    ownership = Ownership::theirs;
  }

  Purpose purpose = Purpose::personal;
  if (row != nullptr && row->purpose) {
    purpose = *row->purpose;
  } else if (account->purpose) {
    purpose = *account->purpose;
  } else if (profile->kind == ProfileKind::business) {
    purpose = Purpose::business;
  }

  // Tested on the resolved value, so it catches a wrong ownership from the row's override as well
  // as from the account's default.
  if (profile->kind == ProfileKind::poa && ownership != Ownership::theirs) {
    return std::unexpected(TagError::power_of_attorney(std::string(row_id)));
  }
  return Tags{account->id, profile->id, ownership, purpose, profile->kind};
}

std::expected<std::uint64_t, TagError> Doc::bulk_tag(const std::vector<RowRef>& rows,
                                                      const Override& set,
                                                      std::string_view what) {
  if (set.sets_nothing()) return std::unexpected(TagError::of_message("choose a tag to set"));

  // Work on a copy so a refusal half-way leaves this document exactly as it was.
  Doc next = *this;
  IdMap<std::optional<Override>> before;
  // Overrides and the undo record are keyed by row id alone; the statement id serves only the
  // check by tags below.
  for (const auto& [statement_id, row_id] : rows) {
    auto current = next.overrides.find(row_id);
    if (!before.contains(row_id)) {
      // Only the first sighting counts: a row listed twice must undo to its state before
      // this change, not to the half-tagged state of its first listing.
      before.emplace(row_id, current == next.overrides.end()
                                 ? std::nullopt
                                 : std::optional<Override>(current->second));
    }
    // Starts from the row's current override in the copy, so tags that set leaves out survive. A
    // new note replaces the old one, and nothing here can clear a tag.
    Override tagged = current == next.overrides.end() ? Override{} : current->second;
    if (set.ownership) tagged.ownership = set.ownership;
    if (set.purpose) tagged.purpose = set.purpose;
    if (!set.note.empty()) tagged.note = set.note;
    next.overrides.insert_or_assign(row_id, std::move(tagged));

    // Has to follow the insert, since tags reads the override from next. Returning here drops the
    // copy with every row tagged so far.
    if (auto checked = next.tags(statement_id, row_id); !checked) {
      return std::unexpected(std::move(checked.error()));
    }
  }

  // An empty list of rows also gets here and is recorded as a change with nothing to restore,
  // which undo later takes back as a step of its own.
  const std::uint64_t seq = next.history.empty() ? 1 : next.history.back().seq + 1;
  next.history.push_back(Change{seq, std::string(what), set, std::move(before), false});
  *this = std::move(next);
  return seq;
}

// Walks from newest to oldest and handles one change per call, so repeated calls step further
// back.
std::optional<std::string> Doc::undo() {
  for (auto change = history.rbegin(); change != history.rend(); ++change) {
    if (change->undone) continue;
    for (const auto& [row_id, earlier] : change->before) {
      if (earlier) {
        overrides.insert_or_assign(row_id, *earlier);
      } else if (auto it = overrides.find(row_id); it != overrides.end()) {
        // A row that had no override loses its entry instead of keeping an empty one, so the map
        // is again as it was before the change.
        overrides.erase(it);
      }
    }
    // The change is marked, not removed: bulk_tag takes its next number from the last entry.
    change->undone = true;
    return change->what;
  }
  return std::nullopt;
}

}  // namespace vault_core::profiles
