/*
 * Lists a statement's rows as JSON with their tags, and tags many rows in one change that can be
 * undone. Rows are named by statement id and position, a text built here and split again when a
 * caller sends it back. bulk_tag collects pairs of statement and row id, first from the search and
 * then from the ids given, and hands them to the document with a description. The document is
 * saved as the last step, so an earlier error leaves the stored one as it was.
 */
#include "library/row_tags.h"

#include "base/strings.h"
#include "base/text.h"
#include "library/profiles.h"
#include "library/statements.h"
#include "profiles/forms.h"

namespace vault_core::library {

namespace {

// Positions count from 0: the third row of statement "abc" is "abc:2". Overrides are looked up by
// this exact text, so changing its form would detach the stored ones.
std::string row_id_of(std::string_view statement_id, std::size_t index) {
  return cat(statement_id, ":", index);
}

template <class E>
json::Value name_or_null(const std::optional<E>& v) {
  return v ? json::Value(std::string(profiles::json_name(*v))) : json::Value(nullptr);
}

}  // namespace

std::expected<json::Value, LibraryError> tagged_rows(Reading from,
                                                     std::string_view statement_id) {
  auto doc = profiles(from);
  if (!doc) return std::unexpected(doc.error());
  auto stored = load(from.vault, statement_id);
  if (!stored) return std::unexpected(stored.error());

  json::Value out = json::Value::array();
  for (std::size_t i = 0; i < stored->rows.size(); ++i) {
    const std::string row_id = row_id_of(statement_id, i);
    auto tags = doc->tags(statement_id, row_id);
    if (!tags) return std::unexpected(tag_err(tags.error()));
    const auto override_it = doc->overrides.find(row_id);
    const bool overridden = override_it != doc->overrides.end();

    json::Value row = json::to_value(stored->rows[i]);
    // Note and overridden come from the row's own override, while the tags are the effective ones:
    // a row without an override can still show an ownership or purpose.
    row["note"] = overridden ? override_it->second.note : std::string();
    row["overridden"] = overridden;
    row["ownership"] = name_or_null(tags->ownership);
    row["profile"] = tags->profile ? json::Value(*tags->profile) : json::Value(nullptr);
    row["purpose"] = name_or_null(tags->purpose);
    row["row_id"] = row_id;
    out.push_back(std::move(row));
  }
  return out;
}

// Only what is set is named, so one row given just a note reads "1 row → note".
std::string change_description(std::size_t count, std::optional<std::string_view> search,
                               const profiles::Override& set) {
  std::string out = cat(count, count == 1 ? " row" : " rows");
  if (search) out += cat(" containing \"", *search, "\"");
  out += " \xe2\x86\x92 ";
  std::vector<std::string> names;
  if (set.ownership) names.emplace_back(profiles::json_name(*set.ownership));
  if (set.purpose) names.emplace_back(profiles::json_name(*set.purpose));
  if (!set.note.empty()) names.emplace_back("note");
  return out + join(names, ", ");
}

std::expected<std::uint64_t, LibraryError> bulk_tag(vault::Vault& vault,
                                                    const std::vector<std::string>& row_ids,
                                                    const std::optional<std::string>& text,
                                                    const profiles::Override& set) {
  std::vector<profiles::RowRef> pairs;
  std::optional<std::string_view> search;
  // A blank text must not reach the search: an empty needle is found in every description and
  // would select every row.
  if (text && !trim_white_space(*text).empty()) {
    search = trim_white_space(*text);
    // Only the needle is lower-cased; `search` keeps the typed letters for the description.
    const std::string needle = to_lower(*search);
    for (const std::string& id : statement_ids(vault)) {
      auto stored = load_listed(vault, id);
      if (!stored) return std::unexpected(stored.error());
      for (std::size_t i = 0; i < stored->rows.size(); ++i) {
        if (to_lower(stored->rows[i].description).find(needle) != std::string::npos)
          pairs.emplace_back(id, row_id_of(id, i));
      }
    }
  }
  for (const std::string& row_id : row_ids) {
    // Splits at the last colon, so a statement id may hold colons itself: "a:b:4" belongs to
    // statement "a:b".
    const auto colon = row_id.rfind(':');
    if (colon == std::string::npos) return std::unexpected(LibraryError::refused("bad row id"));
    pairs.emplace_back(row_id.substr(0, colon), row_id);
  }
  std::vector<profiles::RowRef> selected;
  selected.reserve(pairs.size());
  for (auto& p : pairs) {
    // Compares with the last pair kept only: A, A, B becomes A, B, while A, B, A stays three and
    // counts as three in the description and the answer.
    if (selected.empty() || selected.back() != p) selected.push_back(std::move(p));
  }
  if (selected.empty()) return std::unexpected(LibraryError::refused("no rows match"));

  const std::string what = change_description(selected.size(), search, set);
  auto doc = profiles(vault);
  if (!doc) return std::unexpected(doc.error());
  if (auto seq = doc->bulk_tag(selected, set, what); !seq) return std::unexpected(tag_err(seq.error()));
  if (auto saved = save_profiles(vault, *doc); !saved) return std::unexpected(saved.error());
  return selected.size();
}

std::expected<std::optional<std::string>, LibraryError> undo_tags(vault::Vault& vault) {
  auto doc = profiles(vault);
  if (!doc) return std::unexpected(doc.error());
  std::optional<std::string> what = doc->undo();
  // Nothing left to undo is a success with an empty answer, and the document is not written.
  if (!what) return std::optional<std::string>();
  if (auto saved = save_profiles(vault, *doc); !saved) return std::unexpected(saved.error());
  return what;
}

}  // namespace vault_core::library
