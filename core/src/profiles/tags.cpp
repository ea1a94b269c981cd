#include "profiles/tags.h"

#include "profiles/doc.h"

namespace vault_core::profiles {

std::string TagError::text() const {
  if (kind == Kind::PowerOfAttorney) {
    return "money held under a power of attorney can only be tagged 'theirs', so this change "
           "wasn't made (no commingling)";
  }
  return message;
}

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
  for (const auto& [statement_id, row_id] : rows) {
    auto current = next.overrides.find(row_id);
    if (!before.contains(row_id)) {
      // Only the first sighting counts: a row listed twice must undo to its state before
      // this change, not to the half-tagged state of its first listing.
      before.emplace(row_id, current == next.overrides.end()
                                 ? std::nullopt
                                 : std::optional<Override>(current->second));
    }
    Override tagged = current == next.overrides.end() ? Override{} : current->second;
    if (set.ownership) tagged.ownership = set.ownership;
    if (set.purpose) tagged.purpose = set.purpose;
    if (!set.note.empty()) tagged.note = set.note;
    next.overrides.insert_or_assign(row_id, std::move(tagged));

    if (auto checked = next.tags(statement_id, row_id); !checked) {
      return std::unexpected(std::move(checked.error()));
    }
  }

  const std::uint64_t seq = next.history.empty() ? 1 : next.history.back().seq + 1;
  next.history.push_back(Change{seq, std::string(what), set, std::move(before), false});
  *this = std::move(next);
  return seq;
}

std::optional<std::string> Doc::undo() {
  for (auto change = history.rbegin(); change != history.rend(); ++change) {
    if (change->undone) continue;
    for (const auto& [row_id, earlier] : change->before) {
      if (earlier) {
        overrides.insert_or_assign(row_id, *earlier);
      } else if (auto it = overrides.find(row_id); it != overrides.end()) {
        overrides.erase(it);
      }
    }
    change->undone = true;
    return change->what;
  }
  return std::nullopt;
}

}  // namespace vault_core::profiles
