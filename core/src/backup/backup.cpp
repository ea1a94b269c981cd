#include "backup/backup.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "base/base64.h"
#include "base/strings.h"
#include "vault/random.h"
#include "vault/seal.h"

namespace vault_core::backup {
namespace {

using vault::Json;
using vault::Key;
using vault::Vault;
using vault::VaultError;

std::string json_string(std::string_view text) { return json::dump(json::Value(std::string(text))); }

}  // namespace

bool is_set_up(const Vault& vault) { return !vault.items(kBackupKeyKind).empty(); }

std::expected<std::string, BackupError> set_up(Vault& vault) {
  return set_up_with(vault, vault::kDefaultKdf);
}

std::expected<std::string, BackupError> set_up_with(Vault& vault, const vault::KdfParams& params) {
  if (is_set_up(vault)) return std::unexpected(BackupError::already_set_up());
  std::string code = new_recovery_code();
  Bytes salt = vault::random_bytes(16);
  auto key = derive(code, salt, params);
  if (!key) return std::unexpected(key.error());
  StoredKey stored{base64::encode(salt), base64::encode(key->view()), params};
  std::string bytes = json::to_text(stored);
  auto put = vault.put(kBackupKeyKind, kBackupKeyKind, as_bytes(bytes), Json::object());
  // The text held the backup key in Base64; it is sealed now, so wipe the plain copies.
  vault::wipe_text(bytes);
  vault::wipe_text(stored.key);
  if (!put) return std::unexpected(BackupError(put.error()));
  return code;
}

std::expected<Bytes, BackupError> make_backup(const Vault& vault) {
  auto keys = vault.items(kBackupKeyKind);
  if (keys.empty()) return std::unexpected(BackupError::not_set_up());
  auto stored_bytes = vault.get(keys.front().first);
  if (!stored_bytes) return std::unexpected(BackupError(stored_bytes.error()));
  auto stored = json::read_text<StoredKey>(as_text(*stored_bytes));
  vault::wipe(*stored_bytes);
  if (!stored) return std::unexpected(BackupError(VaultError::bad_data(stored.error().text())));
  auto raw_key = base64::decode(stored->key);
  vault::wipe_text(stored->key);
  if (!raw_key) return std::unexpected(BackupError::not_set_up());
  auto key = Key::from(*raw_key);
  vault::wipe(*raw_key);
  if (!key) return std::unexpected(BackupError::not_set_up());

  // The payload is JSON text: entries in ascending id order (the order items gives), members
  // data, id, meta. It is kept in pieces, each allocated at its final size, and sealed straight
  // into the file's buffer: a backup holds the payload about twice (pieces and file), never in
  // one more buffer or in a growing one.
  auto all = vault.items();
  std::vector<std::string> pieces;
  pieces.reserve(3 * all.size() + 2);
  pieces.emplace_back("{\"objects\":[");
  const auto wipe_pieces = [&pieces] {
    for (std::string& piece : pieces) vault::wipe_text(piece);
  };
  for (std::size_t i = 0; i < all.size(); ++i) {
    auto data = vault.get(all[i].first);
    if (!data) {
      wipe_pieces();
      return std::unexpected(BackupError(data.error()));
    }
    pieces.emplace_back(i > 0 ? ",{\"data\":\"" : "{\"data\":\"");
    pieces.push_back(base64::encode(*data));
    vault::wipe(*data);
    pieces.push_back(cat("\",\"id\":", json_string(all[i].first), ",\"meta\":",
                         json::dump(all[i].second), "}"));
  }
  pieces.emplace_back("]}");

  BackupHeader header{1, "scrypt", stored->params, stored->salt, all.size()};
  const std::string line = json::to_text(header);
  std::vector<ByteView> parts;
  parts.reserve(pieces.size());
  std::size_t payload_size = 0;
  for (const std::string& piece : pieces) {
    parts.push_back(as_bytes(piece));
    payload_size += piece.size();
  }

  const std::size_t prefix = kBackupMagic.size() + line.size() + 1;
  Bytes out(prefix + vault::kSealOverhead + payload_size);
  std::copy(kBackupMagic.begin(), kBackupMagic.end(), out.begin());
  std::copy(line.begin(), line.end(), out.begin() + static_cast<std::ptrdiff_t>(kBackupMagic.size()));
  out[prefix - 1] = '\n';
  vault::seal_parts_into(*key, parts, as_bytes(line), std::span(out).subspan(prefix));
  wipe_pieces();
  return out;
}

std::expected<Vault, BackupError> restore_with(ByteView bytes, std::string_view code,
                                               const std::filesystem::path& folder,
                                               std::string_view passphrase,
                                               const vault::KdfParams& params) {
  const auto not_a_backup = std::unexpected(BackupError::not_a_backup());
  std::string_view file = as_text(bytes);
  if (!file.starts_with(kBackupMagic)) return not_a_backup;
  std::size_t end_of_line = file.find('\n', kBackupMagic.size());
  if (end_of_line == std::string_view::npos) return not_a_backup;
  std::string_view line = file.substr(kBackupMagic.size(), end_of_line - kBackupMagic.size());
  ByteView sealed = bytes.subspan(end_of_line + 1);

  auto header = json::read_text<BackupHeader>(line);
  if (!header || header->format != 1 || header->kdf != "scrypt") return not_a_backup;
  auto salt = base64::decode(header->salt);
  if (!salt) return not_a_backup;
  auto key = derive(code, *salt, header->kdf_params);
  if (!key) return std::unexpected(key.error());
  auto plain = vault::open(*key, sealed, as_bytes(line));
  if (!plain) return std::unexpected(BackupError::wrong_code());

  auto payload = json::parse(as_text(*plain));
  vault::wipe(*plain);
  if (!payload || !payload->is_object()) return not_a_backup;
  auto objects = payload->find("objects");
  if (objects == payload->end() || !objects->is_array() || objects->size() != header->objects)
    return not_a_backup;

  // Records already there are refused before anything else is examined or written.
  if (Vault::has_records(folder)) return std::unexpected(BackupError(VaultError::already_exists()));

  // Every entry is checked and decoded before the first byte is written, so a damaged entry
  // can never leave a folder holding part of the records.
  std::vector<vault::NewObject> entries;
  entries.reserve(objects->size());
  for (Json& entry : *objects) {
    if (!entry.is_object()) return not_a_backup;
    auto id = entry.find("id");
    if (id == entry.end() || !id->is_string()) return not_a_backup;
    vault::NewObject obj;
    obj.id = id->get<std::string>();
    if (!vault::is_object_id(obj.id))
      return std::unexpected(BackupError(VaultError::bad_data("bad object id")));
    auto meta = entry.find("meta");
    obj.meta = meta == entry.end() ? Json(nullptr) : std::move(*meta);
    if (obj.meta.is_object()) {
      auto kind = obj.meta.find("kind");
      if (kind != obj.meta.end() && kind->is_string()) obj.kind = kind->get<std::string>();
      auto name = obj.meta.find("name");
      if (name != obj.meta.end() && name->is_string()) obj.name = name->get<std::string>();
    }
    auto data = entry.find("data");
    auto decoded = base64::decode(data != entry.end() && data->is_string()
                                      ? std::string_view(data->get_ref<const std::string&>())
                                      : std::string_view());
    if (!decoded) return not_a_backup;
    obj.bytes = std::move(*decoded);
    if (data != entry.end()) *data = nullptr;  // the Base64 copy is no longer needed
    entries.push_back(std::move(obj));
  }

  auto restored = Vault::create_filled(folder, passphrase, params, entries);
  if (!restored) return std::unexpected(BackupError(restored.error()));
  return std::move(*restored);
}

}  // namespace vault_core::backup
