// Windows: the headless printer's run, hidden, in a job that ends it and everything it started
// at the deadline.
#include "platform/platform.h"
#include "platform/windows_spawn.h"

namespace platform {

RunEnd runWithDeadline(const std::vector<std::string>& argv, std::chrono::milliseconds deadline) {
  ChildEnd end = runInJob(argv, Window::hidden, deadline);
  if (!end.started) return RunEnd::notStarted;
  if (!end.inTime) return RunEnd::deadline;
  return end.status == 0 ? RunEnd::exited : RunEnd::failed;
}

std::vector<std::string> headlessSwitches() { return {}; }

}  // namespace platform
