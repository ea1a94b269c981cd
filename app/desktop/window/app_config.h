// The program's identity, its one window and the security policy its page runs under. These are
// fixed when the program is built: nothing here is read from a file or the environment.
#pragma once

#include <string_view>

namespace vault_shell::config {

inline constexpr std::string_view product_name = "Corvelle";
inline constexpr std::string_view version = "0.1.0";
inline constexpr std::string_view identifier = "org.corvelle.vault";
inline constexpr std::string_view package_name = "vault-desktop";

// The page is served from our own URI scheme; nothing outside this prefix may be shown.
inline constexpr std::string_view scheme = "corvelle";
inline constexpr std::string_view page_origin_prefix = "corvelle://app/";
inline constexpr std::string_view start_page = "corvelle://app/index.html";

// The page's one way in: a script message handler answering each message.
inline constexpr std::string_view message_handler = "corvelle";
// The page says on this one, without an answer, each key it took (keep_input_order.h).
inline constexpr std::string_view keys_taken_handler = "corvelleKeys";
// The DOM event (on window) through which the shell's events reach the page; its detail is
// {name, payload}.
inline constexpr std::string_view page_event = "corvelle-event";

// The start page's address ends in "#" and this mark when the page was started afresh after the
// records were locked for lack of activity, which the page then says.
inline constexpr std::string_view idle_lock_mark = "idle-locked";
// ... and this one after the user locked them (Lock, Hide now): the page then tells a screen
// reader where the user now is.
inline constexpr std::string_view user_lock_mark = "locked";
// The address of a page started out of sight to be shown at the next lock ends in "#" and this
// mark: it shows the lock screen whatever the records' state, until the shell shows it and
// tells it so with the event "page-shown" ({"idle": whether the lock came for lack of
// activity}).
inline constexpr std::string_view standby_mark = "standby";
inline constexpr std::string_view page_shown_event = "page-shown";
// What a page whose first screen is the lock screen says once it is drawn: a page on standby is
// then ready to be shown at a lock, and a page started afresh at a lock is shown.
inline constexpr std::string_view lock_screen_drawn_command = "lock_screen_drawn";
// What the shown page says without a key behind it, for a screen reader that does not read the
// page as it changes (announcer.h): {"text": the words on screen}.
inline constexpr std::string_view announce_command = "announce";
// Files dropped on the window (file_drops.h): the event that tells the page where a drop landed,
// the one that tells it of files chosen in the file dialog, and the page's two messages that take
// the drop's (or the choice's) files and read one of them.
inline constexpr std::string_view files_dropped_event = "files-dropped";
inline constexpr std::string_view files_chosen_event = "files-chosen";
// The window has the keyboard back (from another window, the file dialog the page opened, or
// shown again): the page gives the focused control its focus anew, so that a screen reader tells
// it (it hears only the window and the web view's own box, with no name, take the focus as the
// window comes back).
inline constexpr std::string_view focus_back_event = "focus-back";
inline constexpr std::string_view take_dropped_files_command = "take_dropped_files";
inline constexpr std::string_view read_dropped_file_command = "read_dropped_file";

// The page's background in its light and dark looks (app/src/styles/app.css, --bg). The window
// and the web view are painted in it before the page is, so the window never shows another
// colour on its way to the lock screen.
inline constexpr std::string_view page_background_light = "#f5f0e6";
inline constexpr std::string_view page_background_dark = "#1b1916";

// Shown when the process that draws the window has stopped, before the program ends.
inline constexpr std::string_view stopped_message =
    "Part of Corvelle stopped. Your records are safe; start Corvelle again.";

inline constexpr int window_width = 1280;
inline constexpr int window_height = 820;
inline constexpr int window_min_width = 380;
inline constexpr int window_min_height = 480;

// Sent with every HTML answer. The bridge is a script message, not a connection, so connect-src
// needs no source, and no script digests are needed: the shell's own script is a user script,
// which the page's policy does not govern.
inline constexpr std::string_view content_security_policy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "connect-src 'none'; frame-src 'none'; form-action 'none'";

}  // namespace vault_shell::config
