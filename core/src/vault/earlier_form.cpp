#include "vault/earlier_form.h"

#include <sys/stat.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/wipe.h"
#include "vault/bounds.h"
#include "vault/files.h"
#include "vault/journal.h"
#include "vault/leftovers.h"
#include "vault/object_id.h"
#include "vault/seal.h"
#include "vault/vault.h"

namespace vault_core::vault {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEarlierFiles = "files";
constexpr std::string_view kEarlierSetAside = "set-aside";
// Earlier builds numbered the set-aside copies of one name that differed: {name}.{n}.enc.
constexpr int kMostSetAsideCopies = 1000;

// The regular file's length (never through a link); nothing for anything else.
std::optional<std::uint64_t> regular_file_size(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

// The name of the file an earlier index kept a record's content in: its "files" entry when that
// names a file, else the id itself.
std::string earlier_file_of(const json::Value& index, const std::string& id) {
  auto files = index.find(std::string(kEarlierFiles));
  if (files != index.end() && files->is_object()) {
    auto name = files->find(id);
    if (name != files->end() && name->is_string() && is_object_id(name->get_ref<const std::string&>()))
      return name->get<std::string>();
  }
  return id;
}

// The sealed bytes of a set-aside copy of file `name` that opens as record `id`, at the length
// the index gives when it gives one.
std::optional<Bytes> set_aside_copy(const fs::path& folder, const Key& key, const std::string& name,
                                    const std::string& id, std::optional<std::uint64_t> sealed_size) {
  const fs::path aside = folder / kEarlierSetAside;
  std::error_code ec;
  if (fs::symlink_status(aside, ec).type() != fs::file_type::directory) return std::nullopt;
  for (int n = 0; n < kMostSetAsideCopies; ++n) {
    const fs::path copy = aside / (n == 0 ? name + ".enc" : name + "." + std::to_string(n) + ".enc");
    const auto size = regular_file_size(copy);
    if (!size) {
      if (n > 0) break;  // copies are numbered without gaps
      continue;
    }
    if ((sealed_size && *size != *sealed_size) || *size > kLargestRecord) continue;
    Bytes sealed;
    if (!read_file_into(copy, sealed, kLargestRecord)) continue;
    Bytes plain;
    const bool opens = open_into(key, sealed, as_bytes(id), plain).has_value();
    wipe(plain);
    if (opens) return sealed;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> listed_sealed_size(const json::Value& entry) {
  if (!entry.is_object()) return std::nullopt;
  auto size = entry.find("size");
  if (size == entry.end() || !size->is_number_unsigned() ||
      size->get<std::uint64_t>() > UINT64_MAX - kSealOverhead)
    return std::nullopt;
  return size->get<std::uint64_t>() + kSealOverhead;
}

}  // namespace

bool is_earlier_form(const json::Value& index) {
  return index.is_object() && (index.contains(std::string(kEarlierFiles)) || index.contains("earlier"));
}

std::expected<json::Value, VaultError> rewrite_earlier_form(const fs::path& folder, const Key& key,
                                                            std::string_view index_id,
                                                            const json::Value& index) {
  const fs::path objects = folder / "objects";
  json::Value today = json::Value::object();
  auto listed = index.find("objects");
  today["objects"] = listed != index.end() && listed->is_object() ? *listed : json::Value::object();

  std::vector<Move> moves;
  // A file holds one record (its id is sealed into it): no second id moves it again, so the
  // journal never names one file twice, which an opening would refuse.
  std::set<std::string> moved;
  auto fail = [&](std::error_code ec) -> std::expected<json::Value, VaultError> {
    for (const Move& m : moves)
      if (m.from.ends_with(".tmp")) (void)remove_file(objects / m.from);
    (void)remove_file(temporary_path(objects / (std::string(index_id) + ".enc")));
    return std::unexpected(VaultError::io(ec));
  };
  for (auto it = today["objects"].begin(); it != today["objects"].end(); ++it) {
    const std::string& id = it.key();
    if (!is_object_id(id)) continue;  // no file can hold it
    const std::string source = earlier_file_of(index, id);
    const fs::path current = objects / (source + ".enc");
    if (const auto size = regular_file_size(current)) {
      if (source == id) continue;
      // No record is that long: it is not read, and the record answers as a missing file does.
      if (*size > kLargestRecord) continue;
      if (!moved.insert(source).second) continue;
      auto digest = digest_of_file(current, *size);
      if (!digest) return fail(std::make_error_code(std::errc::io_error));
      moves.push_back({source + ".enc", id + ".enc", *digest, *size});
      continue;
    }
    auto copy = set_aside_copy(folder, key, source, id, listed_sealed_size(it.value()));
    if (!copy) continue;  // gone: the record answers as a missing file does
    const std::string tmp = id + ".enc.tmp";
    if (auto w = write_temporary(objects / tmp, *copy); !w) return fail(w.error());
    moves.push_back({tmp, id + ".enc", digest_of(*copy), copy->size()});
  }

  const fs::path index_file = objects / (std::string(index_id) + ".enc");
  {
    std::string text = json::dump(today);
    const Bytes sealed = seal(key, as_bytes(text), as_bytes(kIndexLabel));
    wipe(text);
    if (auto w = write_temporary(temporary_path(index_file), sealed); !w) return fail(w.error());
    moves.push_back({index_file.filename().string() + ".tmp", index_file.filename().string(), digest_of(sealed),
                     sealed.size()});
  }
  // The change starts from the earlier form's index, still in place.
  auto start = start_of(index_file);
  if (!start) return fail(start.error());
  if (auto s = sync_folder(objects); !s) return fail(s.error());
  if (auto j = write_journal(folder, key, *start, moves); !j) return fail(j.error());
  // Committed: should the renames stop part-way, the next opening carries them forward.
  if (auto done = carry_out(folder, moves); !done) return std::unexpected(VaultError::io(done.error()));
  (void)remove_file(folder / kEarlierNote);
  return today;
}

}  // namespace vault_core::vault
