// The Windows network layer: the listener's one-holder rule, the server's sockets, and who is at
// the other end of a loopback connection.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/uid_map.h"
#include "support/wait.h"
#include "windows/host_system.h"

namespace {

struct Socket {
  SOCKET s = INVALID_SOCKET;
  Socket() = default;
  explicit Socket(SOCKET v) : s(v) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (s != INVALID_SOCKET) closesocket(s);
  }
  int fd() const { return static_cast<int>(s); }
};

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<u_short>(port));
  return a;
}

// A socket with the listener's options bound to the port (0: any); false when the bind fails.
bool bindListener(Socket& l, int port, bool reuse = false) {
  l.s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (reuse) {
    BOOL yes = TRUE;
    setsockopt(l.s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
  } else {
    platform::listenSocketOptions(l.fd());
  }
  sockaddr_in a = loopback(port);
  return bind(l.s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(l.s, 16) == 0;
}

int portOf(const Socket& l) {
  sockaddr_in a{};
  int n = sizeof a;
  getsockname(l.s, reinterpret_cast<sockaddr*>(&a), &n);
  return ntohs(a.sin_port);
}

SOCKET connectTo(int port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a = loopback(port);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

// The next connection on the listener, through the platform's accept.
int acceptWithin(const Socket& l, int ms) {
  int got = -1;
  waitUntil([&] { return (got = platform::acceptConnection(l.fd())) != -1; }, ms);
  return got;
}

}  // namespace

TEST(WinListener, ASecondListenerOnThePortFailsWhileTheFirstHoldsIt) {
  Socket first;
  ASSERT_TRUE(bindListener(first, 0));
  const int port = portOf(first);
  // Wine refuses the second bind below even without the option (the host system does), so the
  // option itself is checked too: on Windows it is what refuses the takeover.
  BOOL exclusive = FALSE;
  int size = sizeof exclusive;
  ASSERT_EQ(getsockopt(first.s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<char*>(&exclusive), &size), 0);
  EXPECT_TRUE(exclusive);
  struct Case {
    const char* what;
    bool reuse;
  } cases[] = {{"with the listener's options", false}, {"taking the port over with SO_REUSEADDR", true}};
  for (const auto& k : cases) {
    Socket second;
    EXPECT_FALSE(bindListener(second, port, k.reuse)) << k.what;
  }

  // Once the first is gone, even with a connection it ended still lingering, the port is free.
  Socket client(connectTo(port));
  int served = acceptWithin(first, 2000);
  ASSERT_GE(served, 0);
  platform::closeSocket(served);  // this side closes first: its end lingers
  closesocket(std::exchange(first.s, INVALID_SOCKET));
  Socket again;
  EXPECT_TRUE(bindListener(again, port));
}

TEST(WinListener, AcceptedConnectionsDoNotWaitAndStayWithThisProcess) {
  Socket l;
  ASSERT_TRUE(bindListener(l, 0));
  EXPECT_EQ(platform::acceptConnection(l.fd()), -1);  // nobody waits
  Socket client(connectTo(portOf(l)));
  int sock = acceptWithin(l, 2000);
  ASSERT_GE(sock, 0);
  DWORD flags = 0;
  ASSERT_TRUE(GetHandleInformation(reinterpret_cast<HANDLE>(static_cast<SOCKET>(sock)), &flags));
  EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);
  char buf[16];
  EXPECT_EQ(platform::receiveNow(sock, buf, sizeof buf), -2);  // nothing yet, and no waiting
  EXPECT_EQ(platform::receiveWithin(sock, buf, sizeof buf, 50), -1);

  std::vector<char> ready;
  platform::waitForInput({-1, sock}, 0, ready);
  EXPECT_EQ(ready, (std::vector<char>{0, 0}));
  send(client.s, "hello", 5, 0);
  platform::waitForInput({-1, sock}, 2000, ready);
  EXPECT_EQ(ready, (std::vector<char>{0, 1}));
  EXPECT_EQ(platform::receiveWithin(sock, buf, sizeof buf, 2000), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");

  // A peer that reads nothing: sending stops at the deadline instead of blocking.
  std::string chunk(1 << 16, 'x');
  long put = 0;
  for (int i = 0; i < 4096 && put >= 0; ++i) put = platform::sendWithin(sock, chunk.data(), chunk.size(), 50);
  EXPECT_EQ(put, -1);

  shutdown(client.s, SD_SEND);
  EXPECT_TRUE(waitUntil([&] { return platform::receiveNow(sock, buf, sizeof buf) == 0; }, 2000));
  platform::closeSocket(sock);
}

TEST(WinSocketPair, CarriesBytesBothWaysWithoutWaiting) {
  int a = -1, b = -1;
  ASSERT_TRUE(platform::socketPair(a, b));
  char buf[8];
  EXPECT_EQ(platform::receiveNow(a, buf, sizeof buf), -2);
  EXPECT_EQ(platform::receiveNow(b, buf, sizeof buf), -2);
  for (auto [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
    ASSERT_EQ(platform::sendWithin(from, "w", 1, 0), 1);
    EXPECT_EQ(platform::receiveWithin(to, buf, sizeof buf, 2000), 1);
    EXPECT_EQ(buf[0], 'w');
  }
  platform::endSending(a);
  EXPECT_EQ(platform::receiveWithin(b, buf, sizeof buf, 2000), 0);
  platform::closeSocket(a);
  platform::closeSocket(b);
}

namespace {

// A connection to the listener from a program of the host system beneath Wine, run as `uid`
// (-1: as this process's user), and what the peer check says of it.
bool hostPeerIsOwnUser(int uid) {
  Socket l;
  if (!bindListener(l, 0)) throw std::runtime_error("no listener");
  std::string script =
      "import os,socket,time\n"
      "if " + std::to_string(uid) + " >= 0: os.setgid(" + std::to_string(uid) + "); os.setuid(" + std::to_string(uid) + ")\n"
      "s = socket.create_connection(('127.0.0.1', " + std::to_string(portOf(l)) + "))\n"
      "s.recv(1)\n";
  if (!startHostProgram({"/usr/bin/python3", "-c", script})) throw std::runtime_error("no host program");
  int sock = acceptWithin(l, 20000);
  if (sock < 0) throw std::runtime_error("no connection from the host program");
  bool own = platform::peerIsOwnUser(sock);
  platform::closeSocket(sock);
  return own;
}

// The host system's effective user id of this process.
unsigned hostUid() {
  std::string status = readHostFile("/proc/self/status");
  auto at = status.find("\nUid:");
  if (at == std::string::npos) throw std::runtime_error("no Uid line");
  unsigned real = 0, effective = 0;
  if (std::sscanf(status.c_str() + at + 5, "%u %u", &real, &effective) != 2) throw std::runtime_error("no uid");
  return effective;
}

// Whether a program of the host system beneath Wine can become another user: the superuser can,
// but not in a user namespace where that user is unmapped.
bool hostCanBecomeAnotherUser() {
  if (hostUid() != 0) return false;
  std::istringstream map(readHostFile("/proc/self/uid_map"));
  return uidMapHas(map, 65534);
}

// A listener on a loopback port of a program of the host system beneath Wine, run as `uid`
// (-1: as this process's user), and what the listener check says of that port. The program
// writes its port to a host file and ends at the first connection, which the test makes.
bool hostListenerIsOwnUser(int uid) {
  const std::string portFile = "/tmp/tikora-listener-" + std::to_string(hostPid()) + "-" + std::to_string(uid);
  std::string script =
      "import os,socket\n"
      "if " + std::to_string(uid) + " >= 0: os.setgid(" + std::to_string(uid) + "); os.setuid(" + std::to_string(uid) + ")\n"
      "s = socket.socket()\n"
      "s.bind(('127.0.0.1', 0))\n"
      "s.listen(1)\n"
      "s.settimeout(20)\n"
      "open('" + portFile + ".part', 'w').write(str(s.getsockname()[1]))\n"
      "os.rename('" + portFile + ".part', '" + portFile + "')\n"
      "try: s.accept()\n"
      "finally: os.remove('" + portFile + "')\n";
  if (!startHostProgram({"/usr/bin/python3", "-c", script})) throw std::runtime_error("no host program");
  std::string port;
  if (!waitUntil([&] { return !(port = readHostFile(portFile)).empty(); }, 20000))
    throw std::runtime_error("the host program did not listen");
  bool own = platform::listenerIsOwnUser(std::stoi(port));
  Socket ending(connectTo(std::stoi(port)));
  return own;
}

}  // namespace

TEST(WinListener, TheOwnerOfAListenerIsToldFromTheSystemsTable) {
  Socket l;
  ASSERT_TRUE(bindListener(l, 0));
  const int port = portOf(l);
  EXPECT_TRUE(platform::listenerIsOwnUser(port)) << "this process's listener";
  closesocket(std::exchange(l.s, INVALID_SOCKET));
  EXPECT_FALSE(platform::listenerIsOwnUser(port)) << "nobody listens";
  EXPECT_FALSE(platform::listenerIsOwnUser(0));
}

TEST(WinListener, UnderWineTellsTheHostSystemsUsers) {
  if (!underWine()) GTEST_SKIP() << "only under Wine";
  EXPECT_TRUE(hostListenerIsOwnUser(-1)) << "a program of this user outside Wine";
  if (!hostCanBecomeAnotherUser()) GTEST_SKIP() << "only the superuser with the machine's users (not a user namespace) can listen as someone else";
  EXPECT_FALSE(hostListenerIsOwnUser(65534)) << "a program of another user";
}

TEST(WinPeer, AConnectionFromThisProcessIsOwnUser) {
  Socket l;
  ASSERT_TRUE(bindListener(l, 0));
  Socket client(connectTo(portOf(l)));
  int sock = acceptWithin(l, 2000);
  ASSERT_GE(sock, 0);
  EXPECT_TRUE(platform::peerIsOwnUser(sock));
  EXPECT_FALSE(platform::peerIsOwnUser(l.fd()));  // no other end at all
  platform::closeSocket(sock);
}

TEST(WinPeer, UnderWineTellsTheHostSystemsUsers) {
  if (!underWine()) GTEST_SKIP() << "only under Wine";
  EXPECT_TRUE(hostPeerIsOwnUser(-1)) << "a program of this user outside Wine";
  if (!hostCanBecomeAnotherUser()) GTEST_SKIP() << "only the superuser with the machine's users (not a user namespace) can connect as someone else";
  EXPECT_FALSE(hostPeerIsOwnUser(65534)) << "a program of another user";
}
