// The built program as users start it: one instance per machine, hand-over between versions,
// a free port when the fixed one belongs to someone else.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include "base/patterns.h"
#include "support/host_process.h"
#include "support/port_holder.h"
#include "support/raw_http.h"
#include "support/wait.h"

namespace {

// Each test in this file contends for this one port on the machine, so no two of them can run at
// the same time. The number is also written out in the expected addresses and Host headers below,
// which must change along with it.
constexpr int fixedPort = 47925;

// Gives an empty string when the request fails, so a poll can call it while no host is listening
// yet. The status is not looked at: the body of a refusal comes back like a page.
std::string fetchPage(int port) {
  httplib::Client c("127.0.0.1", port);
  c.set_read_timeout(5, 0);
  auto r = c.Get("/");
  return r ? r->body : std::string();
}

// The --app= address of the first window a process asked the browser for.
std::string firstWindowAddress(const HostProcess& p) {
  for (const auto& call : p.calls("chromium"))
    for (const auto& a : call)
      if (a.rfind("--app=", 0) == 0) return a.substr(6);
  // Empty means no window has been asked for yet; the polls below wait on exactly that.
  return {};
}

// A socket bound to 127.0.0.1:47925 with one socket option set, or -1 when the bind fails.
int bindFixedPort(int option) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  // The option has to be set before bind, which is the call that takes it into account.
  setsockopt(s, SOL_SOCKET, option, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(fixedPort);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // On success the socket stays open and the caller must close it.
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return s;
  close(s);
  return -1;
}

}  // namespace

TEST(Startup, ServesTheFixedPortAndOpensTheMainWindow) {
  HostProcess a;
  a.start();
  ASSERT_TRUE(waitForPort(fixedPort, 10000));
  std::string page = fetchPage(fixedPort);
  EXPECT_EQ(std::string(appPattern(page).value_or("")), "ZorvekTikora");
  EXPECT_EQ(std::string(versionPattern(page).value_or("")), "1.0.0");
  // An open port does not mean the browser has been called yet, so the call is polled for.
  ASSERT_TRUE(waitUntil([&] { return !a.calls("chromium").empty(); }, 5000));
  auto call = a.calls("chromium").front();
  // The whole argument list is compared, so an added, missing or reordered switch fails the test.
  std::vector<std::string> expected = {
      "--app=http://127.0.0.1:47925/",
      "--user-data-dir=" + a.home().file(".cache/ZorvekTikora/window"),
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-features=Translate",
      "--autoplay-policy=no-user-gesture-required",
      "--window-size=1400,900",
      "--class=Tikora",
  };
  // Chromium refuses to run as root with its sandbox on, so under root two more switches are
  // expected at the end.
  if (geteuid() == 0) {
    expected.push_back("--no-sandbox");
    expected.push_back("--test-type");
  }
  EXPECT_EQ(call, expected);
}

TEST(Startup, TheListeningSocketCannotBeShared) {
  HostProcess a;
  a.start();
  ASSERT_TRUE(waitForPort(fixedPort, 10000));
  // Linux lets two sockets share a port through SO_REUSEPORT only when both set it, so a refused
  // bind shows that the host's listener does not.
  for (int opt : {SO_REUSEADDR, SO_REUSEPORT}) {
    int s = bindFixedPort(opt);
    EXPECT_LT(s, 0) << "option " << opt;
    if (s >= 0) close(s);
  }
}

TEST(Startup, ASecondStartOpensAWindowOnTheFirstAndEnds) {
  HostProcess first;
  first.start();
  ASSERT_TRUE(waitForPort(fixedPort, 10000));
  // The token is copied within the same statement as the fetch, while the temporary page still
  // exists.
  std::string tokenBefore(tokenPattern(fetchPage(fixedPort)).value_or(""));

  HostProcess second;
  second.start();
  EXPECT_EQ(second.wait(10000), 0);
  EXPECT_EQ(firstWindowAddress(second), "http://127.0.0.1:47925/");
  EXPECT_TRUE(first.running());
  // The first instance still serves, with the same token: nothing took its place.
  EXPECT_EQ(std::string(tokenPattern(fetchPage(fixedPort)).value_or("")), tokenBefore);
}

TEST(Startup, AnotherVersionAsksTheRunningOneToQuitAndTakesThePort) {
  HostProcess old;
  old.start();
  ASSERT_TRUE(waitForPort(fixedPort, 10000));

  HostProcess next(TIKORA_OTHER_VERSION_PROGRAM);
  next.start();
  // Status 0 shows that the old host ended by itself on request; the test never kills it.
  EXPECT_EQ(old.wait(10000), 0);
  // Between the old host's end and the new one's bind nobody may answer; fetchPage then gives an
  // empty page, no version matches and the poll goes on.
  ASSERT_TRUE(waitUntil([] { return versionPattern(fetchPage(fixedPort)).value_or("") == "1.0.1"; }, 10000));
  EXPECT_TRUE(next.running());
  ASSERT_TRUE(waitUntil([&] { return !firstWindowAddress(next).empty(); }, 5000));
  EXPECT_EQ(firstWindowAddress(next), "http://127.0.0.1:47925/");
}

TEST(Startup, AFixedPortHeldBySomeoneElseLeadsToAFreePort) {
  // quitRequests is the exact number of quit requests the holder must have seen. Only the last
  // case has the right mark, a different version and a token, so only there is one expected; it is
  // ignored, and the port stays taken.
  struct Case {
    const char* what;
    std::string page;
    int quitRequests;
  } cases[] = {
      {"another program", "<html><body>hello</body></html>", 0},
      {"digits in the mark", "<html data-app=\"Zorvek7ikora\" data-version=\"1.0.0\"><script>var TOKEN = \"ab\";</script>", 0},
      {"our program, other version, no token", "<html data-app=\"ZorvekTikora\" data-version=\"0.9\">", 0},
      {"our program, other version, ignores quit",
       "<html data-app=\"ZorvekTikora\" data-version=\"0.9\"><script>var TOKEN = \"0abc\";</script>", 1},
  };
  for (const auto& c : cases) {
    // Declared before the host and so destroyed after it, at the end of each round, which frees
    // the port for the next case's holder.
    PortHolder holder(fixedPort, c.page);
    ASSERT_TRUE(holder.bound()) << c.what;
    HostProcess p;
    p.start();
    ASSERT_TRUE(waitUntil([&] { return !firstWindowAddress(p).empty(); }, 20000)) << c.what;
    std::string addr = firstWindowAddress(p);
    ASSERT_EQ(addr.rfind("http://127.0.0.1:", 0), 0u) << addr;
    int port = std::stoi(addr.substr(17));
    EXPECT_NE(port, fixedPort) << c.what;
    EXPECT_EQ(std::string(appPattern(fetchPage(port)).value_or("")), "ZorvekTikora") << c.what;
    EXPECT_EQ(holder.quitRequests.load(), c.quitRequests) << c.what;
    // The page of a host on a free port names its own address in the Host check.
    httplib::Client cl("127.0.0.1", port);
    // A Host header given here replaces the one the client would fill in with the real port.
    auto wrongHost = cl.Get("/", {{"Host", "127.0.0.1:47925"}});
    ASSERT_TRUE(wrongHost);
    EXPECT_EQ(wrongHost->status, 403);
  }
}

TEST(Startup, WithoutABrowserTheDefaultHandlerOpensTheWindow) {
  HostProcess p;
  // Only the desktop opener is on PATH: no browser at all.
  writeFile(p.home().file("nobrowser/xdg-open"), readFile(p.home().file("bin/xdg-open")), 0755);
  p.setEnv("PATH", p.home().file("nobrowser"));
  p.start();
  ASSERT_TRUE(waitForPort(fixedPort, 10000));
  std::string calls;
  ASSERT_TRUE(waitUntil([&] { return !(calls = readFile(p.home().file("nobrowser/xdg-open.calls"))).empty(); }, 5000));
  // The record holds one argument per line and a "--" line after the call, so a second call would
  // make the text longer and fail.
  EXPECT_EQ(calls, "http://127.0.0.1:47925/\n--\n");
}

TEST(Startup, AHolderThatNeverAnswersLeadsToAFreePort) {
  // A socket that listens but never accepts: connections complete, no reply ever comes.
  int s = bindFixedPort(SO_REUSEADDR);
  ASSERT_GE(s, 0);
  // Listening is enough for the kernel to complete handshakes by itself; without it, connections
  // would be refused at once and nothing would have to time out.
  ASSERT_EQ(listen(s, 8), 0);
  HostProcess p;
  p.start();
  ASSERT_TRUE(waitUntil([&] { return !firstWindowAddress(p).empty(); }, 15000));
  std::string window = firstWindowAddress(p);
  EXPECT_NE(window, "http://127.0.0.1:47925/");
  EXPECT_EQ(std::string(appPattern(fetchPage(std::stoi(window.substr(17)))).value_or("")), "ZorvekTikora");
  close(s);
}

TEST(Startup, EachStartDrawsANewToken) {
  std::string tokens[2];
  for (auto& t : tokens) {
    HostProcess p;
    p.start();
    ASSERT_TRUE(waitForPort(fixedPort, 10000));
    t = std::string(tokenPattern(fetchPage(fixedPort)).value_or(""));
    EXPECT_EQ(t.size(), 48u);
    // The first host must be gone before the second round: a start that finds it running only
    // opens a window on it and ends, and both rounds would read the same token.
    p.kill();
    p.wait(5000);
    ASSERT_TRUE(waitUntil([] { return !portOpen(fixedPort); }, 5000));
  }
  EXPECT_NE(tokens[0], tokens[1]);
}

TEST(Startup, AHolderThatTricklesItsReplyLeadsToAFreePortWithinTheProbesThreeSeconds) {
  // A byte a second, never the whole header: each read alone would be well within any limit.
  Trickler holder(fixedPort, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100\r\n\r\n", 1000);
  ASSERT_TRUE(holder.listening());
  HostProcess p;
  // Taken before the start, so the measured time covers the launch, the probe and the opening of
  // the window.
  auto start = std::chrono::steady_clock::now();
  p.start();
  ASSERT_TRUE(waitUntil([&] { return !firstWindowAddress(p).empty(); }, 20000));
  auto took = std::chrono::steady_clock::now() - start;
  std::string window = firstWindowAddress(p);
  ASSERT_EQ(window.rfind("http://127.0.0.1:", 0), 0u) << window;
  EXPECT_NE(window, "http://127.0.0.1:47925/");
  EXPECT_EQ(std::string(appPattern(fetchPage(std::stoi(window.substr(17)))).value_or("")), "ZorvekTikora");
  // The holder's header is 65 bytes, over a minute at one byte a second, so a probe limited only
  // per read would far overrun this. Three seconds for the probe leave two for the rest.
  EXPECT_LT(took, std::chrono::seconds(5));
}

TEST(Startup, ASecondStartByAnotherUserFindsNotOursAndServesAFreePort) {
  if (!canRunAsOtherUsers()) GTEST_SKIP() << "needs root with the machine's users (not a user namespace) to start the program as another user";
  HostProcess first;
  first.start();
  ASSERT_TRUE(waitForPort(fixedPort, 10000));
  std::string firstToken(tokenPattern(fetchPage(fixedPort)).value_or(""));

  HostProcess other;
  // The user has to be chosen before start.
  other.runAs(65534);
  other.start();
  // The first host answers the other user's probe with 403 alone, so the newcomer neither joins
  // it nor asks it to quit: it serves a port of its own.
  ASSERT_TRUE(waitUntil([&] { return !firstWindowAddress(other).empty(); }, 15000));
  std::string window = firstWindowAddress(other);
  ASSERT_EQ(window.rfind("http://127.0.0.1:", 0), 0u) << window;
  EXPECT_NE(window, "http://127.0.0.1:47925/");
  EXPECT_TRUE(other.running());
  EXPECT_TRUE(first.running());
  EXPECT_EQ(std::string(tokenPattern(fetchPage(fixedPort)).value_or("")), firstToken);
  std::string otherToken(tokenPattern(fetchPage(std::stoi(window.substr(17)))).value_or(""));
  // Without this check an empty token, from a failed fetch, would also pass as different from the
  // first.
  EXPECT_EQ(otherToken.size(), 48u);
  EXPECT_NE(otherToken, firstToken);
}

// The page matches what a running instance of the same version shows, so the only thing that sets
// this holder apart is the user who owns it.
TEST(Startup, AHolderOfAnotherUserIsNeverSpokenToAndAFreePortServes) {
  if (!canRunAsOtherUsers()) GTEST_SKIP() << "needs root with the machine's users (not a user namespace) to hold the port as another user";
  // Our own marks, version and a token: everything a running instance shows.
  ForeignPortHolder holder(fixedPort,
                           "<html data-app=\"ZorvekTikora\" data-version=\"1.0.0\"><script>var TOKEN = \"0abc\";</script>");
  ASSERT_TRUE(holder.listening());
  HostProcess p;
  p.start();
  ASSERT_TRUE(waitUntil([&] { return !firstWindowAddress(p).empty(); }, 15000));
  std::string window = firstWindowAddress(p);
  ASSERT_EQ(window.rfind("http://127.0.0.1:", 0), 0u) << window;
  EXPECT_NE(window, "http://127.0.0.1:47925/");
  EXPECT_TRUE(p.running());
  EXPECT_EQ(std::string(appPattern(fetchPage(std::stoi(window.substr(17)))).value_or("")), "ZorvekTikora");
  // Read only once the host serves elsewhere, when its decision about the fixed port is behind it.
  // Even a plain page request would show up here.
  EXPECT_EQ(holder.log(), "") << "the holder was sent something";
}
