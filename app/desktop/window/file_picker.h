// The page's file picker: the window shows the desktop's file dialog for the page's one file field,
// the Statements screen's, and that dialog offers statement files only. The window reads the
// chosen files itself, as it reads dropped ones (file_drops.h); the field is given none.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkFileFilter GtkFileFilter;

namespace vault_shell {

struct WindowState;

// The extensions the page's file field accepts.
inline constexpr std::array<std::string_view, 5> statement_extensions{"pdf", "csv", "ofx", "qfx", "qbo"};
inline constexpr std::string_view statement_filter_name = "Statements (.pdf, .csv, .ofx, .qfx, .qbo)";

// "pdf" gives "*.[pP][dD][fF]": the dialog's patterns match case as written, and a bank's file
// may be named "MAY.PDF".
std::string any_case_pattern(std::string_view extension);

// A new (floating) filter of the statement files, named `statement_filter_name`.
GtkFileFilter* statement_file_filter();

// Shows `view`'s file pickers as the desktop's file dialog with the statement filter, over the
// window that holds the view. The page's request itself is always cancelled: the choice (several
// files where the field takes several) goes to the page as a drop's files do, which the window
// reads, so that nothing the dialog hands over (a pipe, a device) is ever waited on by the page.
// (As the window gets the keyboard back, the window host tells the page: config::focus_back_event.)
void pick_statement_files(WebKitWebView* view, std::weak_ptr<WindowState> state);

}  // namespace vault_shell
