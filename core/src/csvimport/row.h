// Row: one transaction as a CSV export or an OFX download gives it, before it becomes a
// statement line. Money in is positive and money out negative once a reader returns it.
#pragma once

#include <chrono>
#include <string>

#include "base/date.h"
#include "base/decimal.h"

namespace vault_core::csvimport {

struct Row {
  std::string description;
  std::string bank_category;  // the export's category column; empty when it has none
  Decimal amount;
  Date date{std::chrono::year{1970}, std::chrono::January, std::chrono::day{1}};
  bool is_check = false;
};

}  // namespace vault_core::csvimport
