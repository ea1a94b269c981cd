// The window's icon: the program's mark, built into the program as SVG (the same file the
// desktop entry's icon is installed from).
#pragma once

#include <string_view>

typedef struct _GdkPixbuf GdkPixbuf;

namespace vault_shell {

std::string_view window_icon_svg();

// The mark drawn at 256 × 256; a new reference, or null when it cannot be drawn.
GdkPixbuf* window_icon();

}  // namespace vault_shell
