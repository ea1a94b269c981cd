// Wiping memory that carried a passphrase or a recovery code before it is let go, so that it
// does not stay readable in freed memory after the records are locked. A freed buffer is not
// cleared by the allocator; only what is wiped is gone.
#pragma once

#include <string.h>

#include <cstddef>
#include <string>

#include "command_port.h"

namespace vault_shell {

inline void wipe(char* data, std::size_t size) {
  if (data != nullptr && size > 0) ::explicit_bzero(data, size);
}

// The whole buffer, also what lies beyond the text's end, then the text is emptied.
inline void wipe(std::string& text) {
  wipe(text.data(), text.capacity());
  text.clear();
}

// Every text value in the value (keys are names, never secrets), and the value is emptied.
inline void wipe(Json& value) {
  if (value.is_string()) {
    wipe(value.get_ref<std::string&>());
  } else if (value.is_structured()) {
    for (auto& item : value) wipe(item);
  }
  value = nullptr;
}

// Wipes a text when the scope that holds it ends, on every way out of it.
class WipedAtExit {
 public:
  explicit WipedAtExit(std::string& text) : text_(text) {}
  ~WipedAtExit() { wipe(text_); }
  WipedAtExit(const WipedAtExit&) = delete;
  WipedAtExit& operator=(const WipedAtExit&) = delete;

 private:
  std::string& text_;
};

}  // namespace vault_shell
