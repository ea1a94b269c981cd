// The account lookup: how the statement library tells the budget figures that group charges
// by account (bills, unusual charges) which account a statement belongs to.
//
// It maps a statement number to an account text that is only compared: rows whose statements
// give equal texts are on one account, the empty text included. The figures call it
// synchronously on the caller's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace vault_core::budget {

using AccountLookup = std::function<std::string(std::int64_t)>;

// The same answers as a table: statement number to account text.
using StatementAccounts = std::map<std::int64_t, std::string>;

}  // namespace vault_core::budget
