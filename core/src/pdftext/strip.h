// The shared white-space trim of statement text: Unicode White_Space and the information
// separators U+001C..U+001F come off both ends; the result is a view into the argument.
// The date reader, the PDF readers, classification and the reports all trim with it, so
// they agree on what a blank cell is.
#pragma once

#include "base/text.h"

namespace vault_core::pdftext {

using vault_core::py_strip;

}  // namespace vault_core::pdftext
