// The bridge between the page and the shell: the page's command messages, each answered exactly
// once, and the shell's events, sent to the page (formats and threads: window_host.h). Once the
// records are locked, what the messages carried is collected from memory in both processes.
#pragma once

#include <memory>
#include <string>

#include "window_state.h"

namespace vault_shell {

// Hands the page's messages on `content` to the state's command port, once the window is gone
// with an error. Only the shown page's are all handed on: a page on standby is answered only
// what the lock screen asks.
void connect_page_messages(WebKitUserContentManager* content, std::weak_ptr<WindowState> state);

// From any thread: the event reaches the page on the main loop, or no one once the window is
// gone.
void send_page_event(std::weak_ptr<WindowState> state, const std::string& name,
                     const Json& payload);

// A sink for the shell's events that may outlive the host.
std::shared_ptr<EventSink> page_event_sink(std::weak_ptr<WindowState> state);

}  // namespace vault_shell
