// Clients that send their request header a byte at a time must not keep the host from its
// windows: pages and signs of life are answered at once, and each slow header is cut off at
// the header deadline however steadily it trickles.
#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "support/host_process.h"
#include "support/raw_http.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int port = 47925;

// `count` connections that each send one header byte every `gap`, each opened again as soon
// as the host ends it; records how long every ended one lived.
class SlowHeaders {
 public:
  SlowHeaders(int count, Clock::duration gap) : gap_(gap) {
    for (int i = 0; i < count; ++i) open(conns_.emplace_back());
    thread_ = std::thread([this] { run(); });
  }
  ~SlowHeaders() {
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
  }
  void run() {
    const std::string header = "GET / HTTP/1.1\r\nHost: 127.0.0.1:47925\r\nX-Slow: " + std::string(1000, 'a');
    while (!stop_) {
      for (auto& c : conns_) {
        auto now = Clock::now();
        bool ended = !c.socket->connected();
        if (!ended && now >= c.nextByte) {
          ended = !c.socket->send(header.substr(c.sent++ % header.size(), 1));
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

  Clock::duration gap_;
  std::vector<Conn> conns_;
  std::mutex mu_;
  std::vector<Clock::duration> lifetimes_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

TEST(SlowClients, SeventyTricklingHeadersLeavePagesAndSignsOfLifeAnsweredAtOnce) {
  HostProcess p;
  p.start();
  ASSERT_TRUE(waitForPort(port, 10000));
  // A byte every 4.5 s: no single read ever waits as long as the 10 s header deadline.
  SlowHeaders slow(70, std::chrono::milliseconds(4500));
  auto start = Clock::now();
  int rounds = 0;
  while (Clock::now() - start < std::chrono::seconds(25)) {
    for (const char* path : {"/alive", "/"}) {
      httplib::Client c("127.0.0.1", port);
      c.set_connection_timeout(1, 0);
      c.set_read_timeout(1, 0);
      auto sent = Clock::now();
      auto r = c.Get(path);
      auto took = Clock::now() - sent;
      ASSERT_TRUE(r) << path << " after " << std::chrono::duration_cast<std::chrono::seconds>(sent - start).count() << " s";
      EXPECT_EQ(r->status, std::string(path) == "/" ? 200 : 204);
      EXPECT_LT(took, std::chrono::seconds(1)) << path;
    }
    ++rounds;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  EXPECT_TRUE(p.running());
  // Every slow header was cut off at the deadline, the first 70 of them and those opened since.
  auto lived = slow.lifetimes();
  ASSERT_GE(lived.size(), 70u);
  EXPECT_GE(*std::min_element(lived.begin(), lived.end()), std::chrono::milliseconds(9500));
  EXPECT_LE(*std::max_element(lived.begin(), lived.end()), std::chrono::milliseconds(11500));
  EXPECT_GT(rounds, 40);
}
