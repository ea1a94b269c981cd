// The device key's requests: its state, turning it on and off, and unlocking with it.
#pragma once

#include "service.h"

namespace vault_service {

Answer keychain_status(Service& service);
Answer enable_keychain(Service& service);
Answer disable_keychain(Service& service);
Answer unlock_with_keychain(Service& service);

}  // namespace vault_service
