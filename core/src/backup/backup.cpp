#include "backup/backup.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "backup/reading.h"
#include "base/base64.h"
#include "base/wipe.h"
#include "vault/random.h"
#include "vault/seal.h"

namespace vault_core::backup {
namespace {

using vault::Json;
using vault::Key;
using vault::Vault;
using vault::VaultError;

std::string json_string(std::string_view text) { return json::dump(json::Value(std::string(text))); }

// The stored key that backups use (the lowest id), if any.
std::optional<std::pair<std::string, Json>> stored_key(const Vault& vault) {
  auto keys = vault.items(kBackupKeyKind);
  if (keys.empty()) return std::nullopt;
  return std::move(keys.front());
}

}  // namespace

bool is_set_up(const Vault& vault) {
  return stored_key(vault).has_value();
}

std::expected<std::string, BackupError> set_up(Vault& vault) {
  return set_up_with(vault, vault::kDefaultKdf);
}

std::expected<std::string, BackupError> set_up_with(Vault& vault, const vault::KdfParams& params) {
  if (is_set_up(vault)) return std::unexpected(BackupError::already_set_up());
  std::string code = new_recovery_code();
  Bytes salt = vault::random_bytes(16);
  auto key = derive(code, salt, params);
  if (!key) return std::unexpected(key.error());
  // The StoredKey text, members in its declared order, is put together here rather than by
  // the record writer: the writer's temporary values would free copies of the key's Base64
  // without wiping them.
  std::string key_text = base64::encode(key->view());
  std::string bytes;
  vault::append_secret(bytes, "{\"salt\":");
  vault::append_secret(bytes, json_string(base64::encode(salt)));
  vault::append_secret(bytes, ",\"key\":\"");
  vault::append_secret(bytes, key_text);
  vault::append_secret(bytes, "\",\"params\":");
  vault::append_secret(bytes, json::to_text(params));
  vault::append_secret(bytes, "}");
  wipe(key_text);
  auto stored = vault.put(kBackupKeyKind, kBackupKeyKind, as_bytes(bytes), Json::object());
  wipe(bytes);
  if (!stored) return std::unexpected(BackupError(stored.error()));
  return code;
}

std::expected<Bytes, BackupError> make_backup(const Vault& vault) {
  auto keys = vault.items(kBackupKeyKind);
  if (keys.empty()) return std::unexpected(BackupError::not_set_up());
  auto stored_bytes = vault.get(keys.front().first);
  if (!stored_bytes) return std::unexpected(BackupError(stored_bytes.error()));
  auto stored = json::read_text<StoredKey>(as_text(*stored_bytes));
  wipe(*stored_bytes);
  if (!stored) return std::unexpected(BackupError(VaultError::bad_data(stored.error().text())));
  auto raw_key = base64::decode(stored->key);
  wipe(stored->key);
  if (!raw_key) return std::unexpected(BackupError::not_set_up());
  auto key = Key::from(*raw_key);
  wipe(*raw_key);
  if (!key) return std::unexpected(BackupError::not_set_up());

  // The payload is JSON text: entries in ascending id order (the order items gives), members
  // data, id, meta. It is kept in pieces, each made at its final size, and sealed straight into
  // the file's buffer: a backup holds the payload about twice (pieces and file), never in one
  // more buffer or in a growing one, whose growth would also free copies unwiped. Every piece
  // that held a record's plaintext or its Base64 is wiped once sealed, on the failing paths too.
  auto all = vault.items();
  std::vector<std::string> pieces;
  struct Wiped {
    std::vector<std::string>& pieces;
    ~Wiped() {
      for (std::string& piece : pieces) wipe(piece);
    }
  } wiped{pieces};
  pieces.reserve(3 * all.size() + 2);
  pieces.emplace_back("{\"objects\":[");
  for (std::size_t i = 0; i < all.size(); ++i) {
    auto data = vault.get(all[i].first);
    if (!data) return std::unexpected(BackupError(data.error()));
    pieces.emplace_back(i > 0 ? ",{\"data\":\"" : "{\"data\":\"");
    pieces.push_back(base64::encode(*data));
    wipe(*data);
    const std::string id = json_string(all[i].first);
    std::string meta = json::dump(all[i].second);
    std::string& tail = pieces.emplace_back();
    tail.reserve(16 + id.size() + meta.size());
    tail.append("\",\"id\":").append(id).append(",\"meta\":").append(meta).append("}");
    wipe(meta);
  }
  pieces.emplace_back("]}");

  std::vector<ByteView> parts;
  parts.reserve(pieces.size());
  std::size_t payload_size = 0;
  for (const std::string& piece : pieces) {
    parts.push_back(as_bytes(piece));
    payload_size += piece.size();
  }
  BackupHeader header{1, "scrypt", stored->params, stored->salt, all.size()};
  const std::string line = json::to_text(header);

  const std::size_t prefix = kBackupMagic.size() + line.size() + 1;
  Bytes out(prefix + vault::kSealOverhead + payload_size);
  std::copy(kBackupMagic.begin(), kBackupMagic.end(), out.begin());
  std::copy(line.begin(), line.end(), out.begin() + static_cast<std::ptrdiff_t>(kBackupMagic.size()));
  out[prefix - 1] = '\n';
  vault::seal_parts_into(*key, parts, as_bytes(line), std::span(out).subspan(prefix));
  return out;
}

std::expected<Vault, BackupError> restore_with(ByteView bytes, std::string_view code,
                                               const std::filesystem::path& folder,
                                               std::string_view passphrase,
                                               const vault::KdfParams& params) {
  auto payload = open_payload(bytes, code);
  if (!payload) return std::unexpected(payload.error());
  // Records already there are refused before anything else is examined or written.
  if (Vault::has_records(folder)) return std::unexpected(BackupError(VaultError::already_exists()));
  // Every entry is checked and decoded before the first byte is written, so a damaged entry
  // can never leave a folder holding part of the records.
  auto entries = read_entries(*payload);
  if (!entries) return std::unexpected(entries.error());
  auto restored = Vault::create_filled(folder, passphrase, params, entries->objects);
  if (!restored) return std::unexpected(BackupError(restored.error()));
  return std::move(*restored);
}

}  // namespace vault_core::backup
