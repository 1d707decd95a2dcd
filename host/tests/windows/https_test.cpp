// The platform's HTTPS GET through WinHTTP, against a local site of the host system under Wine.
#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "windows/host_system.h"

namespace {

using namespace std::chrono_literals;
const std::vector<std::pair<std::string, std::string>> noHeaders;

// All tests in the suite share one site, started once before the first of them. SetUp runs before
// each test body, and its skip keeps the body from running when the pointer is null, so the bodies
// use site without checking it.
class WinHttps : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (underWine()) site = std::make_unique<WineHttpsSite>();
  }
  static void TearDownTestSuite() { site.reset(); }
  void SetUp() override {
    if (!site) GTEST_SKIP() << "the local site runs only under Wine";
  }
  static std::unique_ptr<WineHttpsSite> site;
};
std::unique_ptr<WineHttpsSite> WinHttps::site;

}  // namespace

// Most rows change one thing against the first, which must succeed, so a failure points at the
// check concerned. An empty CA path means the system's store, which lacks the site's CA.
TEST_F(WinHttps, VerifiesTheCertificateAndTheHostName) {
  struct Case {
    std::string what, url, ca;
    bool ok;
  } cases[] = {
      {"trusted", site->base() + "/ok", site->ca(), true},
      {"signed by a CA we do not trust", site->base() + "/ok", site->strangerCA(), false},
      {"system store does not know our CA", site->base() + "/ok", "", false},
      {"certificate for another name", site->otherNameBase() + "/ok", site->ca(), false},
      {"plain http", "http" + site->base().substr(5) + "/ok", site->ca(), false},
      {"nobody listening", deadLoopbackAddress() + "/ok", site->ca(), false},
      {"not an address", "https://", site->ca(), false},
      {"no such CA file", site->base() + "/ok", site->ca() + ".missing", false},
  };
  for (const auto& k : cases) {
    // The limit of 1000 is far above the ten bytes of /ok, so truncation plays no part here.
    auto r = platform::httpsGet(k.url, noHeaders, 8000ms, 1000, k.ca);
    EXPECT_EQ(r.ok, k.ok) << k.what << ": " << r.error;
    if (k.ok) {
      EXPECT_EQ(r.status, 200) << k.what;
      EXPECT_EQ(r.body, "0123456789") << k.what;
    } else {
      EXPECT_FALSE(r.error.empty()) << k.what;
      EXPECT_TRUE(r.body.empty()) << k.what;
    }
  }
}

// Here ok means that a reply came, whatever its status: 404 and 301 count as ok but give no body.
// A body of exactly the limit is whole (10 of 10), while a limit of 9 gives the first nine bytes
// and sets truncated.
TEST_F(WinHttps, ReadsTheBodyOnlyFor200UpToTheLimit) {
  struct Case {
    std::string path;
    std::size_t limit;
    int status;
    std::string body;
    bool truncated;
  } cases[] = {
      {"/ok", 10, 200, "0123456789", false},
      {"/ok", 11, 200, "0123456789", false},
      {"/ok", 9, 200, "012345678", true},
      {"/ok", 0, 200, "", true},
      {"/missing", 100, 404, "", false},
      {"/moved", 100, 301, "", false},  // redirects are not followed
  };
  for (const auto& k : cases) {
    auto r = platform::httpsGet(site->base() + k.path, noHeaders, 8000ms, k.limit, site->ca());
    ASSERT_TRUE(r.ok) << k.path << " " << r.error;
    EXPECT_EQ(r.status, k.status) << k.path;
    EXPECT_EQ(r.body, k.body) << k.path << " limit " << k.limit;
    EXPECT_EQ(r.truncated, k.truncated) << k.path << " limit " << k.limit;
  }
}

TEST_F(WinHttps, SendsTheHeaders) {
  auto r = platform::httpsGet(site->base() + "/headers", {{"Cache-Control", "no-cache"}, {"X-Probe", "1"}}, 8000ms, 10000, site->ca());
  ASSERT_TRUE(r.ok) << r.error;
  // The names are looked for in lower case although they were sent in mixed case; the page lists
  // one header a line, so the newline also proves that the value ends there.
  EXPECT_NE(r.body.find("cache-control: no-cache\n"), std::string::npos) << r.body;
  EXPECT_NE(r.body.find("x-probe: 1\n"), std::string::npos) << r.body;
}

// The 1500 ms cover the exchange as a whole. A limit on each read alone would not end /trickle,
// where every new byte would start it afresh.
TEST_F(WinHttps, TheWholeExchangeEndsByTheDeadline) {
  // A body that stops halfway, and a reply header that comes a byte at a time for a minute.
  for (const char* path : {"/stall", "/trickle"}) {
    auto start = std::chrono::steady_clock::now();
    auto r = platform::httpsGet(site->base() + path, noHeaders, 1500ms, 1000, site->ca());
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(r.ok) << path;
    // The half of the body that did arrive from /stall must not be handed out as a result.
    EXPECT_TRUE(r.body.empty()) << path;
    EXPECT_LT(took, 15s) << path;  // only a guard against hanging
  }
}
