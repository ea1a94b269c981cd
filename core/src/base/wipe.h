// Wiping memory that held a secret (a passphrase, a recovery code, a key) or the records'
// contents before it is let go. The allocator does not clear what it takes back: a buffer freed
// unwiped stays readable until it is used again; only what is wiped is gone.
//
// Every wipe clears the whole buffer, as far as its capacity and not only its present size, so
// what an earlier, longer content left past the end goes too; a text or byte buffer is left
// empty (its buffer stays allocated, cleared, until it is freed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace vault_core {

void wipe(void* data, std::size_t size);
void wipe(std::string& text);
void wipe(std::vector<std::uint8_t>& bytes);
// Every text in the value, which keeps its shape with empty texts (object keys are names, not
// secrets, and stay).
void wipe(nlohmann::json& value);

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

}  // namespace vault_core
