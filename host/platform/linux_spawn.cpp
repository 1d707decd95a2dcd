// Linux: starting child programs and waiting for them until a deadline. Every child leads a
// session of its own, so a deadline can end it with everything it started.
#include "platform/linux_spawn.h"

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/platform.h"

extern char** environ;

namespace platform {

namespace {

// argv[0] is looked up on PATH when it holds no separator.
pid_t start(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  std::string exe = findOnPath(argv[0]);
  if (exe.empty()) return -1;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  SpawnSetup setup(true);
  pid_t pid = -1;
  if (posix_spawn(&pid, exe.c_str(), &setup.actions, &setup.attr, args.data(), environ) != 0) return -1;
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

// Waits until the child ends or the deadline passes; true when it ended. The child is left
// unreaped either way.
bool waitEnd(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  bool done = false;
  for (;;) {
    if (ended(pid)) {
      done = true;
      break;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (pidfd >= 0) {
      // Readable once the child has ended: no polling delay on the common path.
      pollfd p{pidfd, POLLIN, 0};
      poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
    } else {
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
    }
  }
  if (pidfd >= 0) close(pidfd);
  return done;
}

// The child's wait status, once it has ended (or is made to end).
int reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Reaps the child whenever it ends so no zombie stays behind; nobody waits for its result.
void reapWhenDone(pid_t pid) {
  std::thread([pid] { reap(pid); }).detach();
}

// The child and, as it leads its own session, everything it started.
void endAll(pid_t pid) {
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
}

bool endedWell(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

}  // namespace

bool spawnDetached(const std::vector<std::string>& argv) {
  pid_t pid = start(argv);
  if (pid < 0) return false;
  reapWhenDone(pid);
  return true;
}

bool spawnAndWatch(const std::vector<std::string>& argv, int watchMs) {
  pid_t pid = start(argv);
  if (pid < 0) return false;
  // A browser that hands its window to one already running ends at once, and well.
  if (waitEnd(pid, std::chrono::steady_clock::now() + std::chrono::milliseconds(watchMs))) return endedWell(reap(pid));
  reapWhenDone(pid);
  return true;
}

int runAndWait(const std::vector<std::string>& argv, int timeoutMs) {
  pid_t pid = start(argv);
  if (pid < 0) return -1;
  if (!waitEnd(pid, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs))) {
    endAll(pid);
    reap(pid);
    return -1;
  }
  int status = reap(pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

RunEnd runWithDeadline(const std::vector<std::string>& argv, std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  pid_t pid = start(argv);
  if (pid < 0) return RunEnd::notStarted;
  bool done = waitEnd(pid, until);
  // The leader is not yet reaped, so its group id is still its own: helpers it left behind (or
  // the whole stuck run) end here.
  endAll(pid);
  int status = reap(pid);
  if (!done) return RunEnd::deadline;
  return endedWell(status) ? RunEnd::exited : RunEnd::failed;
}

}  // namespace platform
