/*
 * Picks a folder to start saving in, tells whether a target lies within the records folder, and
 * completes a chosen name with the suggested extension. The folder passed to saved_in is the first
 * one start tries, before the documents and home folders; the two methods share it under the
 * mutex.
 */
#include "save_places.h"

#include <glib.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

namespace vault_shell {

namespace fs = std::filesystem;

namespace {

// Links followed, so that a folder reached through a link to the records is known as theirs.
fs::path resolved(const fs::path& p) {
  std::error_code ec;
  fs::path r = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : r;
}

// Compares whole components, so /a/bc is not inside /a/b although its text begins the same way. A
// folder counts as inside itself.
bool inside(const fs::path& folder, const fs::path& outer) {
  const fs::path f = resolved(folder), o = resolved(outer);
  auto [fi, oi] = std::mismatch(f.begin(), f.end(), o.begin(), o.end());
  // A trailing separator leaves an empty last component.
  return oi == o.end() || (std::next(oi) == o.end() && oi->empty());
}

bool ends_with(std::string_view name, std::string_view ext, bool any_case) {
  // A name that is nothing but the extension, such as ".pdf", does not count as having it.
  if (name.size() <= ext.size()) return false;
  const std::string_view tail = name.substr(name.size() - ext.size());
  if (!any_case) return tail == ext;
  return std::ranges::equal(tail, ext, [](char a, char b) { return g_ascii_tolower(a) == g_ascii_tolower(b); });
}

}  // namespace

SavePlaces::SavePlaces(fs::path documents, fs::path home, fs::path records)
    : documents_(std::move(documents)), home_(std::move(home)), records_(std::move(records)) {}

std::shared_ptr<SavePlaces> SavePlaces::of_user(fs::path records) {
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  return std::make_shared<SavePlaces>(documents ? fs::path(documents) : fs::path(), fs::path(g_get_home_dir()),
                                      std::move(records));
}

fs::path SavePlaces::start() const {
  fs::path last;
  {
    // Copied out so that the checks below, which touch the disk, run without the lock.
    std::lock_guard lock(m_);
    last = last_;
  }
  for (const fs::path* p : {static_cast<const fs::path*>(&last), &documents_, &home_}) {
    std::error_code ec;
    if (p->empty() || !fs::is_directory(*p, ec)) continue;
    if (!records_.empty() && inside(*p, records_)) continue;
    return *p;
  }
  return {};
}

void SavePlaces::saved_in(const fs::path& folder) {
  std::lock_guard lock(m_);
  last_ = folder;
}

bool SavePlaces::in_records(const fs::path& target) const {
  return !records_.empty() && inside(target, records_);
}

// Appends and never replaces: "report.v2" with the suggestion "a.pdf" becomes "report.v2.pdf",
// while "report.PDF" is kept as it is.
fs::path with_kind_extension(const fs::path& chosen, std::string_view suggested) {
  const std::string ext = fs::path(suggested).extension().string();
  if (ext.empty()) return chosen;
  const std::string name = chosen.filename().string();
  const bool backup = ext == backup_extensions[0];
  if (backup) {
    // For a backup, a name ending in any of the backup extensions is kept, but only in their exact
    // case.
    for (std::string_view e : backup_extensions)
      if (ends_with(name, e, false)) return chosen;
  } else if (ends_with(name, ext, true)) {
    return chosen;
  }
  fs::path out = chosen;
  out += ext;
  return out;
}

}  // namespace vault_shell
