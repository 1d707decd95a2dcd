// Linux: the local server's connections, and who is at their other end.
#include "platform/platform.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>

namespace platform {

namespace {

struct Ends {
  sockaddr_in self{}, peer{};
};

std::optional<Ends> endsOf(int sock) {
  Ends e;
  socklen_t n = sizeof e.self;
  if (getsockname(sock, reinterpret_cast<sockaddr*>(&e.self), &n) != 0 || e.self.sin_family != AF_INET) return std::nullopt;
  n = sizeof e.peer;
  if (getpeername(sock, reinterpret_cast<sockaddr*>(&e.peer), &n) != 0 || e.peer.sin_family != AF_INET) return std::nullopt;
  return e;
}

enum class Lookup { found, absent, unavailable };

// The owner of one socket through the kernel's socket-diagnostics interface: the kernel looks the
// socket up as it would for an arriving packet, from `local` to `remote`.
Lookup ownerByDiag(const sockaddr_in& local, const sockaddr_in& remote, uid_t& uid, unsigned char& state) {
  int nl = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (nl < 0) return Lookup::unavailable;
  struct {
    nlmsghdr head;
    inet_diag_req_v2 req;
  } msg{};
  msg.head.nlmsg_len = sizeof msg;
  msg.head.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  msg.head.nlmsg_flags = NLM_F_REQUEST;
  msg.req.sdiag_family = AF_INET;
  msg.req.sdiag_protocol = IPPROTO_TCP;
  msg.req.idiag_states = ~0u;
  msg.req.id.idiag_sport = local.sin_port;
  msg.req.id.idiag_dport = remote.sin_port;
  msg.req.id.idiag_src[0] = local.sin_addr.s_addr;
  msg.req.id.idiag_dst[0] = remote.sin_addr.s_addr;
  msg.req.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  msg.req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  timeval limit{1, 0};
  setsockopt(nl, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  Lookup result = Lookup::unavailable;
  alignas(nlmsghdr) char buf[1024];
  if (sendto(nl, &msg, sizeof msg, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) == sizeof msg) {
    ssize_t n = recv(nl, buf, sizeof buf, 0);
    auto* head = reinterpret_cast<nlmsghdr*>(buf);
    if (n >= static_cast<ssize_t>(sizeof(nlmsghdr)) && NLMSG_OK(head, static_cast<unsigned>(n))) {
      if (head->nlmsg_type == SOCK_DIAG_BY_FAMILY && head->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
        const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(head));
        uid = found->idiag_uid;
        state = found->idiag_state;
        result = Lookup::found;
      } else if (head->nlmsg_type == NLMSG_ERROR && head->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) &&
                 static_cast<const nlmsgerr*>(NLMSG_DATA(head))->error == -ENOENT) {
        result = Lookup::absent;
      }
    }
  }
  close(nl);
  return result;
}

// One row of the kernel's tables of TCP sockets.
struct TableRow {
  std::string local, remote;
  unsigned state = 0, uid = 0;
};

// Calls `visit` with each row of one of the kernel's tables of TCP sockets until it returns
// true; false when the table cannot be read.
template <typename Visit>
bool eachTableRow(const char* table, Visit visit) {
  std::ifstream in(table);
  if (!in) return false;
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    char l[64], r[64];
    TableRow row;
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid
    if (std::sscanf(line.c_str(), " %*s %63s %63s %x %*s %*s %*s %u", l, r, &row.state, &row.uid) != 4) continue;
    row.local = l;
    row.remote = r;
    if (visit(row)) break;
  }
  return true;
}

// The table prints each address as the 32-bit value in memory order and the port in host order.
std::string tableText(const sockaddr_in& a) {
  char s[16];
  std::snprintf(s, sizeof s, "%08X:%04X", static_cast<unsigned>(a.sin_addr.s_addr), static_cast<unsigned>(ntohs(a.sin_port)));
  return s;
}

// The owner of the peer's socket from the kernel's table, where the interface above is missing.
Lookup ownerByTable(const Ends& e, uid_t& uid) {
  const std::string local = tableText(e.peer), remote = tableText(e.self);
  Lookup result = Lookup::absent;
  bool read = eachTableRow("/proc/net/tcp", [&](const TableRow& row) {
    if (row.local != local || row.remote != remote) return false;
    uid = row.uid;
    result = Lookup::found;
    return true;
  });
  return read ? result : Lookup::unavailable;
}

constexpr unsigned tcpListen = 10;  // TCP_LISTEN of the kernel's socket states

bool acceptedUid(uid_t uid) { return uid == geteuid() || uid == 0; }

// Whether every listener of the tables that could take a connection to 127.0.0.1:port is of an
// accepted user, and there is one; the fallback where socket diagnostics are missing.
Lookup listenersByTable(int port, bool& accepted) {
  char suffix[8];
  std::snprintf(suffix, sizeof suffix, ":%04X", static_cast<unsigned>(port));
  // Loopback and every address, for IPv4 and for IPv6 sockets that take IPv4 too.
  const std::string addresses[] = {"0100007F", "00000000", "0000000000000000FFFF00000100007F",
                                   "00000000000000000000000000000000"};
  bool any = false, allAccepted = true, read = false;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    read |= eachTableRow(table, [&](const TableRow& row) {
      if (row.state != tcpListen) return false;
      for (const auto& a : addresses)
        if (row.local == a + suffix) {
          any = true;
          allAccepted &= acceptedUid(row.uid);
        }
      return false;
    });
  }
  if (!read) return Lookup::unavailable;
  accepted = any && allAccepted;
  return any ? Lookup::found : Lookup::absent;
}

int remainingMs(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for the socket to be ready for `events` until the deadline; false when the time is up.
bool waitFor(int sock, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    pollfd p{sock, events, 0};
    int r = poll(&p, 1, remainingMs(deadline));
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

}  // namespace

bool peerIsOwnUser(int sock) {
  auto ends = endsOf(sock);
  if (!ends) return false;
  uid_t uid = 0;
  unsigned char state = 0;
  // The peer's socket: its own address is our peer's, its peer is us.
  Lookup found = ownerByDiag(ends->peer, ends->self, uid, state);
  if (found == Lookup::unavailable) found = ownerByTable(*ends, uid);
  return found == Lookup::found && acceptedUid(uid);
}

bool listenerIsOwnUser(int port) {
  if (port <= 0 || port > 65535) return false;
  sockaddr_in local{}, remote{};
  local.sin_family = remote.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  local.sin_port = htons(static_cast<uint16_t>(port));
  // From nowhere: no connection matches, so the kernel answers with the listener that a
  // connection to the port would reach.
  uid_t uid = 0;
  unsigned char state = 0;
  Lookup found = ownerByDiag(local, remote, uid, state);
  if (found == Lookup::found) return state == tcpListen && acceptedUid(uid);
  if (found == Lookup::absent) return false;
  bool accepted = false;
  return listenersByTable(port, accepted) == Lookup::found && accepted;
}

int acceptConnection(int listener) {
  for (;;) {
    pollfd p{listener, POLLIN, 0};
    int r = poll(&p, 1, 0);
    if (r == 0) return -1;
    if (r < 0) {
      if (errno == EINTR) continue;
      return -3;
    }
    if (p.revents & (POLLERR | POLLNVAL)) return -3;
    int sock = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (sock >= 0) return sock;
    switch (errno) {
      case EINTR:
        continue;
      case EAGAIN:
      case ECONNABORTED:
      case EPROTO:
        return -1;
      case EMFILE:
      case ENFILE:
      case ENOBUFS:
      case ENOMEM:
        return -2;
      default:
        return -3;
    }
  }
}

void waitForInput(const std::vector<int>& socks, int timeoutMs, std::vector<char>& ready) {
  std::vector<pollfd> fds(socks.size());
  for (std::size_t i = 0; i < socks.size(); ++i) fds[i] = pollfd{socks[i], POLLIN, 0};
  ready.assign(socks.size(), 0);
  if (poll(fds.data(), fds.size(), timeoutMs) <= 0) return;
  for (std::size_t i = 0; i < socks.size(); ++i) ready[i] = fds[i].revents != 0;
}

long receiveNow(int sock, char* buf, std::size_t n) {
  for (;;) {
    ssize_t got = recv(sock, buf, n, MSG_DONTWAIT);
    if (got >= 0) return static_cast<long>(got);
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? -2 : -1;
  }
}

long receiveWithin(int sock, char* buf, std::size_t n, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    long got = receiveNow(sock, buf, n);
    if (got != -2) return got;
    if (!waitFor(sock, POLLIN, deadline)) return -1;
  }
}

long sendWithin(int sock, const char* buf, std::size_t n, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    ssize_t put = send(sock, buf, n, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (put >= 0) return static_cast<long>(put);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    if (!waitFor(sock, POLLOUT, deadline)) return -1;
  }
}

void endSending(int sock) { shutdown(sock, SHUT_WR); }

void closeSocket(int sock) { close(sock); }

bool socketPair(int& a, int& b) {
  int s[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, s) != 0) return false;
  a = s[0];
  b = s[1];
  return true;
}

}  // namespace platform
