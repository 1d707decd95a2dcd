// The platform's HTTPS GET against a local site.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/https_site.h"

namespace {
using namespace std::chrono_literals;
const std::vector<std::pair<std::string, std::string>> noHeaders;
}  // namespace

TEST(HttpsGet, VerifiesTheCertificateAndTheHostName) {
  // Both sites serve the same answer, so a case can differ only by its address and the CA it is
  // given.
  HttpsSite site;
  HttpsSite elsewhere(testCerts().otherNameCert, testCerts().otherNameKey);
  site.set("/a", {200, "hello"});
  elsewhere.set("/a", {200, "hello"});
  // One request and whether it must succeed. The plain http case cuts the five letters of "https"
  // off the base and puts "http" in front, which keeps host and port.
  struct Case {
    std::string what, url, ca;
    bool ok;
  } cases[] = {
      {"trusted", site.base() + "/a", testCerts().ca, true},
      {"signed by a CA we do not trust", site.base() + "/a", testCerts().strangerCA, false},
      {"system store does not know our CA", site.base() + "/a", "", false},
      {"certificate for another name", elsewhere.base() + "/a", testCerts().ca, false},
      {"plain http", "http" + site.base().substr(5) + "/a", testCerts().ca, false},
      {"nobody listening", deadAddress() + "/a", testCerts().ca, false},
  };
  for (const auto& k : cases) {
    auto r = platform::httpsGet(k.url, noHeaders, 8000ms, 1000, k.ca);
    EXPECT_EQ(r.ok, k.ok) << k.what << ": " << r.error;
    if (k.ok) {
      EXPECT_EQ(r.status, 200) << k.what;
      EXPECT_EQ(r.body, "hello") << k.what;
    } else {
      // A failed request must explain itself and hand over no part of a body.
      EXPECT_FALSE(r.error.empty()) << k.what;
      EXPECT_TRUE(r.body.empty()) << k.what;
    }
  }
}

TEST(HttpsGet, SendsTheHeadersAndReadsTheBodyOnlyFor200UpToTheLimit) {
  HttpsSite site;
  site.set("/ok", {200, "0123456789"});
  site.set("/missing", {404, "not here"});
  site.set("/moved", {301, "elsewhere"});
  // The limits sit around the ten bytes of /ok: 10 holds them all and is not truncated, 9 keeps
  // the first nine and is, and 0 keeps nothing but still reports the cut. Other statuses leave the
  // body unread, so truncated stays false there.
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
    auto r = platform::httpsGet(site.base() + k.path, {{"Cache-Control", "no-cache"}, {"X-Probe", "1"}}, 8000ms,
                                k.limit, testCerts().ca);
    // ok tells that an answer came, whatever its status, so 404 and 301 count too. Without an
    // answer the checks below would mean nothing, hence the assert.
    ASSERT_TRUE(r.ok) << k.path << " " << r.error;
    EXPECT_EQ(r.status, k.status) << k.path;
    EXPECT_EQ(r.body, k.body) << k.path << " limit " << k.limit;
    EXPECT_EQ(r.truncated, k.truncated) << k.path << " limit " << k.limit;
    // Looked up by path, as the site received it.
    EXPECT_EQ(site.lastHeader(k.path, "Cache-Control"), "no-cache");
    EXPECT_EQ(site.lastHeader(k.path, "X-Probe"), "1");
  }
}
