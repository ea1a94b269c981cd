// The balance check: do a statement's lines lead from its opening to its closing balance?
#include "model/model.h"

namespace vault_core::model {

std::optional<Reconciliation> Statement::reconcile() const {
  if (!opening || !closing) return std::nullopt;
  // The checked forms: a file can print amounts whose sum leaves the decimal type's range.
  // Such a statement cannot be checked, which is what an absent result says.
  Decimal sum;
  for (const Transaction& t : transactions) {
    auto next = sum.checked_add(t.amount);
    if (!next) return std::nullopt;
    sum = *next;
  }
  auto expected = kind == Kind::card ? opening->checked_sub(sum) : opening->checked_add(sum);
  if (!expected) return std::nullopt;
  auto difference = closing->checked_sub(*expected);
  if (!difference) return std::nullopt;
  return Reconciliation{difference->is_zero(), *difference};
}

}  // namespace vault_core::model
