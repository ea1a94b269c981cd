// Files dropped on the window. The web view keeps dropped files from the page (it hands the page
// their types and an empty list), so the window takes a drop of files itself: WebKit still tells
// the page while files are dragged over it (its hover state), and the drop itself is the
// window's. The page is told where the drop landed ("files-dropped" {drop, x, y}); if that is its
// drop zone it takes the drop's files ("take_dropped_files" {drop}: their names, in order) and
// reads each of them once ("read_dropped_file" {drop, index}). The page names a drop and a
// position in it, never a path: only files the user dropped are ever read, each once, and a drop
// the page did not take by the next drop is forgotten.
//
// Files the user chose in the desktop's file dialog for the page's file field come in the same
// way, as a drop with no position ("files-chosen" {drop}): the window, not the web view, reads
// them, so a pipe, a socket or a device chosen there is refused at once, as it is dropped, rather
// than waited on by the page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "command_port.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace vault_shell {

struct WindowState;

// The most of a dropped file that is read: the page's own limit for a file it reads
// (MAX_FILE_BYTES, app/src/statements/importRun.ts).
inline constexpr std::uint64_t most_dropped_file_bytes = 200'000'000;

// One drop of local files on a page, until its files are read.
struct FileDrop {
  unsigned id = 0;
  WebKitUserContentManager* page = nullptr;  // whose drop it is (compared, never used)
  std::vector<std::filesystem::path> files;
  std::vector<bool> read;  // by index: asked for already
  bool taken = false;
};

// A place in a view, in the view's own coordinates (the page's, which is never zoomed).
struct ViewPoint {
  int x = 0, y = 0;
  friend bool operator==(const ViewPoint&, const ViewPoint&) = default;
};

// Where a drop of files on a view of `width` × `height` landed. The drag's own place is the last
// one the drag source told the window of, and it tells of no newer place until the window has
// answered that one, nor of any with the drop: on a busy machine the user may have gone on to the
// drop zone and let go there while the window still knows only a place on the way. So the
// pointer's place as the drop comes (`pointer`, where it is known and the places may be held back)
// is where the user let go, when it is over the view; otherwise the drag's.
ViewPoint drop_point(ViewPoint drag, std::optional<ViewPoint> pointer, int width, int height);

// Main thread only: the window takes drops of files on `view`.
void take_file_drops(WebKitWebView* view, std::weak_ptr<WindowState> state);

// Main thread only: `files`, chosen in the file dialog for the page in `view`, go to that page as
// a drop's files, which it takes and reads by the drop's messages. A choice for a page no longer
// shown (the records were locked while the dialog was open) is forgotten.
void take_chosen_files(const std::shared_ptr<WindowState>& state, WebKitWebView* view,
                       std::vector<std::filesystem::path> files);

// Whether `command` is one of the page's messages about drops.
bool is_drop_message(std::string_view command);

// Main thread only: answers one of the page's messages about drops through `reply` (called once,
// perhaps from another thread: a file is read off the main thread).
void answer_drop_message(WindowState& state, WebKitUserContentManager* page, std::string_view command,
                         const Json& payload, Reply reply);

// What the page is answered for one dropped or chosen file: {"b64": its content} or {"problem":
// "folder", "missing", "too_large" or "unreadable"}. A file is read through links, a regular file
// only, at most `most` bytes; anything else that is no folder (a pipe, a socket, a device) is
// "unreadable" at once, never opened where it is seen first, never waited on nor read.
Json read_dropped_file(const std::filesystem::path& path, std::uint64_t most = most_dropped_file_bytes);

// The local paths of a drop's `text/uri-list` URIs, in order: file URIs on this computer only.
std::vector<std::filesystem::path> local_paths(const std::vector<std::string>& uris);

}  // namespace vault_shell
