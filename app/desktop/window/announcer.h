// What the page says without a key behind it (an error, a confirmation, an import's result, the
// screen it arrived on), told to a screen reader that does not read the page itself as it
// changes.
//
// Debian 12's screen reader reads a WebKitGTK page by its focus alone: it speaks the control that
// takes the focus, but neither the page's live regions nor its alerts, nor the focus on a heading.
// What it does speak, anywhere in the window, is an info bar of GTK's that comes into view. The
// announcer is one such object of the window's own: nothing on screen (an empty label, no input),
// known to assistive technology as an info bar named by the message; each message hides it,
// names it anew and shows it again.
//
// A reader that reads the page's live regions itself would hear the message twice: once from the
// page, once from the announcer. Such a reader is of the generation that listens for AT-SPI's
// announcements ("Object:Announcement"); Debian 12's reader registers no listener for them (nor
// does anything of its own ask for them). So before each message the announcer asks the
// accessibility registry which events its listeners want: while any program on the bus listens
// for announcements, the announcer says nothing and the page's live regions speak alone.
//
// Main thread only, as every GTK call.
#pragma once

#include <string>
#include <string_view>

typedef struct _GtkWidget GtkWidget;

namespace vault_shell {

// A new announcer, to be added to the window (it is drawn as nothing and takes no input).
GtkWidget* announcer_new();

// Tells assistive technology `message` through `announcer`, unless a reader on the bus reads the
// page's live regions itself (above). An empty message says nothing.
void announce(GtkWidget* announcer, std::string_view message);

// Hides `announcer` and forgets what it last said (and anything waiting to be said).
void forget_announcement(GtkWidget* announcer);

// Whether an event name, as the accessibility registry lists what its listeners asked for, is
// one that only a reader of the page's live regions listens for.
bool names_a_live_region_reader(std::string_view event);

}  // namespace vault_shell
