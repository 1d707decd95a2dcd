// The server's connections as attackers use them: bodies left unread, requests piped one behind
// the other, programs of other users.
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "base/lifetime.h"
#include "base/secret.h"
#include "support/api_server.h"
#include "support/host_process.h"
#include "support/raw_http.h"

namespace {

// The size line of a chunk is hexadecimal with no prefix, so 50 bytes give "32". The buffer has
// room for the 16 digits of a 64-bit length and the closing zero.
std::string hexLength(std::size_t n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%zx", n);
  return buf;
}

// One request sent as a program of user `uid` sends it; what comes back on its connection.
std::string exchangeAsUser(uid_t uid, int port, const std::string& request) {
  // A child process makes the whole exchange under the other uid, because a process that changed
  // its own could not go back. The reply returns through a pipe, and the exit status tells a
  // failed setup from an empty reply.
  int out[2];
  if (pipe(out) != 0) return "(no pipe)";
  pid_t pid = fork();
  if (pid == 0) {
    // Only calls that are safe between fork and exec in a process with threads.
    close(out[0]);
    // The order matters: groups and gid go first, since a process that has given up root may no
    // longer change them. Setting the real, effective and saved ids together leaves no way back to
    // root.
    if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0) _exit(2);
    RawConnection c(port);
    if (!c.connected() || !c.send(request)) _exit(3);
    std::string reply = c.readToEnd(5000);
    if (write(out[1], reply.data(), reply.size()) < 0) _exit(4);
    _exit(0);
  }
  // While the parent holds its own copy of the write end, the read below would never see the end
  // of the pipe.
  close(out[1]);
  std::string reply;
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) reply.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  // Waits only after the pipe is drained. A child with more reply than the pipe holds would block
  // in write, and both sides would wait forever.
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? reply : "(child failed)";
}

}  // namespace

// Tries 5 heads with 2 framings and 2 timings, 20 connections in all. If the body left on the
// connection were parsed as a request, a second reply would bring the main page and its token.
// Hence the checks for exactly one reply, a closed connection and no token.
TEST(Connections, AnUnreadBodyIsNeverReadAsARequest) {
  ApiServer s;
  const std::string host = "Host: " + s.addr() + "\r\n";
  // A complete request for the main page, which carries the token, as the body.
  const std::string smuggled = "GET / HTTP/1.1\r\n" + host + "\r\n";
  struct Case {
    const char* what;
    std::string head;
    int status;
  } cases[] = {
      {"wrong Host", "POST / HTTP/1.1\r\nHost: evil.example:" + std::to_string(s.port()) + "\r\n", 403},
      {"unknown path", "POST /x HTTP/1.1\r\n" + host, 404},
      {"/alive", "POST /alive HTTP/1.1\r\n" + host, 204},
      {"wrong token", "POST /api/ping HTTP/1.1\r\n" + host + "X-Token: wrong\r\n", 403},
      {"GET to an API path", "GET /api/ping HTTP/1.1\r\n" + host + "X-Token: " + s.token() + "\r\n", 200},
  };
  struct Framing {
    const char* what;
    std::string header, body;
  } framings[] = {
      {"length", "Content-Length: " + std::to_string(smuggled.size()) + "\r\n", smuggled},
      {"chunked", "Transfer-Encoding: chunked\r\n", hexLength(smuggled.size()) + "\r\n" + smuggled + "\r\n0\r\n\r\n"},
  };
  for (const auto& c : cases) {
    for (const auto& f : framings) {
      // Sent at once, and with the body following once the header has been taken in.
      for (bool pause : {false, true}) {
        std::string where = std::string(c.what) + ", " + f.what + (pause ? ", body later" : ", at once");
        RawConnection conn(s.port());
        ASSERT_TRUE(conn.connected());
        std::string head = c.head + f.header + "\r\n";
        ASSERT_TRUE(conn.send(pause ? head : head + f.body)) << where;
        if (pause) {
          // The pause lets the server act on the header alone, so that the body reaches a
          // connection that may already be closing. For that reason the result of the second send
          // is not checked.
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          conn.send(f.body);
        }
        std::string stream = conn.readToEnd(5000);
        EXPECT_TRUE(conn.ended()) << where;
        auto replies = splitReplies(stream);
        ASSERT_EQ(replies.size(), 1u) << where << "\n" << stream.substr(0, 300);
        EXPECT_EQ(replies[0].status, c.status) << where;
        // The server's post-routing handler sets this header when the body was not read in full,
        // so the client knows not to send another request here.
        EXPECT_NE(replies[0].head.find("\r\nConnection: close\r\n"), std::string::npos) << where;
        EXPECT_EQ(stream.find(s.token()), std::string::npos) << where;
      }
    }
  }
}

// Bytes behind a finished request stay in the connection's buffer and start the next one, so three
// requests in one write get three replies in order. The body "{}" is exactly the 2 bytes
// announced; a wrong length would shift every request after it.
TEST(Connections, ARequestWhoseBodyWasReadKeepsItsConnectionForTheNext) {
  ApiServer s;
  const std::string host = "Host: " + s.addr() + "\r\n";
  const std::string ping = "POST /api/ping HTTP/1.1\r\n" + host + "X-Token: " + s.token() + "\r\nContent-Length: 2\r\n\r\n{}";
  const std::string alive = "GET /alive HTTP/1.1\r\n" + host + "\r\n";
  // Asks for the close, so that reading to the end stops after the fourth reply instead of waiting
  // out its limit.
  const std::string last = "GET /alive HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n";
  RawConnection conn(s.port());
  ASSERT_TRUE(conn.connected());
  // Piped one behind the other in one write, then one more after the replies came.
  ASSERT_TRUE(conn.send(ping + alive + ping));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(conn.send(last));
  std::string stream = conn.readToEnd(5000);
  EXPECT_TRUE(conn.ended());
  auto replies = splitReplies(stream);
  ASSERT_EQ(replies.size(), 4u) << stream.substr(0, 300);
  int expected[] = {200, 204, 200, 204};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(replies[i].status, expected[i]) << i;
  EXPECT_EQ(replies[0].body, "{\"ok\":true}\n");
  EXPECT_EQ(replies[2].head.find("Connection: close"), std::string::npos);
}

TEST(Connections, AHeaderThatNeverEndsEndsItsConnection) {
  ApiServer s;
  RawConnection conn(s.port());
  ASSERT_TRUE(conn.connected());
  // Each line is 10 + 1000 + 2 = 1012 bytes, so the 64 KiB header cap is passed at about the 65th
  // line. The loop offers up to 100 and stops early once a send fails.
  std::string line = "X-Filler: " + std::string(1000, 'a') + "\r\n";
  conn.send("GET / HTTP/1.1\r\nHost: " + s.addr() + "\r\n");
  for (int i = 0; i < 100 && conn.send(line); ++i) {
  }
  conn.readToEnd(5000);
  EXPECT_TRUE(conn.ended());
  // The server is still there for everyone else.
  auto alive = splitReplies(exchange(s.port(), "GET /alive HTTP/1.1\r\nHost: " + s.addr() + "\r\nConnection: close\r\n\r\n"));
  ASSERT_EQ(alive.size(), 1u);
  EXPECT_EQ(alive[0].status, 204);
}

TEST(Connections, IdleConnectionsByTheHundredGiveWayToNewOnes) {
  // Room for 700 connections at both ends in this one process.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  // Raises the soft limit towards 2000, never above the hard limit and never below its present
  // value. With a hard limit of 1024 it stays short of 2000 and the test is skipped.
  files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 2000));
  setrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < 2000) GTEST_SKIP() << "needs 2000 descriptors";
  ApiServer s;
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 700; ++i) {
    idle.push_back(std::make_unique<RawConnection>(s.port()));
    ASSERT_TRUE(idle.back()->connected()) << i;
    // One byte starts a header that never completes, so the connection stays with the waiting
    // thread and takes no worker.
    idle.back()->send("G");
  }
  auto alive = splitReplies(exchange(s.port(), "GET /alive HTTP/1.1\r\nHost: " + s.addr() + "\r\nConnection: close\r\n\r\n"));
  ASSERT_EQ(alive.size(), 1u);
  EXPECT_EQ(alive[0].status, 204);
  // The oldest gave way; the newest are still held.
  int ended = 0;
  for (auto& c : idle) {
    c->readToEnd(0);
    ended += c->ended();
  }
  // The server holds 512 waiting connections, so about 188 of the 700 must go. Asking for 150
  // leaves some slack.
  EXPECT_GE(ended, 150);
  // The server drops the earliest deadlines first, and the last connection opened has the latest
  // one.
  idle.back()->readToEnd(0);
  EXPECT_FALSE(idle.back()->ended());
}

TEST(Connections, AProgramOfAnotherUserGetsForbiddenAndNothingElse) {
  if (!canRunAsOtherUsers()) GTEST_SKIP() << "needs root with the machine's users (not a user namespace) to run a program as another user";
  ApiServer s;
  const std::string host = "Host: " + s.addr() + "\r\n";
  struct Case {
    const char* what;
    std::string request;
  } cases[] = {
      {"the main page", "GET / HTTP/1.1\r\n" + host + "\r\n"},
      {"an API call with the token", "POST /api/ping HTTP/1.1\r\n" + host + "X-Token: " + s.token() + "\r\nContent-Length: 2\r\n\r\n{}"},
      {"a sign of life", "GET /alive HTTP/1.1\r\n" + host + "\r\n"},
  };
  for (const auto& c : cases) {
    // Lets some silence build up since the last sign of life. Had the refused request counted as
    // one, the time measured afterwards would fall back near zero, below the value taken here.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto quiet = s.ctx().lifetime.sinceSeen();
    std::string stream = exchangeAsUser(65534, s.port(), c.request);
    auto replies = splitReplies(stream);
    ASSERT_EQ(replies.size(), 1u) << c.what << "\n" << stream.substr(0, 300);
    EXPECT_EQ(replies[0].status, 403) << c.what;
    EXPECT_EQ(replies[0].body, "forbidden\n") << c.what;
    EXPECT_NE(replies[0].head.find("\r\nContent-Type: text/plain; charset=utf-8\r\n"), std::string::npos);
    EXPECT_EQ(stream.find(s.token()), std::string::npos) << c.what;
    // Refused before the guard: no sign of a window.
    EXPECT_GE(s.ctx().lifetime.sinceSeen(), quiet) << c.what;
  }
  // The own user is served as before.
  auto own = splitReplies(exchange(s.port(), "GET /alive HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n"));
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0].status, 204);
}
