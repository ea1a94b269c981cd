// Every stored statement read once, as stored_models.h reads them; kept between requests as they
// are (kept.h). The models the classification reads are made from them for each use.
#pragma once

#include <string>
#include <vector>

#include "library/stored_statement.h"

namespace vault_core::library {

struct StoredModels {
  std::vector<std::string> ids;
  // Each statement's record, its rows included.
  std::vector<StoredStatement> stored;
};

}  // namespace vault_core::library
