// Pairing: the passes that look across the lines of different statements once every line has
// been classified on its own (transfers between the household's own accounts, card payments
// with the card's receipt of them and card series labels, debt transfers).
#pragma once

#include <vector>

#include "model/model.h"

namespace vault_core::analyse {

// Runs the pairing passes over the classified lines of `statements`, in place.
void pair_lines(const std::vector<model::Statement>& statements,
                std::vector<model::Transaction>& lines);

}  // namespace vault_core::analyse
