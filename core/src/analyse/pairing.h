// Pairing: the passes that look across the lines of different statements once every line has
// been classified on its own.
//
//  - Transfer pairing: money out of one of the household's deposit accounts and the same money
//    into another within 4 days are one transfer, not spending and income.
//  - Card payment pairing: a card's credit for a payment (or a card refund that is really one)
//    and the deposit account's payment to the card within 10 days are one card payment; the
//    payment is labelled by the card's series ("Card A", "Card B", …), and the label spreads to
//    unpaired lines of the same merchant key and a close amount.
//  - Card series: the chain of one card's statements, each opening where the previous closed.
//  - Debt transfers: a balance transfer or cash advance charged to a card that lands in a
//    deposit account within 4 days makes the deposit line a transfer.
//
// Promises. The passes change kind, category, label and paired in place and never add, remove or
// reorder a line. Every tie is settled by line order (the order of the list), exactly as a plain
// scan of the lines in order would settle it; the passes look candidates up by amount and day
// only to skip lines that could never qualify. A line whose statement number is not in the
// statement-kind map belongs to a deposit account. Pure functions over their arguments; nothing
// is kept between calls.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "analyse/statement_kinds.h"
#include "base/kept_texts.h"
#include "model/counted_row.h"
#include "model/model.h"

namespace vault_core::analyse {

// Card statement number to its series, numbered from 0 in the order the series start.
using CardSeries = std::unordered_map<std::int64_t, std::int64_t>;

// Runs the passes in their order (transfers, card payments, debt transfers), each seeing the
// changes of the ones before, over the classified lines of `statements`.
void pair_lines(const std::vector<model::Statement>& statements,
                std::vector<model::Transaction>& lines);
// The same passes over lean counted rows, whose texts are views: the kinds and categories the
// passes give are the program's own texts, the labels they make are kept in `texts`.
void pair_lines(const std::vector<model::Statement>& statements,
                std::vector<model::CountedRow>& rows, KeptTexts& texts);

void pair_transfers(std::vector<model::Transaction>& lines, const StatementKinds& kinds);

CardSeries card_series(const std::vector<model::Statement>& statements);

// "Card A" for series 0 through "Card Z" for series 25, then "Card AA", "Card AB", … so that a
// household with many cards still gets distinct, readable labels.
std::string card_label(std::int64_t series);

void pair_card_payments(std::vector<model::Transaction>& lines, const StatementKinds& kinds,
                        const std::vector<model::Statement>& statements);

void pair_debt_transfers(std::vector<model::Transaction>& lines, const StatementKinds& kinds);

}  // namespace vault_core::analyse
