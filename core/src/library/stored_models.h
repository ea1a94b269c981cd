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
#include <span>
#include <string>
#include <vector>

#include "library/error.h"
#include "library/reading.h"
#include "library/statement_models.h"
#include "library/stored_statement.h"
#include "model/counted_row.h"
#include "model/model.h"
#include "rules/rule.h"
#include "vault/vault.h"

namespace vault_core::library {

// Statement `number`'s model without its lines, as the models above have it.
model::Statement model_without_rows(const StoredStatement& stored, std::int64_t number);
// Every statement's model without its lines, numbered from 1 in id order.
std::vector<model::Statement> models_without_rows(const StoredModels& set);

// Every stored row as a lean row (model/counted_row.h) in `rows`, in statement and row order,
// viewing its stored description and statement id (`set` must outlive them), and in
// `of_statement[i]` statement i's rows; `statements` are models_without_rows(set). Each row is
// classified on its own as it is made (on a long list on a second thread, following the
// making), and not paired: analyse::pair_counted does that, and makes the rows' texts their
// own. Until then they may view `rules`' texts.
void classified_rows(const StoredModels& set, const std::vector<model::Statement>& statements,
                     const std::vector<rules::Rule>& rules, std::vector<model::CountedRow>& rows,
                     std::vector<std::span<const model::CountedRow>>& of_statement);

// Read and shared read-only: afresh, or as `from`'s Kept holds them (kept.h).
std::expected<std::shared_ptr<const StoredModels>, LibraryError> load_models(Reading from);

// The program's built-in classification rules, parsed once for the process; a parse error is a
// refusal with the parser's message.
std::expected<std::shared_ptr<const std::vector<rules::Rule>>, LibraryError> built_in_rules();

}  // namespace vault_core::library
