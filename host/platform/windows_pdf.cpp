// Windows: what the headless printer needs of this system.
#include "platform/platform.h"

namespace platform {

std::vector<std::string> headlessSwitches() { return {}; }

}  // namespace platform
