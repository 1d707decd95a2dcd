/*
 * Checks the job table first on its own, with a hand-moved clock and small byte bounds, then
 * through a running server. The server tests post a body to /api/print, read the job id out of the
 * address a fake browser recorded, and fetch /kit with that id. The id travels only through the
 * recorded command line, so a test must wait for the window before it can ask for the page.
 */
#include "print/jobs.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/appinfo.h"
#include "base/secret.h"
#include "print/print_api.h"
#include "support/api_server.h"
#include "support/host_process.h"
#include "support/temp_dir.h"
#include "support/wait.h"

using namespace std::chrono_literals;

namespace {

// A clock the test moves by hand.
struct HandClock {
  std::chrono::steady_clock::time_point t = std::chrono::steady_clock::time_point{} + 1000h;
  JobTable::Clock fn() {
    // The function keeps a pointer to this object, so the clock must outlive the table's use of
    // it; a change to t is seen at the next add.
    return [this] { return t; };
  }
};

}  // namespace

// The first job is exactly 7200 s old at the second add, and pruning needs an age greater than the
// lifetime, so it stays. At the third add it is 7201 s old and goes, while the second job is 1 s
// old.
TEST(JobTable, AJobLivesTwoHoursAndIsPrunedOnlyByALaterAdd) {
  HandClock clock;
  JobTable jobs;
  jobs.setClock(clock.fn());
  std::string old = jobs.add(std::string("1"), std::nullopt);
  clock.t += 7200s;
  std::string exact = jobs.add(std::string("2"), std::nullopt);
  ASSERT_NE(jobs.get(old), nullptr) << "exactly two hours old stays";
  clock.t += 1s;
  // Looking a job up never ages it out: only adding prunes.
  ASSERT_NE(jobs.get(old), nullptr);
  EXPECT_EQ(*jobs.get(old)->data, "1");
  jobs.add(std::nullopt, std::nullopt);
  EXPECT_EQ(jobs.get(old), nullptr);
  EXPECT_NE(jobs.get(exact), nullptr);
}

TEST(JobTable, UnknownIdsAndWhatAJobKeeps) {
  JobTable jobs;
  // The space after the JSON is deliberate input: the stored text must come back byte for byte,
  // not parsed and rewritten. The empty parts list must also stay distinct from no list at all.
  std::string a = jobs.add(std::string(R"({"plan":{"name":"x"}} )"), std::vector<std::string>{});
  std::string b = jobs.add(std::nullopt, std::nullopt);
  EXPECT_NE(a, b);
  for (const std::string& id : {a, b}) {
    EXPECT_EQ(id.size(), 20u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
  for (const char* unknown : {"", "0", "00000000000000000000"}) EXPECT_EQ(jobs.get(unknown), nullptr) << unknown;
  auto ja = jobs.get(a);
  ASSERT_NE(ja, nullptr);
  EXPECT_EQ(*ja->data, R"({"plan":{"name":"x"}} )");
  ASSERT_TRUE(ja->parts.has_value());
  EXPECT_TRUE(ja->parts->empty());
  auto jb = jobs.get(b);
  EXPECT_FALSE(jb->data.has_value());
  EXPECT_FALSE(jb->parts.has_value());
}

// Each job of 2000 characters counts 256 + 2000 = 2256 bytes. Four make 9024 and fit in 10000; a
// fifth would make 11280, so one is dropped and the total is 9024 again.
TEST(JobTable, TheByteBoundDropsTheOldestFirstAndNeverTheNewJob) {
  JobTable jobs(10000);
  std::vector<std::string> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(jobs.add(std::string(2000, 'a' + i), std::nullopt));
  EXPECT_LE(jobs.bytes(), 10000u);
  for (const auto& id : ids) EXPECT_NE(jobs.get(id), nullptr);
  // The fifth no longer fits beside the four: the first one made goes.
  std::string fifth = jobs.add(std::string(2000, 'e'), std::nullopt);
  EXPECT_EQ(jobs.get(ids[0]), nullptr);
  for (int i = 1; i < 4; ++i) EXPECT_NE(jobs.get(ids[i]), nullptr) << i;
  // Parts count too.
  std::string parted = jobs.add(std::nullopt, std::vector<std::string>{std::string(3000, 'p'), std::string(1000, 'q')});
  // The parted job counts 256 + 4000 bytes plus two string objects. Beside the 9024 already held
  // that is over 13000, and dropping one job still leaves over 11000, so two must go.
  EXPECT_EQ(jobs.get(ids[1]), nullptr);
  EXPECT_EQ(jobs.get(ids[2]), nullptr);
  EXPECT_NE(jobs.get(ids[3]), nullptr);
  EXPECT_NE(jobs.get(parted), nullptr);
  // A job larger than the bound alone is still kept; everything older makes room for it.
  std::string huge = jobs.add(std::string(50000, 'h'), std::nullopt);
  // The dropping loop stops at an empty table, so the job is stored although its 50256 bytes
  // exceed the bound.
  EXPECT_NE(jobs.get(huge), nullptr);
  for (const auto& id : {ids[3], fifth, parted}) EXPECT_EQ(jobs.get(id), nullptr);
  // A job returned earlier stays whole for whoever holds it.
  auto held = jobs.get(huge);
  jobs.add(std::string(20000, 'n'), std::nullopt);
  // Dropping releases only the table's share of the job; the pointer in held keeps the text alive.
  EXPECT_EQ(jobs.get(huge), nullptr);
  EXPECT_EQ(held->data->size(), 50000u);
}

// A job without texts still counts 256 bytes, so at most 390 fit (99840 bytes) out of the 5000
// added. The lower limit shows that only as many are dropped as needed, not the whole table.
TEST(JobTable, EmptyJobsCountTooSoTheirNumberIsBounded) {
  JobTable jobs(100000);
  for (int i = 0; i < 5000; ++i) jobs.add(std::nullopt, std::nullopt);
  EXPECT_LE(jobs.bytes(), 100000u);
  EXPECT_GT(jobs.bytes(), 50000u);
}

TEST(JobTable, ConcurrentAddsAndLookups) {
  JobTable jobs;
  std::vector<std::thread> threads;
  // Sized before the threads start, and each thread appends only to its own list, so the lists
  // need no lock.
  std::vector<std::vector<std::string>> ids(8);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // The number is unique to each job, as i stays below 1000, so a mixed-up lookup would show
        // in the text compared below.
        ids[t].push_back(jobs.add(std::to_string(t * 1000 + i), std::nullopt));
        EXPECT_NE(jobs.get(ids[t].back()), nullptr);
      }
    });
  for (auto& th : threads) th.join();
  std::set<std::string> all;
  for (int t = 0; t < 8; ++t)
    for (int i = 0; i < 200; ++i) {
      all.insert(ids[t][i]);
      EXPECT_EQ(*jobs.get(ids[t][i])->data, std::to_string(t * 1000 + i));
    }
  // 8 threads with 200 jobs each: a smaller set would mean that an id was given out twice.
  EXPECT_EQ(all.size(), 1600u);
}

namespace {

// The router on a loopback port, with a recording browser and opener first on PATH.
class PrintApi : public ::testing::Test {
 protected:
  void SetUp() override { actAsUser(home); }
  // path was read when the fixture was constructed, before SetUp ran, so this also undoes a PATH
  // that a test set for itself.
  void TearDown() override { setenv("PATH", path.c_str(), 1); }
  const std::string path = std::getenv("PATH");

  httplib::Result print(const std::string& body) {
    return server.client().Post("/api/print", server.auth(), body, "application/json");
  }
  // The job id from the n-th recorded window (waiting for it), checking the window's switches.
  std::string windowJob(std::size_t n = 1) {
    // Failures come back as text that is no valid id, because the ASSERT macros cannot be used in
    // a function that returns a value; the caller's next check then fails.
    std::vector<std::vector<std::string>> calls;
    // The list is read anew at each poll, and the last reading stays in calls for the code below.
    waitUntil([&] { return (calls = recorded("chromium")).size() >= n; }, 5000);
    if (calls.size() < n) return "no window";
    const auto& args = calls[n - 1];
    const std::string prefix = "--app=http://" + server.addr() + "/kit?auto=1&job=";
    if (args.empty() || args[0].rfind(prefix, 0) != 0) return "bad address";
    EXPECT_NE(std::find(args.begin(), args.end(), "--window-size=1000,800"), args.end());
    return args[0].substr(prefix.size());
  }
  std::vector<std::vector<std::string>> recorded(const std::string& fake) {
    return recordedCalls(home.file("bin/" + fake + ".calls"));
  }
  httplib::Result kit(const std::string& query, const std::string& host = "") {
    // Without a host the client sends its own Host header, the address it connects to.
    httplib::Headers h;
    if (!host.empty()) h.emplace("Host", host);
    return server.client().Get("/kit" + query, h);
  }
  // The page's data and parts as the page's script receives them.
  static std::pair<std::string, std::string> values(const std::string& page) {
    // Cuts out what lies between the two markers and splits it at the last "), ". For
    // Core.kitParts(Core.unpack({"plan":{}}), null) that gives {"plan":{}} and null. Parts holding
    // "), " themselves would be split in the wrong place.
    const std::string open = "Core.kitParts(Core.unpack(", close = ");\n  document.title";
    std::size_t b = page.find(open), e = page.find(close);
    if (b == std::string::npos || e == std::string::npos) return {"missing", ""};
    std::string args = page.substr(b + open.size(), e - b - open.size());
    std::size_t split = args.rfind("), ");
    return {args.substr(0, split), args.substr(split + 3)};
  }

  // Declared before the server, so it is constructed first and destroyed last.
  TempDir home;
  ApiServer server;
};

}  // namespace

TEST_F(PrintApi, AJobOpensAPrintWindowOnItsPage) {
  auto r = print(R"({"data":{"plan":{"name":"שיעור"}},"parts":[]})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "{\"ok\":true}\n");
  std::string id = windowJob();
  auto page = kit("?auto=1&job=" + id);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(page->get_header_value("X-Frame-Options"), "DENY");
  EXPECT_EQ(page->get_header_value("Cache-Control"), "no-store");
  EXPECT_EQ(values(page->body), std::make_pair(std::string(R"({"plan":{"name":"שיעור"}})"), std::string("[]")));
  // Reloading, or a second window without auto, shows the same page again.
  auto again = kit("?job=" + id);
  EXPECT_EQ(again->status, 200);
  // Serving a page does not use up its job, and the auto switch changes nothing in the page
  // itself.
  EXPECT_EQ(again->body, page->body);
}

TEST_F(PrintApi, DataAndPartsReachThePageAsTheyWereSent) {
  struct Case {
    std::string body, data, parts;
  } cases[] = {
      {R"({"parts":["a","ב"]})", "null", R"(["a","ב"])"},
      {R"({"data":null})", "null", "null"},
      {R"({})", "null", "null"},
      {"null", "null", "null"},
      {R"({"DATA":[1, 2.50,"x"] ,"Parts":null,"name":5})", R"([1, 2.50,"x"])", "null"},
      {R"({"data":"</script><b>__TOKEN__ __DATA__","parts":["</script>"]})",
       R"("\u003c/script>\u003cb>__TOKEN__ __DATA__")", R"(["\u003c/script>"])"},
      {"{\"data\":\"\xe2\x80\xa8\"}", "\"\\u2028\"", "null"},
  };
  // The recorder's list grows over the whole test, so the n-th body belongs to the n-th window.
  std::size_t n = 0;
  for (const auto& c : cases) {
    auto r = print(c.body);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << c.body;
    auto page = kit("?job=" + windowJob(++n));
    ASSERT_EQ(page->status, 200);
    EXPECT_EQ(values(page->body), std::make_pair(c.data, c.parts)) << c.body;
  }
}

TEST_F(PrintApi, BadBodiesMakeNoJobAndNoWindow) {
  // Parts must be a list holding nothing but strings: a null inside it is refused, though null in
  // place of the whole list is accepted.
  for (const char* body : {"", "{", "[]", "5", R"({"parts":"a"})", R"({"parts":[1]})", R"({"parts":{}})",
                           R"({"parts":["a",null]})", R"({"data":})"}) {
    auto r = print(body);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << body;
    EXPECT_EQ(r->body, "{\"error\":\"המידע שנשלח לא תקין\"}\n") << body;
  }
  auto get = server.client().Get("/api/print", server.auth());
  EXPECT_EQ(get->status, 400);
  // That no window opens cannot be waited for, so a fixed pause gives a wrongly started one time
  // to be recorded.
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(recorded("chromium").empty());
}

TEST_F(PrintApi, WithoutABrowserTheDefaultOpenerGetsTheAddress) {
  TempDir bare;
  writeFakes(bare.path());
  unlink(bare.file("chromium").c_str());
  // PATH holds this one directory alone, so a real browser installed on the machine cannot be
  // found; TearDown puts the old value back.
  setenv("PATH", bare.path().c_str(), 1);
  ASSERT_EQ(print("{}")->status, 200);
  std::string calls;
  waitUntil([&] { return !(calls = readFile(bare.file("xdg-open.calls"))).empty(); }, 5000);
  EXPECT_EQ(calls.rfind("http://" + server.addr() + "/kit?auto=1&job=", 0), 0u) << calls;
  EXPECT_EQ(calls.size(), std::string("http://" + server.addr() + "/kit?auto=1&job=").size() + 20 + 4);
}

TEST_F(PrintApi, UnknownJobsGet404WithTheMessage) {
  ASSERT_EQ(print("{}")->status, 200);
  std::string id = windowJob();
  // A real id must match whole and under the exact key: neither an added character nor "Job" with
  // a capital finds it.
  for (const std::string& q : {std::string(""), std::string("?job="), std::string("?auto=1"),
                               std::string("?job=00000000000000000000"), "?job=" + id + "x",
                               "?Job=" + id, "?job=nothing&job=" + id}) {
    auto r = kit(q);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404) << q;
    EXPECT_EQ(r->body, "החלון הזה כבר לא פעיל. אפשר לפתוח אותו שוב מהתוכנה.\n") << q;
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/plain; charset=utf-8");
  }
  // The first job value counts; the path must be exactly /kit.
  EXPECT_EQ(kit("?job=" + id + "&job=nothing")->status, 200);
  EXPECT_EQ(server.client().Get("/kit/?job=" + id)->status, 404);
  // This is the router's general answer, not the message of the print page, so the request never
  // reached the job lookup.
  EXPECT_EQ(server.client().Get("/kit/?job=" + id)->body, "404 page not found\n");
  // Another Host is refused before the job is looked up.
  auto other = kit("?job=" + id, "localhost:" + std::to_string(server.port()));
  // The port is right and the job exists; the host name alone gets the request refused.
  EXPECT_EQ(other->status, 403);
  EXPECT_EQ(other->body, "forbidden\n");
}

TEST_F(PrintApi, AJobPrunedAfterTwoHoursAnswers404) {
  std::chrono::steady_clock::time_point t = std::chrono::steady_clock::now();
  std::mutex mu;
  // The server calls this from its own threads, hence the lock around t.
  server.ctx().jobs->setClock([&] {
    std::lock_guard lock(mu);
    return t;
  });
  ASSERT_EQ(print("{}")->status, 200);
  std::string id = windowJob();
  {
    // The lock must be released before the next request: adding a job reads the clock, so a server
    // thread would wait for mu while the test waited for its answer.
    std::lock_guard lock(mu);
    t += 7201s;
  }
  EXPECT_EQ(kit("?job=" + id)->status, 200) << "no job added since: still served";
  ASSERT_EQ(print("{}")->status, 200);
  // The second print added a job and so pruned the first, by then 7201 s old.
  EXPECT_EQ(kit("?job=" + id)->status, 404);
  EXPECT_EQ(kit("?job=" + windowJob(2))->status, 200);
  // The clock refers to t and mu, which end with this test body, while the server lives on until
  // the fixture is destroyed.
  server.ctx().jobs->setClock({});
}

TEST_F(PrintApi, ThePrintPageNeverCarriesTheToken) {
  // Even where the page's own texts ask for it, the print page gets no token.
  const AppInfo saved = server.ctx().app;
  AppInfo info = saved;
  // Static storage keeps both changed texts alive until the process ends, so nothing that refers
  // to them can dangle.
  static const std::string kitText = std::string(info.KitPage) + "<!-- __TOKEN__ __BASEJS__ -->";
  static const std::string core = std::string(info.CoreScript) + "\nvar T = '__TOKEN__';";
  info.KitPage = kitText;
  info.CoreScript = core;
  server.ctx().app = (info);
  ASSERT_EQ(print(R"({"data":"__TOKEN__"})")->status, 200);
  auto page = kit("?job=" + windowJob());
  ASSERT_EQ(page->status, 200);
  EXPECT_EQ(page->body.find(server.token()), std::string::npos);
  // The placeholder in the script is filled with an empty text, while the same word inside the
  // job's data, checked next, stays as sent.
  EXPECT_NE(page->body.find("var T = '';"), std::string::npos);
  EXPECT_NE(page->body.find("Core.unpack(\"__TOKEN__\")"), std::string::npos) << "data is never expanded";
  server.ctx().app = (saved);
}

TEST_F(PrintApi, TheServedPrintPageIsTheTemplateFilled) {
  ASSERT_EQ(print(R"({"data":{"plan":{}}})")->status, 200);
  auto page = kit("?job=" + windowJob());
  const std::string& b = page->body;
  // Searching backwards from position 0 can match only there, so this checks how the page begins.
  EXPECT_EQ(b.rfind("<!doctype html>\n<html lang=\"he\" dir=\"rtl\" translate=\"no\">", 0), 0u);
  for (const char* want : {"<meta charset=\"utf-8\">", "<meta name=\"google\" content=\"notranslate\">",
                           "<title>טיקורה</title>", "<link rel=\"icon\" type=\"image/png\" href=\"data:image/png;base64,",
                           "<style id=\"kitcss\"></style>", "kitParts: kitParts"})
    EXPECT_NE(b.find(want), std::string::npos) << want;
  // No placeholder may be left unfilled, and the last two texts must not occur in the print page
  // at all.
  for (const char* gone : {"__TITLE__", "__LOGO__", "__CORE__", "__DATA__", "__PARTS__", "var TOKEN", "Base.api"})
    EXPECT_EQ(b.find(gone), std::string::npos) << gone;
}
