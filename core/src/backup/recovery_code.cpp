#include "backup/recovery_code.h"

#include "base/text.h"
#include "base/wipe.h"
#include "vault/random.h"

namespace vault_core::backup {

std::string new_recovery_code() {
  Bytes random = vault::random_bytes(25);
  std::string code;
  for (std::size_t i = 0; i < random.size(); ++i) {
    if (i > 0 && i % 5 == 0) code += '-';
    // 32 divides 256, so the low five bits pick every character equally often.
    code += kCodeAlphabet[random[i] % 32];
  }
  wipe(random);
  return code;
}

std::expected<std::string, BackupError> normalise_code(std::string_view text) {
  std::string out;
  // Room for a code and a little more, so the text never grows and leaves a copy behind.
  out.reserve(kCodeLength + 8);
  std::size_t pos = 0;
  // Bounded by the text; a code is short, so stop as soon as it is clearly too long.
  while (pos < text.size() && out.size() <= kCodeLength) {
    char32_t c = next_char(text, pos);
    if (c == U'-' || is_white_space(c)) continue;
    if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
    if (c == U'I' || c == U'L') c = U'1';
    if (c == U'O') c = U'0';
    append_utf8(out, c);
  }
  if (out.size() != kCodeLength || out.find_first_not_of(kCodeAlphabet) != std::string::npos) {
    wipe(out);
    return std::unexpected(BackupError::bad_code());
  }
  return out;
}

std::expected<vault::Key, BackupError> derive(std::string_view code, ByteView salt,
                                              const vault::KdfParams& params) {
  auto normal = normalise_code(code);
  if (!normal) return std::unexpected(normal.error());
  auto key = vault::kek(*normal, salt, params);
  wipe(*normal);
  if (!key) return std::unexpected(BackupError(key.error()));
  return std::move(*key);
}

}  // namespace vault_core::backup
