/*
 * Passes requests to the transport and steps in for two of them. The candidate folders are worked
 * out from paths alone; the disk is looked at afresh when a status or a create needs it, by
 * testing each folder for a VAULT entry. A status answer without records gains the folders that
 * have one, and create_vault is turned away with a text naming the first. The guard asks the
 * transport directly for status, so it sees the uncompleted answer.
 */
#include "backend.h"

#include <optional>
#include <system_error>
#include <utility>

#include "base/text.h"

namespace vault_shell {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEarlierIds[] = {"com.example.vault.dev", "com.example.vault.dev.core"};

constexpr std::string_view kEarlierBuildText =
    "There are records at {} from an earlier version of this app. Nothing was created. To use "
    "them, choose \"Open records from another folder\" and pick that folder.";

bool is_separator(char c) { return c == '/' || c == '\\'; }

// A path cut into names for comparison: "/a//b/" and "/a/b" both give rooted with a and b, while
// "a/b" differs by not being rooted. The names are views into the text given, which must outlive
// them.
struct Parts {
  bool rooted = false;
  std::vector<std::string_view> names;
  bool operator==(const Parts&) const = default;
};

Parts parts_of(std::string_view p) {
  Parts out;
  out.rooted = !p.empty() && is_separator(p.front());
  std::size_t i = 0;
  while (i < p.size()) {
    while (i < p.size() && is_separator(p[i])) ++i;
    std::size_t start = i;
    while (i < p.size() && !is_separator(p[i])) ++i;
    if (i > start) out.names.push_back(p.substr(start, i - start));
  }
  return out;
}

// The folder that holds `p`, or nothing for a root or an empty path ("/a/b/" gives "/a").
std::optional<fs::path> parent_of(const fs::path& p) {
  std::string s = p.native();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  fs::path trimmed(s);
  if (s.empty() || !trimmed.has_relative_path()) return std::nullopt;
  return trimmed.parent_path();
}

}  // namespace

bool same_path(const fs::path& a, const fs::path& b) {
  return parts_of(a.native()) == parts_of(b.native());
}

std::string display_path(const fs::path& p) { return vault_core::decode_lossy(p.native()); }

FolderList other_vault_dirs(const fs::path& records_dir, const fs::path& data_dir,
                            std::string_view app_id) {
  std::vector<std::string_view> names{app_id};
  for (auto id : kEarlierIds)
    if (id != app_id) names.push_back(id);
  auto parent = parent_of(data_dir);
  if (!parent) return {};
  FolderList kept;
  // With data_dir "/d/x" and an identifier that is neither earlier one, this tries /d/ID/Corvelle,
  // then the same under both earlier names, then the three vault folders: at most six paths.
  for (std::string_view leaf : {"Corvelle", "vault"}) {
    for (auto name : names) {
      fs::path candidate = *parent / fs::path(std::string(name)) / leaf;
      bool skip = same_path(candidate, records_dir);
      for (const auto& k : kept) skip = skip || same_path(candidate, k);
      if (!skip) kept.push_back(std::move(candidate));
    }
  }
  return kept;
}

Backend::Backend(std::shared_ptr<Transport> transport, std::shared_ptr<const FolderList> other_dirs)
    : transport_(std::move(transport)), other_dirs_(std::move(other_dirs)) {}

Answer Backend::service(std::string_view name, const Json& args) const {
  return transport_->call(name, args);
}

std::vector<std::string> Backend::found_elsewhere() const {
  std::vector<std::string> found;
  for (const auto& dir : *other_dirs_) {
    // Any failure to look, be it a missing entry or a folder that may not be entered, leaves the
    // code set and counts as no records there.
    std::error_code ec;
    (void)fs::status(dir / "VAULT", ec);
    if (!ec) found.push_back(display_path(dir));
  }
  return found;
}

Answer Backend::complete_status(Json answer) const {
  // The service's status answer is always an object; anything else passes untouched.
  if (!answer.is_object()) return answer;
  if (auto it = answer.find("exists"); it != answer.end() && *it == Json(true)) return answer;
  Json list = Json::array();
  // Folders the service already named keep their place at the front; the ones found here follow
  // unless already listed. A value that is not a list is replaced.
  if (auto it = answer.find("found_elsewhere"); it != answer.end() && it->is_array()) list = *it;
  for (auto& text : found_elsewhere()) {
    Json item(std::move(text));
    bool listed = false;
    for (const auto& e : list) listed = listed || e == item;
    if (!listed) list.push_back(std::move(item));
  }
  answer["found_elsewhere"] = std::move(list);
  return answer;
}

Answer Backend::guard_create(const Json& args) const {
  if (args.is_object()) {
    auto it = args.find("start_new");
    if (it != args.end() && *it == Json(true)) return service("create_vault", args);
  }
  auto found = found_elsewhere();
  if (found.empty()) return service("create_vault", args);
  // Asked only once an earlier folder has turned up, so a create with none found costs no extra
  // request. A failed status is answered as it is, and nothing is created.
  auto status = service("status", Json::object());
  if (!status) return status;
  if (status->is_object()) {
    auto it = status->find("exists");
    if (it != status->end() && *it == Json(true)) return service("create_vault", args);
  }
  const std::size_t at = kEarlierBuildText.find("{}");
  std::string text(kEarlierBuildText.substr(0, at));
  text += found.front();
  text += kEarlierBuildText.substr(at + 2);
  return std::unexpected(std::move(text));
}

Answer Backend::call(std::string_view name, const Json& args) const {
  if (name == "status") {
    auto answer = service(name, args);
    if (!answer) return answer;
    return complete_status(std::move(*answer));
  }
  if (name == "create_vault") return guard_create(args);
  return service(name, args);
}

}  // namespace vault_shell
