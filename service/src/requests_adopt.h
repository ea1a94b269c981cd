// Adopting another records folder: copies of its files, checked with their passphrase in a
// staging folder beside the records folder, moved into place and opened.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "args.h"
#include "base/bytes.h"
#include "service.h"

namespace vault_service {

// One file of the source folder: its path relative to that folder ("/" or "\" between names)
// and its bytes.
struct AdoptedFile {
  std::string path;
  vault_core::Bytes bytes;
};

Answer adopt_vault(Service& service, const Secret& passphrase, const std::vector<AdoptedFile>& files);

}  // namespace vault_service
