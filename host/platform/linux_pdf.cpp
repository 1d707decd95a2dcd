// Linux: what the headless printer needs of this system.
#include "platform/platform.h"

#include <unistd.h>

namespace platform {

std::vector<std::string> headlessSwitches() {
  if (geteuid() == 0) return {"--no-sandbox"};
  return {};
}

}  // namespace platform
