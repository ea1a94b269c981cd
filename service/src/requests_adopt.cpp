#include "requests_adopt.h"

#include "requests.h"

namespace vault_service {

Answer adopt_vault(Service&, const Secret&, const std::vector<AdoptedFile>&) {
  return not_built("adopt_vault");
}

}  // namespace vault_service
