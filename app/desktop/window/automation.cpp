/*
 * Handles WebKit's automation signals in two steps: the context's start signal brings a session,
 * which is told the program's name and version and then asks for its view through a handler of its
 * own.
 */
#include "automation.h"

#include <utility>

namespace vault_shell {

namespace {

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  // Looked up at each request, so a session gets the view held at that moment.
  return static_cast<WindowState*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "corvelle");
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
  auto& started = static_cast<WindowState*>(data)->options.automation_started;
  // Emptied before it is called, so a later session finds nothing to call.
  if (started) std::exchange(started, nullptr)();
}

}  // namespace

void allow_automation(WindowState& state) {
  webkit_web_context_set_automation_allowed(state.context, TRUE);
  g_signal_connect(state.context, "automation-started", G_CALLBACK(on_automation_started), &state);
}

}  // namespace vault_shell
