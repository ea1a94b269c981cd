// The kinds of object the records hold. Each object's index entry names its kind by the text
// below; the texts are stored (in the records and in their backups), so they never change.
#pragma once

#include <string_view>

namespace vault_core::vault {

enum class ObjectKind {
  statement_file,  // an imported file's bytes, with their SHA-256
  statement,       // one statement read from such a file
  profiles,        // the profiles document
  budget,          // the budget plan
  merchant_rules,  // the merchant rules
  splits,          // the row splits
  backup_key,      // the key later backups are sealed with
};

constexpr std::string_view name_of(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::statement_file: return "statement-file";
    case ObjectKind::statement: return "statement";
    case ObjectKind::profiles: return "profiles";
    case ObjectKind::budget: return "budget";
    case ObjectKind::merchant_rules: return "merchant_rules";
    case ObjectKind::splits: return "splits";
    case ObjectKind::backup_key: return "backup-key";
  }
  return {};
}

}  // namespace vault_core::vault
