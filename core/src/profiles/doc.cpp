#include "profiles/doc.h"

#include <set>

#include "base/strings.h"
#include "base/text.h"

namespace vault_core::profiles {
namespace {

void append_hex_escape(std::string& out, unsigned code) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string digits;
  do {
    digits.insert(digits.begin(), kHex[code % 16]);
    code /= 16;
  } while (code != 0);
  out += "\\u{";
  out += digits;
  out += '}';
}

// The id in double quotes, so an empty id or one with stray blanks or line breaks is
// visible in a message: '"' and '\' get a backslash, control characters (C0, DEL and C1)
// become backslash escapes.
std::string quoted(std::string_view id) {
  std::string out = "\"";
  for (std::size_t i = 0; i < id.size(); ++i) {
    const auto b = static_cast<unsigned char>(id[i]);
    switch (b) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\0': out += "\\0"; continue;
      default: break;
    }
    if (b < 0x20 || b == 0x7f) {
      append_hex_escape(out, b);
    } else if (b == 0xc2 && i + 1 < id.size() &&
               static_cast<unsigned char>(id[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(id[i + 1]) <= 0x9f) {
      // U+0080..U+009F, two bytes in UTF-8.
      append_hex_escape(out, static_cast<unsigned char>(id[i + 1]));
      ++i;
    } else {
      out += static_cast<char>(b);
    }
  }
  out += '"';
  return out;
}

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
      problems.push_back(fill("profile id {0} is missing or used twice", {quoted(p.id)}));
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
      problems.push_back(fill("account id {0} is missing or used twice", {quoted(a.id)}));
    }
    const Profile* holder = find_profile(a.profile);
    if (holder == nullptr) {
      problems.push_back(
          fill("account {0}: profile {1} doesn't exist", {a.name, quoted(a.profile)}));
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
          fill("statement {0}: account {1} doesn't exist", {statement, quoted(account)}));
    }
  }
  return problems;
}

std::string not_saved(const std::vector<std::string>& problems) {
  return cat("not saved: ", join(problems, "; "));
}

}  // namespace vault_core::profiles
