// The lock screen's requests: status, creating, unlocking and locking the records, keeping them
// open, the idle watch's check, and restoring a backup into an empty records folder.
#pragma once

#include <optional>

#include "args.h"
#include "base/bytes.h"
#include "service.h"

namespace vault_service {

Answer status(Service& service);
Answer create_vault(Service& service, const Secret& passphrase, std::optional<bool> start_new);
Answer unlock(Service& service, const Secret& passphrase);
Answer lock(Service& service);
Answer touch(Service& service);
Answer idle_check(Service& service);
Answer restore_backup(Service& service, const Secret& code, const Secret& passphrase,
                      const vault_core::Bytes& data);

}  // namespace vault_service
