// Columns of a CSV export: which column holds the date, the amount, the description and the
// other cells the reader uses, recognised from a header row's names or, without one, from
// the data itself.
//
// A header cell is compared after normalisation: white space collapsed and trimmed, full
// Unicode lower-casing, and a currency suffix such as " (USD)", "[EUR]" or " £" dropped after
// an amount, debit or credit name. A column map holds at most one column per role.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "readers/csv/records.h"

namespace vault_core::readers::csv {

enum class Role { date, description, amount, debit, credit, check, category, type, status };
inline constexpr std::size_t kRoleCount = 9;

struct ColumnMap {
  std::array<std::optional<std::size_t>, kRoleCount> columns;

  std::optional<std::size_t> operator[](Role r) const {
    return columns[static_cast<std::size_t>(r)];
  }
  void set(Role r, std::size_t column) { columns[static_cast<std::size_t>(r)] = column; }
  bool has(Role r) const { return (*this)[r].has_value(); }
};

// The header cell as it is compared with the names of the roles.
std::string normalize_header(std::string_view cell);
// The role a header cell names, if any.
std::optional<Role> header_role(std::string_view cell);
// 0, 1 or 2, lower is better: which of several description columns to read.
int description_rank(std::string_view cell);
// The column map a record gives when it is read as a header row.
ColumnMap header_columns(Record record);
// The columns recognised from the data when no record is a header row: the date first, the
// amount second, and the rightmost column that mostly holds words as the description.
std::optional<ColumnMap> headerless(const Records& records);

}  // namespace vault_core::readers::csv
