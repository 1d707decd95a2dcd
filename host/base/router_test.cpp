/*
 * Sends HTTP requests to a server fixture and checks the guard's answers in the order it decides
 * them: host, path, page, token, method, then the body. Each test starts its own server, and some
 * add operations to its router to echo, block or throw. State that such an operation captures by
 * reference is declared before the server, so that it outlives it.
 */
#include "base/router.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/lifetime.h"
#include "base/secret.h"
#include "support/api_server.h"
#include "support/host_process.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace {
// The whole reply to a bad body, with the line feed writeApi appends. The text must arrive as
// UTF-8, not as escapes, and its size is compared too.
const std::string badInputJSON = "{\"error\":\"המידע שנשלח לא תקין\"}\n";
}

// The guard compares the header with the address as plain strings, so another name for the same
// machine, a missing port or a trailing dot is refused, even for a path that needs no token.
TEST(Router, TheHostGuardWantsTheServedAddressByteForByte) {
  ApiServer s;
  auto c = s.client();
  struct Case {
    std::string host;
    int status;
  } cases[] = {
      {s.addr(), 200},
      {"localhost:" + std::to_string(s.port()), 403},
      {"127.0.0.1", 403},
      {"127.0.0.1:" + std::to_string(s.port()) + ".", 403},
      {"", 403},
  };
  for (const auto& k : cases) {
    auto r = c.Get("/", {{"Host", k.host}});
    ASSERT_TRUE(r) << k.host;
    EXPECT_EQ(r->status, k.status) << k.host;
    if (k.status == 403) {
      EXPECT_EQ(r->body, "forbidden\n");
      EXPECT_EQ(r->get_header_value("Content-Type"), "text/plain; charset=utf-8");
      EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff");
    }
  }
}

TEST(Router, MainPageRouteAndUnknownPaths) {
  ApiServer s;
  auto c = s.client();
  auto page = c.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(page->get_header_value("Cache-Control"), "no-store");
  EXPECT_EQ(page->get_header_value("X-Frame-Options"), "DENY");
  EXPECT_NE(page->body.find("var TOKEN = \"" + s.token() + "\""), std::string::npos);
  auto again = c.Get("/");
  EXPECT_EQ(again->body, page->body);  // assembled once

  // Paths are looked up as exact keys: a trailing slash or another letter case is another path.
  // The lookup comes before the token and method checks, hence 404 for each.
  for (const char* path : {"/api/ping/", "/index.html", "/API/PING", "/api/nothing", "/alive/", "//"}) {
    auto r = c.Post(path, s.auth(), "{}", "application/json");
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 404) << path;
    EXPECT_EQ(r->body, "404 page not found\n") << path;
  }
  // The query is not part of the path that is looked up, so this is still the main page.
  auto q = c.Get("/?x=1");
  EXPECT_EQ(q->status, 200);
  // The guard refuses this path by its own lookup, before the library would match it against a
  // regex.
  std::string longPath = "/" + std::string(6000, 'a');
  auto l = c.Get(longPath.c_str());
  ASSERT_TRUE(l);
  EXPECT_EQ(l->status, 404);
}

// The last row fixes the order of the checks: a PUT with a wrong token gets 403, not 405. The
// tokens one character short and one too long show that a partial match is not enough.
TEST(Router, ApiWantsTheTokenThenGetOrPost) {
  ApiServer s;
  auto c = s.client();
  struct Case {
    std::string method;
    std::optional<std::string> token;
    int status;
    std::string body;
  } cases[] = {
      {"GET", s.token(), 200, "{\"ok\":true}\n"},
      {"POST", s.token(), 200, "{\"ok\":true}\n"},
      {"GET", std::nullopt, 403, "forbidden\n"},
      {"POST", "", 403, "forbidden\n"},
      {"POST", s.token().substr(1), 403, "forbidden\n"},
      {"POST", s.token() + "0", 403, "forbidden\n"},
      {"POST", std::string(48, '0'), 403, "forbidden\n"},
      {"PUT", s.token(), 405, "method\n"},
      {"DELETE", s.token(), 405, "method\n"},
      {"PUT", "wrong", 403, "forbidden\n"},
  };
  for (const auto& k : cases) {
    httplib::Request req;
    req.method = k.method;
    req.path = "/api/ping";
    // Without a token the header is left out altogether, which is a different case from the empty
    // one.
    if (k.token) req.set_header("X-Token", *k.token);
    if (k.method != "GET") req.body = "{}";
    auto r = c.send(req);
    ASSERT_TRUE(r) << k.method;
    EXPECT_EQ(r->status, k.status) << k.method << " " << k.token.value_or("(none)");
    EXPECT_EQ(r->body, k.body) << k.method;
    if (k.status == 200) {
      EXPECT_EQ(r->get_header_value("Content-Type"), "application/json; charset=utf-8");
      EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
    }
  }
}

TEST(Router, BodiesOverFortyMebibytesAreBadInput) {
  // An operation that answers with the first JSON value of its body.
  ApiServer s([] {}, [](Router& r) {
    r.api("/api/echo", [](Context&, const ApiRequest& req) {
      // A body past the limit reaches the operation marked as failed and emptied, so no value can
      // be decoded from it.
      auto v = decodeRaw(req);
      return v ? Result::raw(std::string(*v)) : Result::fail(std::string(badInput));
    });
  });
  auto c = s.client();
  // 40 MiB, 40 * 1024 * 1024. With two quotes, limit - 2 letters fill it exactly, and the echo
  // adds a line feed: limit + 1 bytes. One more letter is refused. So is a short value followed by
  // spaces, because the whole body counts. From "[1] trailing" only "[1]" and the line feed come
  // back, 4 bytes.
  const std::size_t limit = 41943040;
  struct Case {
    std::string body;
    int status;
    std::size_t replySize;
  } cases[] = {
      {"\"" + std::string(limit - 2, 'a') + "\"", 200, limit + 1},
      {"\"" + std::string(limit - 1, 'a') + "\"", 400, badInputJSON.size()},
      {"[1] " + std::string(limit, ' '), 400, badInputJSON.size()},
      {"", 400, badInputJSON.size()},
      {"[1] trailing", 200, 4},
  };
  for (const auto& k : cases) {
    auto r = c.Post("/api/echo", s.auth(), k.body, "application/json");
    ASSERT_TRUE(r) << k.body.size();
    EXPECT_EQ(r->status, k.status) << k.body.size();
    EXPECT_EQ(r->body.size(), k.replySize) << k.body.size();
  }
  // A GET is passed on with an empty body, so it ends like the empty POST above.
  auto get = c.Get("/api/echo", s.auth());
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 400);
  EXPECT_EQ(get->body, badInputJSON);
  // Operations that read no body are not bothered by one past the limit.
  auto ping = c.Post("/api/ping", s.auth(), std::string(limit + 10, ' '), "application/json");
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->status, 200);
}

// The guard runs a page route before it looks at the token or the method.
TEST(Router, PlainRoutesNeedNoTokenAndTakeAnyMethod) {
  ApiServer s;
  auto c = s.client();
  for (const char* method : {"GET", "POST", "PUT", "DELETE", "OPTIONS"}) {
    httplib::Request req;
    req.method = method;
    req.path = "/alive";
    auto r = c.send(req);
    ASSERT_TRUE(r) << method;
    EXPECT_EQ(r->status, 204) << method;
    EXPECT_TRUE(r->body.empty());
  }
}

// The guard notes a request after the host check but before the path and token checks, so a wrong
// token or an unknown path still counts.
TEST(Router, EveryGuardedRequestCountsAsSeenButRefusedHostsDoNot) {
  ApiServer s;
  auto c = s.client();
  // The pause makes the time since the last counted request much longer than a request takes. A
  // counted one then makes the value drop, and any other lets it grow on.
  auto quiet = [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return s.ctx().lifetime.sinceSeen();
  };
  struct Case {
    std::string path;
    httplib::Headers headers;
    bool counts;
  } cases[] = {
      {"/alive", {}, true},
      {"/api/ping", {{"X-Token", "wrong"}}, true},
      {"/nowhere", {}, true},
      {"/alive", {{"Host", "localhost:" + std::to_string(s.port())}}, false},
  };
  for (const auto& k : cases) {
    auto before = quiet();
    ASSERT_TRUE(c.Get(k.path.c_str(), k.headers)) << k.path;
    auto after = s.ctx().lifetime.sinceSeen();
    if (k.counts) EXPECT_LT(after, before) << k.path;
    else EXPECT_GE(after, before) << k.path;
  }
}

TEST(Router, QuitRepliesFirstAndEndsShortlyAfter) {
  // Declared before the server, whose callback refers to it.
  std::atomic<bool> quit{false};
  ApiServer s([&] { quit = true; });
  auto c = s.client();
  auto r = c.Post("/api/quit", s.auth(), "{}", "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "{\"ok\":true}\n");
  // The reply is already here, so quitting must still be pending; it may follow within two
  // seconds.
  EXPECT_FALSE(quit.load());
  EXPECT_TRUE(waitUntil([&] { return quit.load(); }, 2000));
}

// 24 random bytes at two digits each make 48. Two empty strings are equal, as there is no byte to
// differ.
TEST(Token, FortyEightLowercaseHexDigitsNewEachTime) {
  std::string a = newToken(), b = newToken();
  EXPECT_EQ(a.size(), 48u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
  EXPECT_TRUE(sameSecret(a, a));
  EXPECT_FALSE(sameSecret(a, b));
  EXPECT_FALSE(sameSecret(a, a.substr(0, 47)));
  EXPECT_TRUE(sameSecret("", ""));
}

// Holds 16 workers inside an operation and checks that pages are still answered, which needs a
// pool that starts more workers when none is free.
TEST(Router, SixteenBlockedOperationsLeavePagesAnswered) {
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  int blocked = 0;
  ApiServer s([] {}, [&](Router& r) {
    r.api("/api/block", [&](Context&, const ApiRequest&) {
      std::unique_lock<std::mutex> lock(mu);
      ++blocked;
      cv.notify_all();
      // Waiting gives the mutex up, so the other operations can enter and be counted.
      cv.wait(lock, [&] { return release; });
      return Result::ok();
    });
  });
  std::vector<std::thread> callers;
  // However the test ends, the blocked operations are let go and their callers joined.
  struct Release {
    std::mutex& mu;
    std::condition_variable& cv;
    bool& release;
    std::vector<std::thread>& callers;
    // The guard is declared last and so destroyed first, while the server and the shared state
    // still exist. The inner scope gives the mutex up before the joins, since the woken operations
    // need it to return.
    ~Release() {
      {
        std::lock_guard<std::mutex> lock(mu);
        release = true;
      }
      cv.notify_all();
      for (auto& t : callers) t.join();
    }
  } guard{mu, cv, release, callers};
  for (int i = 0; i < 16; ++i)
    callers.emplace_back([&] {
      auto c = s.client();
      // Longer than the 60 s wait below, so a caller does not give up while the others are still
      // arriving.
      c.set_read_timeout(120, 0);
      c.Post("/api/block", s.auth(), "{}", "application/json");
    });
  {
    std::unique_lock<std::mutex> lock(mu);
    // A failed ASSERT returns from the test at once; the lock ends with this scope, before the
    // guard's destructor takes the same mutex.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return blocked == 16; })) << blocked;
  }
  // Browsers keep several connections open at once; each must still get an answer.
  for (int i = 0; i < 8; ++i) {
    auto c = s.client();
    c.set_read_timeout(30, 0);
    auto page = c.Get("/");
    ASSERT_TRUE(page) << i;
    EXPECT_EQ(page->status, 200);
    auto alive = c.Get("/alive");
    ASSERT_TRUE(alive);
    EXPECT_EQ(alive->status, 204);
  }
}

TEST(Router, AnUnexpectedExceptionIsAPlain500WithoutItsText) {
  ApiServer s([] {}, [](Router& r) {
    // The return type is spelled out because a body that only throws would be deduced as void.
    r.api("/api/throw", [](Context&, const ApiRequest&) -> Result { throw std::runtime_error("secret detail"); });
  });
  auto c = s.client();
  auto r = c.Post("/api/throw", s.auth(), "{}", "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 500);
  EXPECT_EQ(r->body.find("secret"), std::string::npos);
}

TEST(Router, GositeOpensTheSiteHomePageInTheDefaultBrowserAtMostOnceASecond) {
  TempDir bin;
  writeFakes(bin.path());
  // PATH is replaced, not extended, so a lookup by name finds only the fakes, which record their
  // calls.
  setenv("PATH", bin.path().c_str(), 1);
  ApiServer s;
  auto c = s.client();
  auto opened = [&] {
    std::string calls = readFile(bin.file("xdg-open.calls"));
    int n = 0;
    // Each recorded call ends with a "--" line; stepping 3 characters on passes the marker just
    // found.
    for (std::size_t at = calls.find("--\n"); at != std::string::npos; at = calls.find("--\n", at + 3)) ++n;
    return n;
  };
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i) {
    auto r = c.Get("/gosite");  // no token needed
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 204);
  }
  // All 20 requests must fall within one second, or a second opening would be legitimate and the
  // count below would mean nothing.
  ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  ASSERT_TRUE(waitUntil([&] { return opened() >= 1; }, 5000));
  // Waits until 1.1 s after the start, not for 1.1 s more. If that moment has passed, the duration
  // is negative and the sleep returns at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100) - (std::chrono::steady_clock::now() - start));
  // Comparing the whole record proves that the 20 requests opened the site once.
  EXPECT_EQ(readFile(bin.file("xdg-open.calls")), "https://tikora.example/\n--\n");
  // A second later the site opens again.
  auto r = c.Get("/gosite");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 204);
  EXPECT_TRUE(waitUntil([&] { return opened() == 2; }, 5000));
}
