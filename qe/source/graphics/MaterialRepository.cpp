// The material repository (only the loading pass's last step so far).
#include "qe/MaterialRepository.h"

namespace Qe {

MaterialRepository materialRepository;

} // namespace Qe
