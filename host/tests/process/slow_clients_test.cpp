// Clients that send their request header or body a byte at a time, or that never read their
// replies, must not keep the host from its windows: pages and signs of life go on being answered,
// the host does not take itself for unused, and each slow request is cut off at its deadline
// however steadily it trickles.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "base/patterns.h"
#include "support/host_process.h"
#include "support/raw_http.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int port = 47925;

// `count` connections that each send `opening` at once and then one byte of `trickle` every
// `gap`, each opened again as soon as the host ends it; records how long every ended one lived.
class Tricklers {
 public:
  Tricklers(int count, std::string opening, std::string trickle, Clock::duration gap)
      : opening_(std::move(opening)), trickle_(std::move(trickle)), gap_(gap) {
    for (int i = 0; i < count; ++i) open(conns_.emplace_back());
    thread_ = std::thread([this] { run(); });
  }
  ~Tricklers() {
    stop_ = true;
    thread_.join();
  }
  std::vector<Clock::duration> lifetimes() {
    std::lock_guard<std::mutex> lock(mu_);
    return lifetimes_;
  }

 private:
  struct Conn {
    std::unique_ptr<RawConnection> socket;
    Clock::time_point opened, nextByte;
    std::size_t sent = 0;
  };
  void open(Conn& c) {
    c.socket = std::make_unique<RawConnection>(port);
    c.opened = c.nextByte = Clock::now();
    c.sent = 0;
    c.socket->send(opening_);
  }
  void run() {
    while (!stop_) {
      for (auto& c : conns_) {
        auto now = Clock::now();
        bool ended = !c.socket->connected();
        if (!ended && now >= c.nextByte) {
          ended = !c.socket->send(trickle_.substr(c.sent++ % trickle_.size(), 1));
          c.nextByte = now + gap_;
        }
        if (!ended && c.socket->readToEnd(0).empty() && c.socket->ended()) ended = true;
        if (ended) {
          std::lock_guard<std::mutex> lock(mu_);
          lifetimes_.push_back(now - c.opened);
          open(c);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::string opening_, trickle_;
  Clock::duration gap_;
  std::vector<Conn> conns_;
  std::mutex mu_;
  std::vector<Clock::duration> lifetimes_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Every `wave`, `count` new connections that each send `requests` pipelined page requests at
// once and never read a byte of the replies; all of them stay open until the end.
class Pipeliners {
 public:
  Pipeliners(int count, int requests, Clock::duration wave) {
    std::string batch;
    for (int i = 0; i < requests; ++i) batch += "GET / HTTP/1.1\r\nHost: 127.0.0.1:47925\r\n\r\n";
    thread_ = std::thread([this, count, batch, wave] {
      while (!stop_) {
        for (int i = 0; i < count; ++i) {
          // A receive buffer this small makes the host's writes stall early.
          conns_.push_back(std::make_unique<RawConnection>(port, 4096));
          conns_.back()->send(batch);
        }
        for (auto until = Clock::now() + wave; !stop_ && Clock::now() < until;)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  ~Pipeliners() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::vector<std::unique_ptr<RawConnection>> conns_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The page's token, read from the page as a window reads it.
std::string pageToken() {
  httplib::Client c("127.0.0.1", port);
  auto page = c.Get("/");
  if (!page) return {};
  auto token = tokenPattern(page->body);
  return token ? std::string(*token) : std::string();
}

// Asks for the sign of life and the page in turn for `span`; each must come back in time. A
// request held behind the slow clients would wait for their 10 s deadline; one answered at once
// may still take a second or two on a small machine running other tests beside this one, so the
// limits lie between. The number of rounds.
constexpr auto answeredLimit = std::chrono::seconds(3);
int askWhile(Clock::duration span, Clock::duration pageLimit, Clock::duration lifeLimit = answeredLimit) {
  auto start = Clock::now();
  int rounds = 0;
  while (Clock::now() - start < span) {
    for (const char* path : {"/alive", "/"}) {
      auto limit = std::string(path) == "/" ? pageLimit : lifeLimit;
      auto limitSec = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
      httplib::Client c("127.0.0.1", port);
      c.set_connection_timeout(std::chrono::duration_cast<std::chrono::seconds>(lifeLimit).count(), 0);
      c.set_read_timeout(limitSec, 0);
      auto sent = Clock::now();
      auto r = c.Get(path);
      auto took = Clock::now() - sent;
      auto at = std::chrono::duration_cast<std::chrono::seconds>(sent - start).count();
      if (!r) {
        ADD_FAILURE() << path << " unanswered after " << at << " s";
        return rounds;
      }
      EXPECT_EQ(r->status, std::string(path) == "/" ? 200 : 204);
      EXPECT_LT(took, limit) << path << " after " << at << " s";
    }
    ++rounds;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return rounds;
}

// The host ends itself 45 s after the last sign of life (checked every 5 s): past that, it
// would be gone.
constexpr auto pastSilence = std::chrono::seconds(52);

void expectCutAt(const std::vector<Clock::duration>& lived, std::size_t atLeast, Clock::duration deadline) {
  ASSERT_GE(lived.size(), atLeast);
  EXPECT_GE(*std::min_element(lived.begin(), lived.end()), deadline - std::chrono::milliseconds(500));
  EXPECT_LE(*std::max_element(lived.begin(), lived.end()), deadline + std::chrono::milliseconds(1500));
}

// Each case against a host of its own.
class SlowClients : public ::testing::Test {
 protected:
  void SetUp() override {
    host.start();
    ASSERT_TRUE(waitForPort(port, 10000));
  }
  HostProcess host;
};

}  // namespace

TEST_F(SlowClients, SeventyTricklingHeadersLeavePagesAndSignsOfLifeAnsweredAtOnce) {
  // A byte every 4.5 s: no single read ever waits as long as the 10 s header deadline.
  Tricklers slow(70, "", "GET / HTTP/1.1\r\nHost: 127.0.0.1:47925\r\nX-Slow: " + std::string(1000, 'a'),
                 std::chrono::milliseconds(4500));
  int rounds = askWhile(std::chrono::seconds(25), answeredLimit);
  EXPECT_TRUE(host.running());
  // Every slow header was cut off at the deadline, the first 70 of them and those opened since.
  expectCutAt(slow.lifetimes(), 70, std::chrono::seconds(10));
  EXPECT_GT(rounds, 40);
}

TEST_F(SlowClients, SixtyFourTricklingBodiesWithTheTokenNeitherSilenceNorEndTheHost) {
  std::string token = pageToken();
  ASSERT_FALSE(token.empty());
  // Header whole at once, then a body of 100,000 bytes at a byte every 2 s: a worker each.
  Tricklers slow(64,
                 "POST /api/ping HTTP/1.1\r\nHost: 127.0.0.1:47925\r\nX-Token: " + token +
                     "\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n",
                 " ", std::chrono::seconds(2));
  int rounds = askWhile(pastSilence, answeredLimit);
  EXPECT_TRUE(host.running());
  // A body under 1 MiB has the header's 10 s, counted from its header.
  expectCutAt(slow.lifetimes(), 64, std::chrono::seconds(10));
  EXPECT_GT(rounds, 40);
}

TEST_F(SlowClients, SeventyPipelinersThatNeverReadNeitherSilenceNorEndTheHost) {
  Pipeliners greedy(70, 200, std::chrono::seconds(8));
  // A page may wait for a worker whose reply has stalled for its 5 s, on a busy machine for two
  // of them. Each wave of 70 has the workers build a page for each at once; the sign of life may
  // then take a second or two, still well within the window's five seconds between two of them.
  int rounds = askWhile(pastSilence, std::chrono::seconds(12));
  EXPECT_TRUE(host.running());
  EXPECT_GT(rounds, 10);
}

// While the host cannot accept for a moment (here: stopped), the kernel keeps the connections
// that arrive in the listen queue. A queue of a handful drops the rest, and each of those
// clients tries again only a second or more later.
TEST_F(SlowClients, ABurstOfConnectionsWhileTheHostIsBusyIsQueuedAndAnswered) {
  constexpr int burst = 40;
  ASSERT_EQ(kill(host.pid(), SIGSTOP), 0);
  std::vector<int> socks;
  for (int i = 0; i < burst; ++i) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(s, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socks.push_back(s);
  }
  // The handshakes the kernel completed for the stopped host within half a second.
  int queued = 0;
  for (int s : socks) {
    pollfd p{s, POLLOUT, 0};
    int err = -1;
    socklen_t len = sizeof err;
    if (poll(&p, 1, 500) == 1 && getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) ++queued;
  }
  ASSERT_EQ(kill(host.pid(), SIGCONT), 0);
  EXPECT_EQ(queued, burst);
  // Once it runs again, each of them gets its sign of life.
  const std::string ask = "GET /alive HTTP/1.1\r\nHost: 127.0.0.1:47925\r\nConnection: close\r\n\r\n";
  int answered = 0;
  for (int s : socks) {
    fcntl(s, F_SETFL, 0);
    timeval limit{5, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char reply[64] = {};
    if (::send(s, ask.data(), ask.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(ask.size()) &&
        recv(s, reply, sizeof reply - 1, 0) > 0 && std::string_view(reply).starts_with("HTTP/1.1 204"))
      ++answered;
    close(s);
  }
  EXPECT_EQ(answered, burst);
  EXPECT_TRUE(host.running());
}
