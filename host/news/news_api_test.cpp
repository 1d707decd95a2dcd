// /api/news and /api/adseen through the real router, against a local site and a temporary
// configuration folder.
#include "news/news_api.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "stored/prefs_file.h"
#include "news/news.h"
#include "support/api_server.h"
#include "support/https_site.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

const char* versionPath = "/apps/tikora-app/version.json";
const char* adsPath = "/apps/tikora-app/ads.json";
// The whole reply body with its final newline, as the tests compare it byte for byte.
const std::string badInputJSON = "{\"error\":\"המידע שנשלח לא תקין\"}\n";

// Joins a temporary home, a local site and a running server for each test. Member order matters:
// the channel's clock reads secs, and the server uses the channel, so the server is declared last
// of them and destroyed first.
class NewsApi : public ::testing::Test {
 protected:
  // Runs after the members are built, so the server already exists when the folder is chosen. The
  // variables belong to the whole process, so each test points them at its own folder.
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", home.file(".config").c_str(), 1);
    setenv("HOME", home.path().c_str(), 1);
    site.set(versionPath, {200, R"({"version":"1.1","url":"https://dl.example/","notes":"N"})"});
    site.set(adsPath, {200, R"({"ads":[{"id":"a","text":"A"},{"id":"b","text":"B"},{"id":"c","text":"C"}]})"});
  }

  std::string prefsFile() const { return home.file(".config/ZorvekTikora/prefs.json"); }
  // Takes the same lock as the operations, because loadPrefs is also called on the server's
  // threads.
  Prefs prefs() {
    std::lock_guard lock(server.ctx().prefsLock);
    return loadPrefs(server.ctx());
  }

  httplib::Result news(ApiServer& s) { return s.client().Get("/api/news", s.auth()); }
  httplib::Result adseen(ApiServer& s, const std::string& body) {
    return s.client().Post("/api/adseen", s.auth(), body, "application/json");
  }

  TempDir home;
  HttpsSite site;
  // Atomic because the channel reads it on server threads while the test moves it.
  std::atomic<long long> secs{1000000};
  // The slug keeps its default, which versionPath and adsPath rely on.
  news::Channel channel{news::Site{site.base(), testCerts().ca, "1.0.0"},
                        news::Clock{[this] { return std::chrono::steady_clock::time_point(std::chrono::seconds(secs.load())); },
                                    [] { return std::string("2030-05-15"); }}};
  ApiServer server;
  // An initializer run for its side effect: it puts the fixture's channel in the server's context
  // before a test can send a request.
  const bool onChannel = (server.ctx().news = &channel, true);
};

}  // namespace

// An id is hidden only when its stored value is true: "b" goes, while "c", stored as false, stays.
TEST_F(NewsApi, RepliesTheRecordWithoutTheClosedAnnouncementsAndLeavesTheCacheWhole) {
  writeFile(prefsFile(), R"({"accepted":true,"seen":{"b":true,"c":false}})");
  auto r = news(server);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body,
            R"({"latest":"1.1","url":"https://dl.example/","notes":"N","newer":true,"ads":[{"id":"a","text":"A"},)"
            R"({"id":"c","text":"C"}]})"
            "\n");

  ASSERT_EQ(adseen(server, R"({"id":"a"})")->status, 200);
  ASSERT_EQ(adseen(server, R"({"id":"c"})")->status, 200);
  EXPECT_EQ(news(server)->body, R"({"latest":"1.1","url":"https://dl.example/","notes":"N","newer":true,"ads":[]})" "\n");

  // Filtering leaves the cached record as it was.
  std::filesystem::remove(prefsFile());
  EXPECT_NE(news(server)->body.find(R"("ads":[{"id":"a","text":"A"},{"id":"b","text":"B"},{"id":"c","text":"C"}])"),
            std::string::npos);
  // Four news replies came from one pair of requests, so the announcement that reappeared can only
  // have come from the cache.
  EXPECT_EQ(site.count(versionPath), 1);
  EXPECT_EQ(site.count(adsPath), 1);
}

TEST_F(NewsApi, AFailedCheckIsRepliedAndNotRepeatedForThirtyMinutes) {
  site.set(versionPath, {404, ""});
  site.set(adsPath, {500, ""});
  const std::string failed = R"({"latest":"","url":"","newer":false,"ads":[],"error":true})" "\n";
  EXPECT_EQ(news(server)->body, failed);
  secs += 1799;
  EXPECT_EQ(news(server)->body, failed);
  EXPECT_EQ(site.count(versionPath), 1);
  EXPECT_EQ(site.count(adsPath), 1);
  // The age is now exactly 1800 seconds. The cache needs an age below cacheLife, so this call goes
  // back to the site.
  secs += 1;
  news(server);
  EXPECT_EQ(site.count(versionPath), 2);
  EXPECT_EQ(site.count(adsPath), 2);
}

TEST_F(NewsApi, TwoAtOnceMakeOnePairOfRequestsAndClosingStaysFreeMeanwhile) {
  // The last field holds the reply back until release(), which keeps the first check inside its
  // version request.
  site.set(versionPath, {200, R"({"version":"1.1"})", true});
  // The bodies of the two replies; empty when a request failed.
  std::string first, second;
  auto ask = [&](std::string& out) {
    auto r = news(server);
    if (r && r->status == 200) out = r->body;
  };
  std::thread a([&] { ask(first); });
  // Makes sure the first caller is already at the site, and so holds the news lock, before the
  // second one starts.
  ASSERT_TRUE(site.waitForCount(versionPath, 1));
  std::thread b([&] { ask(second); });
  // A second check that did not wait for the first would reach the site meanwhile.
  EXPECT_FALSE(site.waitForCount(versionPath, 2, 500ms));
  // The check holds only the news lock: the preferences stay free while it runs.
  auto closed = adseen(server, R"({"id":"x"})");
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->status, 200);
  EXPECT_EQ(site.count(adsPath), 0);  // the first check is still waiting for the version
  site.release();
  a.join();
  b.join();
  // The version document names no url, so the site's home address stands in for it.
  EXPECT_EQ(first, R"({"latest":"1.1","url":")" + site.base() +
                       R"(/","newer":true,"ads":[{"id":"a","text":"A"},{"id":"b","text":"B"},{"id":"c","text":"C"}]})"
                       "\n");
  EXPECT_EQ(second, first);
  EXPECT_EQ(site.count(versionPath), 1);
  EXPECT_EQ(site.count(adsPath), 1);
}

TEST_F(NewsApi, AdSeenRecordsIdsShorterThanEightyBytesAndWritesEitherWay) {
  // The limit counts bytes, not characters: each letter takes two, so 39 letters make 78 bytes and
  // are kept, while 40 make 80 and are not.
  std::string h39, h40;
  for (int i = 0; i < 39; ++i) h39 += "א";
  h40 = h39 + "א";
  struct Case {
    std::string what, id;
    bool recorded;
  } cases[] = {
      {"short", "x", true},
      {"79 bytes", std::string(79, 'q'), true},
      {"80 bytes", std::string(80, 'r'), false},
      {"78 bytes of Hebrew", h39, true},
      {"80 bytes of Hebrew", h40, false},
      {"empty", "", false},
  };
  for (const auto& k : cases) {
    // Starting without a file makes the checks below exact: the file must come from this request,
    // and seen can hold at most this one id.
    std::filesystem::remove(prefsFile());
    auto r = adseen(server, nlohmann::json{{"id", k.id}}.dump());
    ASSERT_TRUE(r) << k.what;
    EXPECT_EQ(r->status, 200) << k.what;
    EXPECT_EQ(r->body, "{\"ok\":true}\n") << k.what;
    EXPECT_TRUE(fileExists(prefsFile())) << k.what;  // written back even when nothing changed
    Prefs p = prefs();
    EXPECT_EQ(p.seen.count(k.id) == 1, k.recorded) << k.what;
    EXPECT_EQ(p.seen.size(), k.recorded ? 1u : 0u) << k.what;
  }

  // Acceptance of the terms and earlier ids survive; the name matches in any case.
  writeFile(prefsFile(), R"({"accepted":true,"seen":{"old":true}})");
  EXPECT_EQ(adseen(server, R"({"ID":"new"})")->status, 200);
  Prefs p = prefs();
  EXPECT_TRUE(p.accepted);
  EXPECT_EQ(p.seen, (std::map<std::string, bool>{{"new", true}, {"old", true}}));
}

TEST_F(NewsApi, AdSeenRefusesABodyThatIsNotAnIdRecord) {
  for (const char* body : {"", "not json", R"({"id":5})", R"({"id":["a"]})", "[1]", R"("a")"}) {
    auto r = adseen(server, body);
    ASSERT_TRUE(r) << body;
    EXPECT_EQ(r->status, 400) << body;
    EXPECT_EQ(r->body, badInputJSON) << body;
  }
  // These bodies are refused before the preferences are loaded or saved, so no file appears.
  EXPECT_FALSE(fileExists(prefsFile()));
  // A record without an id records nothing but is no error.
  for (const char* body : {"null", "{}", R"({"id":null})"}) EXPECT_EQ(adseen(server, body)->status, 200) << body;
}

TEST_F(NewsApi, AFailedWriteOfThePreferencesIsTheReply) {
  // A file where the configuration folder should be: nothing can be written below it.
  writeFile(home.file(".config/ZorvekTikora"), "in the way");
  auto r = adseen(server, R"({"id":"a"})");
  ASSERT_TRUE(r);
  // A failed save is replied with the same status as bad input; the error text is what tells them
  // apart.
  EXPECT_EQ(r->status, 400);
  auto reply = nlohmann::json::parse(r->body);
  ASSERT_TRUE(reply.contains("error"));
  EXPECT_FALSE(reply["error"].get<std::string>().empty());
}

// Each request loads the whole file, adds its id and writes it back. Were prefsLock not held
// across all three steps, two requests could start from the same state and one id would be lost.
TEST_F(NewsApi, ClosingInQuickSuccessionRecordsEveryId) {
  std::vector<std::thread> closers;
  for (int i = 0; i < 8; ++i) {
    closers.emplace_back([this, i] {
      auto r = adseen(server, "{\"id\":\"ad" + std::to_string(i) + "\"}");
      EXPECT_TRUE(r && r->status == 200);
    });
  }
  for (auto& t : closers) t.join();
  EXPECT_EQ(prefs().seen.size(), 8u);
}

// Stands outside the fixture and sets no channel of its own, so it covers the routes as ApiServer
// brings them.
TEST(NewsRoutes, TheProgramRegistersBothOperations) {
  TempDir home;
  setenv("XDG_CONFIG_HOME", home.file(".config").c_str(), 1);
  ApiServer s;
  auto r = s.client().Post("/api/adseen", s.auth(), R"({"id":"z"})", "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  // Without a token the news operation is guarded like every other; no site is asked.
  auto n = s.client().Get("/api/news");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->status, 403);
}
