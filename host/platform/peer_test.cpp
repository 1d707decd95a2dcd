// Who is at the other end of a loopback connection and who holds a listener, through the kernel's socket diagnostics
// and, where those are missing, through its table of TCP sockets.
#include <arpa/inet.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/host_process.h"

namespace {

// Makes every later netlink socket of this process fail, as on a system without them.
bool denyNetlink() {
  sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_NETLINK, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAFNOSUPPORT),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog prog{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0 &&
         socket(AF_NETLINK, SOCK_DGRAM, 0) < 0;
}

// Becomes that user, when it is not this process's.
bool becomeUser(uid_t uid) {
  return uid == geteuid() ||
         (setgroups(0, nullptr) == 0 && setresgid(uid, uid, uid) == 0 && setresuid(uid, uid, uid) == 0);
}

// A listener on a port the system chooses, bound to `addr`; its address in `a`, or -1.
int listenOnAnyPort(in_addr_t addr, sockaddr_in& a) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  a = sockaddr_in{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(addr);
  socklen_t n = sizeof a;
  if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
    close(listener);
    return -1;
  }
  return listener;
}

enum Outcome { own = 10, other = 11, unset = 12 };

// In a child process (so the filter stays there): a connection from a program of `clientUid`,
// and what the check says of it.
int checkedPeer(uid_t clientUid, bool withoutDiag) {
  pid_t pid = fork();
  if (pid == 0) {
    if (withoutDiag && !denyNetlink()) _exit(unset);
    sockaddr_in a{};
    int listener = listenOnAnyPort(INADDR_LOOPBACK, a);
    if (listener < 0) _exit(unset);
    int hold[2];
    if (pipe(hold) != 0) _exit(unset);
    pid_t client = fork();
    if (client == 0) {
      close(hold[1]);
      if (!becomeUser(clientUid)) _exit(1);
      int s = socket(AF_INET, SOCK_STREAM, 0);
      if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) _exit(1);
      char c;
      while (read(hold[0], &c, 1) > 0) {
      }
      _exit(0);
    }
    close(hold[0]);
    int sock = accept(listener, nullptr, nullptr);
    int result = sock >= 0 ? (platform::peerIsOwnUser(sock) ? own : other) : unset;
    close(hold[1]);
    waitpid(client, nullptr, 0);
    _exit(result);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : unset;
}

// In a child process: a listener on a loopback port of a program of `listenerUid` (bound to the
// loopback address or to every address), and what the listener check says of that port.
int checkedListener(uid_t listenerUid, in_addr_t bound, bool withoutDiag) {
  pid_t pid = fork();
  if (pid == 0) {
    if (withoutDiag && !denyNetlink()) _exit(unset);
    int portPipe[2], hold[2];
    if (pipe(portPipe) != 0 || pipe(hold) != 0) _exit(unset);
    pid_t holder = fork();
    if (holder == 0) {
      close(hold[1]);
      if (!becomeUser(listenerUid)) _exit(1);
      sockaddr_in a{};
      if (listenOnAnyPort(bound, a) < 0) _exit(1);
      int port = ntohs(a.sin_port);
      if (write(portPipe[1], &port, sizeof port) != sizeof port) _exit(1);
      char c;
      while (read(hold[0], &c, 1) > 0) {
      }
      _exit(0);
    }
    close(hold[0]);
    close(portPipe[1]);
    int port = 0;
    int result = read(portPipe[0], &port, sizeof port) == sizeof port
                     ? (platform::listenerIsOwnUser(port) ? own : other)
                     : unset;
    close(hold[1]);
    waitpid(holder, nullptr, 0);
    // Once the listener is gone, nobody owns the port.
    if (result != unset && platform::listenerIsOwnUser(port)) result = unset;
    _exit(result);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : unset;
}

}  // namespace

TEST(Listener, TellsTheOwnUsersListenerFromAnothersThroughEitherSource) {
  struct Case {
    const char* what;
    uid_t holder;
    in_addr_t bound;
    int expected;
  } cases[] = {
      {"own user on the loopback address", geteuid(), INADDR_LOOPBACK, own},
      {"own user on every address", geteuid(), INADDR_ANY, own},
      {"another user on the loopback address", 65534, INADDR_LOOPBACK, other},
      {"another user on every address", 65534, INADDR_ANY, other},
  };
  for (bool withoutDiag : {false, true}) {
    for (const auto& c : cases) {
      if (c.holder != geteuid() && !canRunAsOtherUsers()) continue;  // only root can be someone else
      int got = checkedListener(c.holder, c.bound, withoutDiag);
      if (got == unset && withoutDiag) GTEST_SKIP() << "cannot take netlink away here";
      EXPECT_EQ(got, c.expected) << c.what << (withoutDiag ? ", from the socket table" : ", from the diagnostics");
    }
  }
}

TEST(Peer, TellsTheOwnUserFromAnotherThroughEitherSource) {
  struct Case {
    const char* what;
    uid_t client;
    int expected;
  } cases[] = {
      {"own user", geteuid(), own},
      {"another user", 65534, other},
  };
  for (bool withoutDiag : {false, true}) {
    for (const auto& c : cases) {
      if (c.client != geteuid() && !canRunAsOtherUsers()) continue;  // only root can be someone else
      int got = checkedPeer(c.client, withoutDiag);
      if (got == unset && withoutDiag) GTEST_SKIP() << "cannot take netlink away here";
      EXPECT_EQ(got, c.expected) << c.what << (withoutDiag ? ", from the socket table" : ", from the diagnostics");
    }
  }
}
