// The probe of the program that holds the port, against real servers in this process.
#include "app/startup.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "support/api_server.h"
#include "support/raw_http.h"

namespace {
// A server with one page of our choosing on an ephemeral port.
class PageServer {
 public:
  explicit PageServer(std::string page) : page_(std::move(page)) {
    server_.Get("/", [this](const httplib::Request&, httplib::Response& res) { res.set_content(page_, "text/html"); });
    // Binding comes before the thread starts, so port_ is settled before anything reads it.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // stop() makes listen_after_bind return, so the join can finish; destroying a thread that is
  // still joinable would terminate the test process.
  ~PageServer() {
    server_.stop();
    thread_.join();
  }
  std::string addr() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  std::string page_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

const AppInfo app = defaultAppInfo("1.0.0", "https://tikora.example", "");
}  // namespace

// The second case shows that missing marks leave empty strings without costing ours, the third
// that the name must match whole and not as a prefix. In the fourth, readProbePage returns before
// it looks at version or token, so a foreign page's values stay unreported.
TEST(Probe, ReadsTheMarksOfOurMainPage) {
  struct Case {
    std::string page;
    bool ours;
    std::string version, token;
  } cases[] = {
      {R"(<html data-app="ZorvekTikora" data-version="1.0.0"><script>var TOKEN = "ab09";</script>)", true, "1.0.0", "ab09"},
      {R"(<html data-app="ZorvekTikora">)", true, "", ""},
      {R"(<html data-app="ZorvekTikoraX" data-version="1.0.0">)", false, "", ""},
      {R"(<html data-app="Other" data-version="1.0.0"><script>var TOKEN = "ab";</script>)", false, "", ""},
      {"not html at all", false, "", ""},
  };
  for (const auto& c : cases) {
    PageServer srv(c.page);
    Probe p = running(app, srv.addr());
    EXPECT_EQ(p.ours, c.ours) << c.page;
    EXPECT_EQ(p.version, c.version) << c.page;
    EXPECT_EQ(p.token, c.token) << c.page;
  }
}

TEST(Probe, SearchesOnlyTheFirstEightMebibytesOfAPageFullOfNearMatches) {
  std::string filler;
  while (filler.size() < (8u << 20) - 64) filler += "data-app=\"Zorvek1\" var TOKEN = \"x data-version=\"v ";
  // The filler piece is 50 characters long, so the loop overshoots its bound by at most 49 and
  // this resize never cuts, only pads with zero bytes. The marks then start 15 bytes before the
  // limit, and running keeps just data-app="Zorve of them.
  filler.resize((8u << 20) - 15);
  std::string marks = R"(data-app="ZorvekTikora" data-version="2.0" var TOKEN = "abc")";
  // The marks start inside the first 8 MiB but end after it: the group is cut and cannot match.
  PageServer cut(filler + marks);
  EXPECT_FALSE(running(app, cut.addr()).ours);
  // Here the page exceeds the limit too, but the marks lie at its front: the download is broken
  // off and what was kept is still read.
  PageServer early(marks + filler + filler);
  Probe p = running(app, early.addr());
  EXPECT_TRUE(p.ours);
  EXPECT_EQ(p.version, "2.0");
  EXPECT_EQ(p.token, "abc");
}

TEST(Probe, NobodyListeningIsNotOurs) {
  int port;
  {
    PageServer gone("x");
    port = std::stoi(gone.addr().substr(10));
  }
  EXPECT_FALSE(running(app, "127.0.0.1:" + std::to_string(port)).ours);
}

TEST(Probe, AHolderThatTricklesItsReplyIsCutOffAfterThreeSecondsInAll) {
  const std::string marks = R"(<html data-app="ZorvekTikora" data-version="1.0.0"><script>var TOKEN = "ab";</script>)";
  struct Case {
    const char* what;
    std::string reply;
    // Both gaps are far below the client's three-second read timeout, so no single read runs out
    // and only withinLimit can end the exchange.
    int gapMs;
  } cases[] = {
      {"in the header", "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\nX-Slow: " + std::string(100, 'a'), 100},
      // The header is in after about 2.3 s; our marks would be whole only after the limit.
      {"in the body", "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + std::string(20, ' ') + marks, 50},
  };
  for (const auto& c : cases) {
    Trickler holder(0, c.reply, c.gapMs);
    ASSERT_TRUE(holder.listening());
    auto start = std::chrono::steady_clock::now();
    Probe p = running(app, "127.0.0.1:" + std::to_string(holder.port()));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(p.ours) << c.what;
    // The lower bound shows that the probe lasted until the overall limit instead of failing
    // early; the upper one leaves 1.5 s for a slow machine.
    EXPECT_GE(took, std::chrono::milliseconds(2900)) << c.what;
    EXPECT_LT(took, std::chrono::milliseconds(4500)) << c.what;
  }
}
