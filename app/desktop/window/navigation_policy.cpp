/*
 * Confines a web view to pages whose URI begins with the configured origin prefix. One handler
 * settles navigations and new-window requests, and a second declines to supply a view for any
 * window still asked for.
 */
#include "navigation_policy.h"

#include <webkit2/webkit2.h>

#include <string_view>

#include "app_config.h"

namespace vault_shell {

namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri && std::string_view(uri).starts_with(config::page_origin_prefix))
        webkit_policy_decision_use(decision);
      else
        webkit_policy_decision_ignore(decision);
      // TRUE says the decision has been made here, so WebKit's default handling does not run.
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    // Other decisions, such as those on responses, fall to WebKit's default.
    default:
      return FALSE;
  }
}

// A null view means no window is opened.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace

void keep_to_own_pages(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

}  // namespace vault_shell
