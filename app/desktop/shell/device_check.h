// The user-presence check that must succeed before the device key is turned on or used.
//
// On Linux it is polkit: `pkcheck` for the action "org.corvelle.vault.unlock", whose policy
// file the install step puts in place, asking for the user's password through the session's
// authentication agent. Without the policy file, without polkit or without an agent the
// check is unavailable. A scripted check serves the test build and the commands driver.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace vault_shell {

enum class CheckOutcome { confirmed, cancelled, denied, unavailable, error };

// The text the user reads for an outcome other than confirmed.
std::string check_text(CheckOutcome outcome, std::string_view detail = {});

class DeviceCheck {
 public:
  virtual ~DeviceCheck() = default;
  // Blocks until the user answers; confirmed, or the text for the user.
  virtual std::expected<void, std::string> verify(const std::string& reason) = 0;
};

inline constexpr std::string_view kPolkitAction = "org.corvelle.vault.unlock";
inline constexpr std::string_view kPolicyFile = "/usr/share/polkit-1/actions/org.corvelle.vault.policy";

class PolkitCheck : public DeviceCheck {
 public:
  std::expected<void, std::string> verify(const std::string& reason) override;
};

// The outcome named by an environment variable's value at each check ("confirmed",
// "cancelled", "denied", "unavailable" or "error"; unset or anything else: unavailable).
class ScriptedCheck : public DeviceCheck {
 public:
  explicit ScriptedCheck(std::string variable) : variable_(std::move(variable)) {}
  std::expected<void, std::string> verify(const std::string& reason) override;

 private:
  std::string variable_;
};

// pkcheck's exit code as an outcome: 0 confirmed, 3 cancelled, 1 denied, 2 (no agent) and
// 126 (no polkit to ask) unavailable, anything else an error.
CheckOutcome pkcheck_outcome(int exit_code);

}  // namespace vault_shell
