// Shared by the records-folder tests: cheap scrypt parameters, temporary folders, and the
// data key of a folder recovered the way unlocking does, for tests that forge its files.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "base/base64.h"
#include "test_helpers.h"
#include "vault/seal.h"
#include "vault/vault.h"

namespace vault_core::vault {

// Valid and fast: tests create and unlock folders by the dozen.
inline constexpr KdfParams kTestKdf{1024, 1, 1};

// What opening an object with the wrong key, or an altered object, answers.
inline const std::string kCannotOpen = "could not open: wrong key, or the object was altered";

namespace testing {
using vault_core::testing::read_text;
using vault_core::testing::TempFolder;
using vault_core::testing::write_text;

// A file's or folder's permission bits.
inline unsigned mode_of(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

inline Key data_key(const std::filesystem::path& folder, std::string_view passphrase) {
  Header h = Vault::header(folder).value();
  Key k = kek(passphrase, base64::decode(h.salt).value(), h.kdf_params).value();
  Bytes plain = open(k, base64::decode(h.wrapped_key).value(), as_bytes(kPassphraseSlotLabel)).value();
  return *Key::from(plain);
}
}  // namespace testing

}  // namespace vault_core::vault
