#include "backup/reading.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "backup/file_start.h"
#include "backup/recovery_code.h"
#include "base/base64.h"
#include "base/text.h"
#include "base/wipe.h"
#include "vault/object_id.h"
#include "vault/key.h"
#include "vault/seal.h"

namespace vault_core::backup {

using vault::Json;
using vault::VaultError;

namespace {

std::expected<Entries, BackupError> read_each(Json& objects) {
  const auto not_a_backup = std::unexpected(BackupError::not_a_backup());
  Entries entries;
  entries.objects.reserve(objects.size());
  std::unordered_set<std::string> seen;  // ids in lower case
  for (Json& entry : objects) {
    if (!entry.is_object()) return not_a_backup;
    auto id = entry.find("id");
    if (id == entry.end() || !id->is_string()) return not_a_backup;
    vault::NewObject obj;
    obj.id = id->get<std::string>();
    if (!vault::is_object_id(obj.id))
      return std::unexpected(BackupError(VaultError::bad_data("bad object id")));
    if (!seen.insert(to_lower(obj.id)).second) return not_a_backup;
    auto meta = entry.find("meta");
    obj.meta = meta == entry.end() ? Json(nullptr) : std::move(*meta);
    if (obj.meta.is_object()) {
      auto kind = obj.meta.find("kind");
      if (kind != obj.meta.end() && kind->is_string()) obj.kind = kind->get<std::string>();
      auto name = obj.meta.find("name");
      if (name != obj.meta.end() && name->is_string()) obj.name = name->get<std::string>();
    }
    auto data = entry.find("data");
    std::string_view text;
    if (data != entry.end() && data->is_string()) text = data->get_ref<const std::string&>();
    auto decoded = base64::decode(text);
    if (!decoded) return not_a_backup;
    obj.bytes = std::move(*decoded);
    entries.objects.push_back(std::move(obj));
  }
  return entries;
}

}  // namespace

Entries::~Entries() {
  for (auto& obj : objects) wipe(obj.bytes);
}

Payload::~Payload() { wipe(objects); }

namespace {

// The magic line and the header line, read and checked: what comes before the code is needed.
struct Start {
  std::string_view line;  // the header line, without its line feed
  BackupHeader header;
  Bytes salt;
};

std::expected<Start, BackupError> read_start(ByteView bytes) {
  const auto not_a_backup = std::unexpected(BackupError::not_a_backup());
  // The header line ends within the first bytes, whatever follows: a restore and a look at a
  // file's start come to the same answer.
  std::string_view file = as_text(bytes.first(std::min(bytes.size(), kMostStartBytes)));
  if (!file.starts_with(kBackupMagic)) return not_a_backup;
  std::size_t end_of_line = file.find('\n', kBackupMagic.size());
  if (end_of_line == std::string_view::npos) return not_a_backup;
  Start start;
  start.line = file.substr(kBackupMagic.size(), end_of_line - kBackupMagic.size());
  auto header = json::read_text<BackupHeader>(start.line);
  if (!header || header->format != 1 || header->kdf != "scrypt") return not_a_backup;
  auto salt = base64::decode(header->salt);
  if (!salt) return not_a_backup;
  start.header = std::move(*header);
  start.salt = std::move(*salt);
  return start;
}

// Where the sealed payload begins: after the magic line and the header line.
std::size_t payload_at(const Start& start) { return kBackupMagic.size() + start.line.size() + 1; }

}  // namespace

std::expected<std::size_t, BackupError> check_start(ByteView start) {
  auto read = read_start(start);
  if (!read) return std::unexpected(read.error());
  return payload_at(*read);
}

std::expected<PayloadCheck, BackupError> PayloadCheck::begin(ByteView start, std::string_view code) {
  auto read = read_start(start);
  if (!read) return std::unexpected(read.error());
  auto key = derive(code, read->salt, read->header.kdf_params);
  if (!key) return std::unexpected(key.error());
  return PayloadCheck(payload_at(*read), SealCheck(std::move(*key), as_bytes(read->line)));
}

void PayloadCheck::add(ByteView more) {
  const std::size_t skipped = static_cast<std::size_t>(std::min<std::uint64_t>(skip_, more.size()));
  skip_ -= skipped;
  seal_.add(more.subspan(skipped));
}

std::expected<Payload, BackupError> open_payload(ByteView bytes, std::string_view code) {
  const auto not_a_backup = std::unexpected(BackupError::not_a_backup());
  auto start = read_start(bytes);
  if (!start) return std::unexpected(start.error());
  const std::string_view line = start->line;
  const BackupHeader* header = &start->header;
  ByteView sealed = bytes.subspan(payload_at(*start));
  auto key = derive(code, start->salt, header->kdf_params);
  if (!key) return std::unexpected(key.error());
  auto plain = vault::open(*key, sealed, as_bytes(line));
  if (!plain) return std::unexpected(BackupError::wrong_code());

  auto payload = json::parse(as_text(*plain));
  wipe(*plain);
  if (!payload) return not_a_backup;
  auto objects = payload->is_object() ? payload->find("objects") : payload->end();
  if (objects == payload->end() || !objects->is_array() || objects->size() != header->objects) {
    wipe(*payload);
    return not_a_backup;
  }
  return Payload(std::move(*objects));
}

std::expected<Entries, BackupError> read_entries(Payload& payload) { return read_each(payload.objects); }

}  // namespace vault_core::backup
