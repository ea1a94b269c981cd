#include "analyse/pairing.h"

namespace vault_core::analyse {

// No pass is built yet: every line keeps what classification gave it on its own.
void pair_lines(const std::vector<model::Statement>& /*statements*/,
                std::vector<model::Transaction>& /*lines*/) {}

}  // namespace vault_core::analyse
