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

bool is_last4(std::string_view s) {
  if (s.size() != 4) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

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

std::vector<std::string> Doc::validate() const {
  std::vector<std::string> problems;
  if (version != 1) problems.push_back(cat("unknown profiles format ", version));

  std::set<std::string_view> seen;
  for (const Profile& p : profiles) {
    if (p.id.empty() || !seen.insert(p.id).second) {
      problems.push_back(fill("profile id {0} is missing or used twice", {quoted_form(p.id)}));
    }
    if (blank(std::string_view(p.label))) problems.push_back(fill("profile {0}: give it a name", {p.id}));
    if (p.kind == ProfileKind::poa) {
      static constexpr std::string_view kNeeds = "profile {0}: a power-of-attorney profile needs its {1}";
      if (blank(p.principal)) problems.push_back(fill(kNeeds, {p.id, "principal"}));
      if (blank(p.agent)) problems.push_back(fill(kNeeds, {p.id, "agent"}));
      if (p.principal && p.agent && *p.principal == *p.agent) {
        problems.push_back(fill("profile {0}: principal and agent are the same person", {p.id}));
      }
    }
    if (p.kind == ProfileKind::joint) {
      const std::set<std::string_view> people(p.people.begin(), p.people.end());
      if (people.size() < 2) {
        problems.push_back(fill("profile {0}: a joint profile names at least two people", {p.id}));
      }
    }
  }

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

}  // namespace vault_core::profiles
