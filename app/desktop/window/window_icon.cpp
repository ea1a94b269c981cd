#include "window_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace vault_shell {

GdkPixbuf* window_icon() {
  const std::string_view svg = window_icon_svg();
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("svg", nullptr);
  if (!loader) return nullptr;
  gdk_pixbuf_loader_set_size(loader, 256, 256);
  const bool written = gdk_pixbuf_loader_write(
      loader, reinterpret_cast<const guchar*>(svg.data()), svg.size(), nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* icon = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (icon) g_object_ref(icon);
  g_object_unref(loader);
  return icon;
}

}  // namespace vault_shell
