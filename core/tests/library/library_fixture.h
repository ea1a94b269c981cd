// Shared by the library tests: an open records folder in a temporary folder, fixture files of
// the project, and a stored statement put straight into the records.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "test_helpers.h"
#include "library/stored_statement.h"
#include "vault/vault.h"

namespace vault_core::library::testing {

// Valid and fast: every test creates its own folder.
inline constexpr vault::KdfParams kFastKdf{1024, 1, 1};

inline Bytes fixture(const std::string& relative) {
  std::ifstream in(std::filesystem::path(CORE_TEST_DIR) / relative, std::ios::binary);
  EXPECT_TRUE(in.good()) << relative;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

class LibraryTest : public ::testing::Test {
 protected:
  LibraryTest() : vault_(vault::Vault::create_with(tmp_ / "records", "pass", kFastKdf).value()) {}

  std::string put_statement(const StoredStatement& s) {
    const std::string text = s.to_text();
    return vault_.put("statement", s.file_name, as_bytes(text), json::Value::object()).value();
  }

  vault_core::testing::TempFolder tmp_;
  vault::Vault vault_;
};

using vault_core::testing::day;
using vault_core::testing::dec;

}  // namespace vault_core::library::testing
