// Serves the page: the files built into the program, under the program's own URI scheme, with
// their media types and the content-security policy.
#pragma once

#include <span>

#include "page_files.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace vault_shell {

// Answers the scheme's requests for `context`'s views from the embedded page; a path that is
// exactly the key of one of `extra` is answered from it instead. The scheme counts as secure
// and may be fetched with CORS. Before the first page is loaded.
void serve_page_files(WebKitWebContext* context, std::span<const EmbeddedFile> extra);

}  // namespace vault_shell
