// Linux: the headless printer's run, bounded by a deadline that ends its whole process group.
#include "platform/platform.h"
#include "platform/linux_spawn.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

extern char** environ;

namespace platform {

namespace {

// Starts argv in a new session, so that its process group is its own.
pid_t startInSession(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  SpawnSetup setup(true);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0].c_str(), &setup.actions, &setup.attr, args.data(), environ) != 0) return -1;
  return pid;
}

// Whether the child has ended; it stays a zombie (not reaped), so its id, which is also its
// group's id, cannot be given to another process meanwhile.
bool ended(pid_t pid) {
  siginfo_t info{};
  int r;
  do r = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
  while (r < 0 && errno == EINTR);
  return r < 0 || info.si_pid == pid;
}

// Waits until the child ends or the deadline passes; true when it ended.
bool waitEnd(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  for (;;) {
    if (ended(pid)) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      if (pidfd >= 0) close(pidfd);
      return false;
    }
    if (pidfd >= 0) {
      // Readable once the child has ended: no polling delay on the common path.
      pollfd p{pidfd, POLLIN, 0};
      poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
    } else {
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
    }
  }
  if (pidfd >= 0) close(pidfd);
  return true;
}

}  // namespace

RunEnd runWithDeadline(const std::vector<std::string>& argv, std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  pid_t pid = startInSession(argv);
  if (pid < 0) return RunEnd::notStarted;
  bool done = waitEnd(pid, until);
  // The leader is not yet reaped, so its group id is still its own: helpers it left behind (or
  // the whole stuck run) end here.
  kill(-pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!done) return RunEnd::deadline;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? RunEnd::exited : RunEnd::failed;
}

std::vector<std::string> headlessSwitches() {
  if (geteuid() == 0) return {"--no-sandbox"};
  return {};
}

}  // namespace platform
