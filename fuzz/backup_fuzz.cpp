// A backup file's reader over any bytes, two ways. As a whole file, opened with a known
// recovery code: the magic line, the header line and the seal are examined (a header asking
// for costly key derivation is skipped, so each input stays fast), and the seal checked a piece
// at a time must agree. And as the plaintext of a payload that is sealed here under that code
// with a matching header line, so the payload's JSON and every entry check are reached without
// forging a seal. Nothing may crash, read out
// of bounds or run without bound, and entries that read keep their promises.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "backup/backup.h"
#include "backup/reading.h"
#include "base/base64.h"
#include "base/json.h"
#include "base/text.h"
#include "vault/seal.h"

using namespace vault_core;

namespace {

constexpr std::string_view kCode = "0123456789ABCDEFGHJKMNPQR";
constexpr vault::KdfParams kCheap{2, 1, 1};
constexpr std::uint8_t kSalt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

void check(ByteView file) {
  auto payload = backup::open_payload(file, kCode);
  // The seal checked a piece at a time, as a restore of a large file checks it first, agrees
  // with the whole file's: the same failure before the seal, and it opens exactly when the
  // restore gets past it.
  auto seal = backup::PayloadCheck::begin(file.first(std::min(file.size(), backup::kMostStartBytes)), kCode);
  if (!seal) {
    if (payload || payload.error().text() != seal.error().text()) __builtin_trap();
  } else {
    const std::size_t piece = 1 + file.size() % 97;
    for (std::size_t at = 0; at < file.size(); at += piece)
      seal->add(file.subspan(at, std::min(piece, file.size() - at)));
    const bool wrong_code = !payload && payload.error().kind() == backup::BackupError::Kind::WrongCode;
    if (seal->opens() == wrong_code) __builtin_trap();
  }
  if (!payload) return;
  auto entries = backup::read_entries(*payload);
  if (!entries) return;
  std::unordered_set<std::string> ids;
  for (const auto& obj : entries->objects)
    if (!vault::is_object_id(obj.id) || !ids.insert(to_lower(obj.id)).second) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteView bytes(data, size);
  const std::string_view text = as_text(bytes);

  // The whole file.
  if (text.starts_with(backup::kBackupMagic)) {
    std::size_t eol = text.find('\n', backup::kBackupMagic.size());
    if (eol != std::string_view::npos) {
      auto header = json::read_text<backup::BackupHeader>(
          text.substr(backup::kBackupMagic.size(), eol - backup::kBackupMagic.size()));
      if (header && header->kdf_params.n <= 64 && header->kdf_params.r <= 4 &&
          header->kdf_params.p <= 1)
        check(bytes);
    }
  } else {
    check(bytes);
  }

  // The same bytes as a payload sealed with the code.
  static const vault::Key key =
      backup::derive(kCode, ByteView(kSalt, sizeof kSalt), kCheap).value();
  std::uint64_t count = 0;
  if (auto value = json::parse(text); value && value->is_object()) {
    auto objects = value->find("objects");
    if (objects != value->end() && objects->is_array()) count = objects->size();
  }
  backup::BackupHeader header{1, "scrypt", kCheap, base64::encode(ByteView(kSalt, sizeof kSalt)),
                              count};
  const std::string line = json::to_text(header);
  const Bytes sealed = vault::seal(key, bytes, as_bytes(line));
  Bytes file(backup::kBackupMagic.begin(), backup::kBackupMagic.end());
  file.insert(file.end(), line.begin(), line.end());
  file.push_back('\n');
  file.insert(file.end(), sealed.begin(), sealed.end());
  check(file);
  return 0;
}
