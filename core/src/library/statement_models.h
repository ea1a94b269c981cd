// Every stored statement read once and turned into the model the classification reads, as
// stored_models.h reads them; kept between requests as they are (kept.h).
#pragma once

#include <string>
#include <vector>

#include "library/stored_statement.h"
#include "model/model.h"

namespace vault_core::library {

struct StoredModels {
  std::vector<std::string> ids;
  // Each statement's record without its rows: they are the model's transactions.
  std::vector<StoredStatement> stored;
  std::vector<model::Statement> models;
};

}  // namespace vault_core::library
