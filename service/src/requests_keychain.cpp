#include "requests_keychain.h"

#include "requests.h"

namespace vault_service {

Answer keychain_status(Service&) { return not_built("keychain_status"); }
Answer enable_keychain(Service& service) { return not_built_on_records(service, "enable_keychain"); }
Answer disable_keychain(Service& service) { return not_built_on_records(service, "disable_keychain"); }
Answer unlock_with_keychain(Service&) { return not_built("unlock_with_keychain"); }

}  // namespace vault_service
