// Windows: the local server's connections (Winsock), and who is at their other end.
#include <winsock2.h>
#include <ws2tcpip.h>
// The socket headers must come before these.
#include <windows.h>
#include <iphlpapi.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace platform {

namespace {

// The interface carries sockets as int; Winsock's are handle values, which fit.
SOCKET sockOf(int s) { return static_cast<SOCKET>(static_cast<std::intptr_t>(s)); }

// Winsock is started once for the process and never stopped: the process ends without tearing
// anything down.
bool winsock() {
  static const bool up = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return up;
}

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(std::min<long long>(left, INT_MAX)) : 0;
}

// Waits for the socket to be ready for `events` until the deadline; false when the time is up
// or the wait failed.
bool waitFor(SOCKET sock, short events, Clock::time_point deadline) {
  WSAPOLLFD p{sock, events, 0};
  return WSAPoll(&p, 1, remainingMs(deadline)) > 0;
}

// A connected socket ready for the server's loop: non-blocking and kept from child programs.
bool prepare(SOCKET s) {
  u_long on = 1;
  return ioctlsocket(s, FIONBIO, &on) == 0 && SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
}

SOCKET newTcpSocket() {
  SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  // Systems before Windows 7 SP1 do not know the flag; the handle is then made private after.
  if (s == INVALID_SOCKET) s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  return s;
}

bool fitsInt(SOCKET s) { return s <= static_cast<SOCKET>(INT_MAX); }

struct Ends {
  sockaddr_in self{}, peer{};
};

std::optional<Ends> endsOf(SOCKET sock) {
  Ends e;
  int n = sizeof e.self;
  if (getsockname(sock, reinterpret_cast<sockaddr*>(&e.self), &n) != 0 || e.self.sin_family != AF_INET) return std::nullopt;
  n = sizeof e.peer;
  if (getpeername(sock, reinterpret_cast<sockaddr*>(&e.peer), &n) != 0 || e.peer.sin_family != AF_INET) return std::nullopt;
  return e;
}

// The process that owns the first row of the system's TCP table (of that class) that `matches`;
// 0 when there is none. Addresses and ports in the rows are in network order, the ports in the
// low 16 bits.
template <typename Matches>
DWORD ownerPid(TCP_TABLE_CLASS kind, Matches matches) {
  std::vector<unsigned char> buf(16 * 1024);
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD size = static_cast<DWORD>(buf.size());
    DWORD rc = GetExtendedTcpTable(buf.data(), &size, FALSE, AF_INET, kind, 0);
    if (rc == ERROR_INSUFFICIENT_BUFFER) {
      buf.resize(size + 4096);  // connections come and go between the calls
      continue;
    }
    if (rc != NO_ERROR) return 0;
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buf.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i)
      if (matches(table->table[i])) return table->table[i].dwOwningPid;
    return 0;
  }
  return 0;
}

// The owner of the peer's end of the connection: the row whose local end is our peer and whose
// remote end is us.
DWORD peerOwnerPid(const Ends& e) {
  return ownerPid(TCP_TABLE_OWNER_PID_ALL, [&](const MIB_TCPROW_OWNER_PID& row) {
    return row.dwLocalAddr == e.peer.sin_addr.s_addr && static_cast<u_short>(row.dwLocalPort) == e.peer.sin_port &&
           row.dwRemoteAddr == e.self.sin_addr.s_addr && static_cast<u_short>(row.dwRemotePort) == e.self.sin_port;
  });
}

// The owner of the listener that takes connections to 127.0.0.1:port, bound to it or to every
// address.
DWORD listenerOwnerPid(int port) {
  const u_short wanted = htons(static_cast<u_short>(port));
  return ownerPid(TCP_TABLE_OWNER_PID_LISTENER, [&](const MIB_TCPROW_OWNER_PID& row) {
    return row.dwState == MIB_TCP_STATE_LISTEN && static_cast<u_short>(row.dwLocalPort) == wanted &&
           (row.dwLocalAddr == htonl(INADDR_LOOPBACK) || row.dwLocalAddr == htonl(INADDR_ANY));
  });
}

// The user SID in a process token, copied out.
std::vector<unsigned char> tokenUser(HANDLE token) {
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<unsigned char> buf(size);
  if (!GetTokenInformation(token, TokenUser, buf.data(), size, &size)) return {};
  PSID sid = reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid;
  if (!IsValidSid(sid)) return {};
  const unsigned char* raw = static_cast<const unsigned char*>(sid);
  return std::vector<unsigned char>(raw, raw + GetLengthSid(sid));
}

std::vector<unsigned char> userOf(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
  auto sid = tokenUser(token);
  CloseHandle(token);
  return sid;
}

const std::vector<unsigned char>& ownUser() {
  static const std::vector<unsigned char> sid = userOf(GetCurrentProcess());
  return sid;
}

// Whether the user is this process's user or the local system account, which can read this
// process's memory anyway.
bool acceptedUser(const std::vector<unsigned char>& sid) {
  if (sid.empty()) return false;
  if (sid == ownUser()) return true;
  return IsWellKnownSid(const_cast<unsigned char*>(sid.data()), WinLocalSystemSid);
}

enum class Verdict { own, other, unknown };

// The verdict on the process that `owner` names, which must name the same one again once its
// handle is open: while the handle is open the number cannot pass to another process.
template <typename Owner>
Verdict byWindowsTable(Owner owner) {
  DWORD pid = owner();
  if (pid == 0) return Verdict::unknown;
  if (pid == GetCurrentProcessId()) return Verdict::own;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return Verdict::unknown;
  Verdict v = Verdict::unknown;
  if (owner() == pid) v = acceptedUser(userOf(process)) ? Verdict::own : Verdict::other;
  CloseHandle(process);
  return v;
}

// Under Wine the system's table knows only the processes of Wine itself: a program of the host
// system (a browser or curl started outside Wine) is listed with no owner, and every Wine
// process has the same user there. The host kernel's own table of TCP sockets tells the real
// user of any peer, Wine's or not, and our own comes from the kernel's record of this process;
// it is also far quicker than Wine's table, which searches every process for the connection.
bool underWine() {
  static const bool wine = [] {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return wine;
}

// Reads a file of the host system in pieces until `enough` says the text so far suffices;
// false when it cannot be read.
template <typename Enough>
bool readHostFile(const wchar_t* unixPath, std::string& text, Enough enough) {
  std::wstring path = std::wstring(L"\\\\?\\unix") + unixPath;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  char buf[16384];
  DWORD got = 0;
  bool ok = true;
  while (!enough(text) && (ok = ReadFile(f, buf, sizeof buf, &got, nullptr)) && got > 0) text.append(buf, got);
  CloseHandle(f);
  return ok;
}

// The effective user id of this process in the host system.
std::optional<unsigned> hostUid() {
  std::string status;
  if (!readHostFile(L"/proc/self/status", status, [](const std::string&) { return false; })) return std::nullopt;
  auto at = status.find("\nUid:");
  unsigned real = 0, effective = 0;
  if (at == std::string::npos || std::sscanf(status.c_str() + at + 5, "%u %u", &real, &effective) != 2)
    return std::nullopt;
  return effective;
}

// The host kernel's table prints each address as the 32-bit value in memory order and the port
// in host order (both given here in network order).
std::string tableText(u_long addr, u_short port) {
  char s[16];
  std::snprintf(s, sizeof s, "%08X:%04X", static_cast<unsigned>(addr), static_cast<unsigned>(ntohs(port)));
  return s;
}

// The uid column of a row, from just after its two addresses.
std::optional<unsigned> rowUid(const char* afterEnds) {
  unsigned owner;
  // ... st tx_queue:rx_queue tr:tm->when retrnsmt uid
  if (std::sscanf(afterEnds, "%*s %*s %*s %*s %u", &owner) != 1) return std::nullopt;
  return owner;
}

Verdict byHostTable(const Ends& e) {
  static const std::optional<unsigned> self = hostUid();
  if (!self) return Verdict::unknown;
  // A row holds its own end, then the other end. The peer's row is the one whose own end is our
  // peer and whose other end is us.
  const std::string ends = " " + tableText(e.peer.sin_addr.s_addr, e.peer.sin_port) + " " +
                           tableText(e.self.sin_addr.s_addr, e.self.sin_port) + " ";
  // The kernel writes the table out anew for every read, walking all its connections: the
  // reading stops at the row.
  std::string table;
  std::size_t row = std::string::npos;
  auto found = [&](const std::string& t) {
    row = t.find(ends);
    return row != std::string::npos && t.find('\n', row) != std::string::npos;
  };
  if (!readHostFile(L"/proc/net/tcp", table, found) || !found(table)) return Verdict::unknown;
  auto owner = rowUid(table.c_str() + row + ends.size());
  if (!owner) return Verdict::unknown;
  return *owner == *self || *owner == 0 ? Verdict::own : Verdict::other;
}

// The same for the listeners of the host system that take connections to 127.0.0.1:port, bound
// to it or to every address: every one of them must be of this user.
Verdict byHostListeners(int port) {
  static const std::optional<unsigned> self = hostUid();
  if (!self) return Verdict::unknown;
  std::string table;
  if (!readHostFile(L"/proc/net/tcp", table, [](const std::string&) { return false; })) return Verdict::unknown;
  const u_short wanted = htons(static_cast<u_short>(port));
  const std::string nowhere = " " + tableText(0, 0) + " 0A ";  // a listener's other end, then its state
  bool any = false, allOwn = true;
  for (u_long addr : {htonl(INADDR_LOOPBACK), htonl(INADDR_ANY)}) {
    const std::string row = " " + tableText(addr, wanted) + nowhere;
    for (std::size_t at = table.find(row); at != std::string::npos; at = table.find(row, at + 1)) {
      // Read on from the state, the last column of the match.
      auto owner = rowUid(table.c_str() + at + row.size() - 3);
      any = true;
      allOwn &= owner && (*owner == *self || *owner == 0);
    }
  }
  if (!any) return Verdict::unknown;
  return allOwn ? Verdict::own : Verdict::other;
}

}  // namespace

void widenListenQueue(int sock) { listen(sockOf(sock), SOMAXCONN); }

void listenSocketOptions(int sock) {
  // Windows lets a socket with SO_REUSEADDR take over a port in use; this keeps the port ours
  // alone. Lingering connections do not hold a listener off there, so nothing else is needed.
  BOOL yes = TRUE;
  setsockopt(sockOf(sock), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
  SetHandleInformation(reinterpret_cast<HANDLE>(sockOf(sock)), HANDLE_FLAG_INHERIT, 0);
}

bool peerIsOwnUser(int sock) {
  auto ends = endsOf(sockOf(sock));
  if (!ends) return false;
  Verdict v = underWine() ? byHostTable(*ends) : Verdict::unknown;
  if (v == Verdict::unknown) v = byWindowsTable([&] { return peerOwnerPid(*ends); });
  return v == Verdict::own;
}

bool listenerIsOwnUser(int port) {
  if (port <= 0 || port > 65535) return false;
  Verdict v = underWine() ? byHostListeners(port) : Verdict::unknown;
  if (v == Verdict::unknown) v = byWindowsTable([&] { return listenerOwnerPid(port); });
  return v == Verdict::own;
}

int acceptConnection(int listener) {
  SOCKET l = sockOf(listener);
  // A connection reset between the poll and the accept must not leave accept waiting.
  u_long on = 1;
  if (ioctlsocket(l, FIONBIO, &on) != 0) return -3;
  for (;;) {
    WSAPOLLFD p{l, POLLRDNORM, 0};
    int r = WSAPoll(&p, 1, 0);
    if (r == 0) return -1;
    if (r < 0 || (p.revents & (POLLERR | POLLNVAL))) return -3;
    SOCKET s = accept(l, nullptr, nullptr);
    if (s == INVALID_SOCKET) {
      switch (WSAGetLastError()) {
        case WSAEINTR:
          continue;
        case WSAEWOULDBLOCK:
        case WSAECONNRESET:
          return -1;
        case WSAEMFILE:
        case WSAENOBUFS:
          return -2;
        default:
          return -3;
      }
    }
    // Accepted sockets take the listener's options, but say so for the delay of small replies.
    BOOL nodelay = FALSE;
    int len = sizeof nodelay;
    if (getsockopt(l, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&nodelay), &len) == 0 && nodelay)
      setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&nodelay), sizeof nodelay);
    if (!prepare(s) || !fitsInt(s)) {
      closesocket(s);
      return -1;
    }
    return static_cast<int>(s);
  }
}

void waitForInput(const std::vector<int>& socks, int timeoutMs, std::vector<char>& ready) {
  ready.assign(socks.size(), 0);
  std::vector<WSAPOLLFD> fds;
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < socks.size(); ++i) {
    if (socks[i] < 0) continue;
    fds.push_back(WSAPOLLFD{sockOf(socks[i]), POLLRDNORM, 0});
    at.push_back(i);
  }
  if (fds.empty()) {  // nothing to wait for: only the time passes
    if (timeoutMs != 0) Sleep(timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
    return;
  }
  if (WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeoutMs) <= 0) return;
  for (std::size_t k = 0; k < fds.size(); ++k) ready[at[k]] = fds[k].revents != 0;
}

long receiveNow(int sock, char* buf, std::size_t n) {
  int want = static_cast<int>(std::min<std::size_t>(n, INT_MAX));
  int got = recv(sockOf(sock), buf, want, 0);
  if (got >= 0) return got;
  return WSAGetLastError() == WSAEWOULDBLOCK ? -2 : -1;
}

long receiveWithin(int sock, char* buf, std::size_t n, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    long got = receiveNow(sock, buf, n);
    if (got != -2) return got;
    if (!waitFor(sockOf(sock), POLLRDNORM, deadline)) return -1;
  }
}

long sendWithin(int sock, const char* buf, std::size_t n, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  int want = static_cast<int>(std::min<std::size_t>(n, INT_MAX));
  for (;;) {
    int put = send(sockOf(sock), buf, want, 0);
    if (put >= 0) return put;
    if (WSAGetLastError() != WSAEWOULDBLOCK) return -1;
    if (!waitFor(sockOf(sock), POLLWRNORM, deadline)) return -1;
  }
}

void endSending(int sock) { shutdown(sockOf(sock), SD_SEND); }

void closeSocket(int sock) { closesocket(sockOf(sock)); }

// Windows has no local socket pair: a connection over loopback stands in for one. The listener
// is private to this call and takes only the connection made here.
bool socketPair(int& a, int& b) {
  if (!winsock()) return false;
  struct Closer {
    SOCKET s = INVALID_SOCKET;
    ~Closer() {
      if (s != INVALID_SOCKET) closesocket(s);
    }
    SOCKET release() { return std::exchange(s, INVALID_SOCKET); }
  } listener, client, server;

  listener.s = newTcpSocket();
  if (listener.s == INVALID_SOCKET) return false;
  if (!fitsInt(listener.s)) return false;
  listenSocketOptions(static_cast<int>(listener.s));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  if (bind(listener.s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener.s, 4) != 0 ||
      getsockname(listener.s, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return false;

  client.s = newTcpSocket();
  if (client.s == INVALID_SOCKET || connect(client.s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    return false;
  sockaddr_in mine{};
  len = sizeof mine;
  if (getsockname(client.s, reinterpret_cast<sockaddr*>(&mine), &len) != 0) return false;

  u_long on = 1;
  if (ioctlsocket(listener.s, FIONBIO, &on) != 0) return false;
  auto deadline = Clock::now() + std::chrono::seconds(2);
  while (server.s == INVALID_SOCKET) {
    if (!waitFor(listener.s, POLLRDNORM, deadline)) return false;
    sockaddr_in from{};
    len = sizeof from;
    SOCKET s = accept(listener.s, reinterpret_cast<sockaddr*>(&from), &len);
    if (s == INVALID_SOCKET) {
      if (WSAGetLastError() == WSAEWOULDBLOCK || WSAGetLastError() == WSAECONNRESET) continue;
      return false;
    }
    if (from.sin_family == AF_INET && from.sin_addr.s_addr == mine.sin_addr.s_addr && from.sin_port == mine.sin_port)
      server.s = s;
    else
      closesocket(s);  // someone else's connection to our short-lived port
  }
  // The wake-up bytes are single and must not wait for an acknowledgement.
  BOOL yes = TRUE;
  for (SOCKET s : {client.s, server.s}) {
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
    if (!prepare(s)) return false;
  }
  if (!fitsInt(server.s) || !fitsInt(client.s)) return false;
  a = static_cast<int>(server.release());
  b = static_cast<int>(client.release());
  return true;
}

}  // namespace platform
