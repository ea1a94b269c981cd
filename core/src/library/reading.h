// What a read of the records reads from: the vault, and the Kept that answers for it (kept.h)
// or none. With a Kept the library's readers answer from its values, filling it on first use;
// without one they read the records afresh. Both give the same values.
//
// The Kept is handed over by whoever holds it, under the lock that guards it: the service
// passes its own for a read request and the worker its run's; a vault alone (what tools, tests
// and writes pass) reads afresh. A Reading is two references and is passed by value.
#pragma once

namespace vault_core::vault {
class Vault;
}

namespace vault_core::library {

class Kept;

struct Reading {
  // Implicit, so that a vault reads afresh wherever a Reading is asked for.
  Reading(const vault::Vault& vault, Kept* kept = nullptr) : vault(vault), kept(kept) {}

  const vault::Vault& vault;
  Kept* kept;
};

}  // namespace vault_core::library
