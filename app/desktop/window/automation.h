// WebDriver automation of the window (test build only): WebKit's automation sessions drive the
// window's one web view.
#pragma once

#include "window_state.h"

namespace vault_shell {

// Lets WebKitWebDriver drive `state`'s view through `state`'s web context; the first session
// that starts calls WindowOptions::automation_started once. `state` must outlive the context.
void allow_automation(WindowState& state);

}  // namespace vault_shell
