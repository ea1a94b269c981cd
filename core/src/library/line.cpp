/*
 * Builds a line's row id, such as "abc:0" for row 0.
 */
#include "library/line.h"

#include "base/strings.h"

namespace vault_core::library {

std::string Line::row_id() const { return cat(statement_id(), ":", row); }

}  // namespace vault_core::library
