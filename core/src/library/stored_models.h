// Every stored statement read once, and the model the classification reads made from it: the
// shared first steps of the classified lines and the budget inputs. When the read is handed a
// Kept (reading.h) the statements are read once and shared until a write changes them; what is
// kept is the stored records alone (their rows are the one copy of the rows' texts), and the
// models, which hold every row again with room for its classification, are made for each use.
//
// Statements come in the order of their ids and are numbered from 1 by that position; every
// transaction carries its row's date, amount, cheque flag and description, its statement's
// number and its row id ("{statement id}:{row index}"), every other text empty and every flag
// false. The format text is "pdf" or "csv" when the stored format is exactly that, else "ofx".
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "library/error.h"
#include "library/reading.h"
#include "library/statement_models.h"
#include "library/stored_statement.h"
#include "model/model.h"
#include "rules/rule.h"
#include "vault/vault.h"

namespace vault_core::library {

// The models of every statement, made afresh from the stored records; their texts are wiped
// when they go.
struct MadeModels {
  std::vector<model::Statement> statements;

  MadeModels() = default;
  MadeModels(MadeModels&&) = default;
  MadeModels& operator=(MadeModels&&) = delete;
  ~MadeModels();
};
MadeModels models_of(const StoredModels& set);

// Statement `number`'s model without its lines, as the models above have it.
model::Statement model_without_rows(const StoredStatement& stored, std::int64_t number);

// Read and shared read-only: afresh, or as `from`'s Kept holds them (kept.h).
std::expected<std::shared_ptr<const StoredModels>, LibraryError> load_models(Reading from);

// The program's built-in classification rules, parsed once for the process; a parse error is a
// refusal with the parser's message.
std::expected<std::shared_ptr<const std::vector<rules::Rule>>, LibraryError> built_in_rules();

}  // namespace vault_core::library
