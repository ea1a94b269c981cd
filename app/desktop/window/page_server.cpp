/*
 * Registers the program's URI scheme with a WebKit context and answers each request on it from
 * files held in memory. serve_page_files gives WebKit a heap copy of the extra table, which
 * answer_page_request gets back as its data pointer. A request ends either in a "not found" error
 * or in a 200 response with the body, its media type and the file's policy if it has one. The
 * copied table is only a span: the array behind it must outlive the context's use of the scheme.
 */
#include "page_server.h"

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <utility>

#include "app_config.h"

namespace vault_shell {

namespace {

using PageTable = std::span<const EmbeddedFile>;

// `data` is the table of extra files (WindowOptions::extra_page_files).
void answer_page_request(WebKitURISchemeRequest* request, gpointer data) {
  const PageTable extra = *static_cast<const PageTable*>(data);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  if (!uri.starts_with(config::page_origin_prefix)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not a page address");
    webkit_uri_scheme_request_finish_error(request, error);
    // WebKit keeps its own copy of the error, so this one is still ours to free.
    g_error_free(error);
    return;
  }
  const char* asked = webkit_uri_scheme_request_get_path(request);
  // A string_view cannot be built from a null pointer, so a missing path is looked up as the empty
  // one.
  const std::string_view path = asked ? asked : "";
  // Only an exact match answers from the extra files: every other path falls back to the page.
  auto answer = find_entry(extra, page_key(path)) ? find_page_file(extra, path)
                                                  : find_page_file(embedded_page_files(), path);
  if (!answer) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, answer.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // Taken before the body is moved out, as a moved-from string no longer has a dependable length.
  const gsize size = answer->body.size();
  // WebKit may read the stream after this function has returned, so the body moves to the heap.
  // The GBytes points into it without copying, and deletes it when the last reference goes.
  auto* body = new std::string(std::move(answer->body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), size,
                                             [](gpointer p) { delete static_cast<std::string*>(p); },
                                             body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  // The type goes both ways: headers without Content-Type make WebKit drop the type it was given
  // and refuse the style sheet.
  webkit_uri_scheme_response_set_content_type(response, answer->media_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", answer->media_type.c_str());
  if (answer->policy)
    soup_message_headers_append(headers, "Content-Security-Policy", answer->policy->c_str());
  // The response takes the headers over, so unlike the stream and the response they are not
  // released here.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

void serve_page_files(WebKitWebContext* context, std::span<const EmbeddedFile> extra) {
  webkit_web_context_register_uri_scheme(
      context, config::scheme.data(), answer_page_request, new PageTable(extra),
      [](gpointer table) { delete static_cast<PageTable*>(table); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, config::scheme.data());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, config::scheme.data());
}

}  // namespace vault_shell
