#include "window_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace vault_shell {

GdkPixbuf* window_icon() {
  const IconPixels icon = window_icon_pixels();
  if (icon.size <= 0 || icon.rgba.size() != static_cast<std::size_t>(icon.size) * icon.size * 4)
    return nullptr;
  // The pixels stay where they are, in the program's read-only data.
  GBytes* bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.size,
                                                icon.size, icon.size * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace vault_shell
