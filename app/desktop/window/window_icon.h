// The window's icon: the program's mark (the SVG the desktop entry's icon is installed from),
// drawn at build time into the program.
#pragma once

#include <span>

typedef struct _GdkPixbuf GdkPixbuf;

namespace vault_shell {

// Square RGBA pixels, not premultiplied, rows without padding.
struct IconPixels {
  int size;
  std::span<const unsigned char> rgba;
};

// Generated at build time (draw-window-icon).
IconPixels window_icon_pixels();

// The mark at 256 × 256; a new reference, or null when it cannot be made.
GdkPixbuf* window_icon();

}  // namespace vault_shell
