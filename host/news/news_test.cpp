// The site channel: version comparison, announcement ids, the site fetch and its cache.
#include "news/news.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "base/clock.h"
#include "support/https_site.h"

namespace {

using namespace std::chrono_literals;

const char* versionPath = "/apps/tikora-app/version.json";
const char* adsPath = "/apps/tikora-app/ads.json";
const std::string today = "2030-05-15";

// A clock the test moves by hand; today is fixed.
struct HandClock {
  // Atomic because some tests call fetchNews from two threads, each of which reads the clock.
  std::atomic<long long> secs{1000000};
  // The first function keeps a pointer to this object, so a HandClock must outlive every channel
  // that uses its clock. The tests declare it before the channel for that reason.
  news::Clock clock() {
    return {[this] { return std::chrono::steady_clock::time_point(std::chrono::seconds(secs.load())); },
            [] { return today; }};
  }
};

// Every version in these tests is compared with the "1.0.0" given here. The slug is left at its
// default, which the two paths above contain.
news::Site siteAt(const std::string& base) { return {base, testCerts().ca, "1.0.0"}; }

// One fetch by a fresh channel, so that no cache is involved.
news::News fetchOnce(const std::string& base) {
  HandClock hand;
  news::Channel ch(siteAt(base), hand.clock());
  return ch.fetchNews();
}

// Compares as text, so the order of the members and the leaving out of empty ones are checked
// along with the values.
std::string adsJSON(const news::News& n) { return news::toJSON(n)["ads"].dump(); }

// A body over the limit that would be valid JSON if read whole.
std::string hugeVersion() { return R"({"version":"9.9.9","pad":")" + std::string(2 * 1048576, 'x') + "\"}"; }

}  // namespace

// Reading stops at the first character that is not a digit, so "1.2b" counts as 1, 2, 0, while
// "-1", " 2" and "a2" all start with 0. An empty piece is 0 too, which makes "1..1" read as 1, 0,
// 1. A fourth number is ignored.
TEST(NewerThan, ComparesTheFirstThreeNumbersAsAtoiReadsThem) {
  struct Case {
    const char* a;
    const char* b;
    bool newer;
  } cases[] = {
      {"1.0.10", "1.0.0", true},  {"1.1", "1.0.0", true},     {"1.0.0.5", "1.0.0", false},
      {"0.9.9", "1.0.0", false},  {"1.2b", "1.0.0", true},    {"-1", "1.0.0", false},
      {"1.0.0", "1.0.0", false},  {"1.0", "1.0.0", false},    {"1.0.1", "1.0", true},
      {"2", "1.9.9", true},       {"1.0.0", "1.0.10", false}, {"1.12b.0", "1.12.0", false},
      {"", "", false},            {"1", "", true},            {" 2", "1", false},
      {"a2", "0", false},         {"1..1", "1.0.0", true},    {"10.0.0", "9.99.99", true},
      {"1.0.0.9", "1.0.0.1", false},
  };
  for (const auto& k : cases) EXPECT_EQ(news::newerThan(k.a, k.b), k.newer) << k.a << " vs " << k.b;
}

// The pairs around each border matter most: 999999 has exponent 5 and stays plain, 1000000 has 6
// and does not; 0.0001 has -4 and stays plain, 0.00001 has -5 and does not. The last value cannot
// be held by a double, so the even neighbour ending in 992 is what gets printed.
TEST(NumberText, ShortestDigitsWithExponentFromAMillionAndBelowATenThousandth) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {
      {7, "7"},
      {2.5, "2.5"},
      {1000000, "1e+06"},
      {12345678, "1.2345678e+07"},
      {0.00001, "1e-05"},
      {999999, "999999"},
      {123456.5, "123456.5"},
      {1234567, "1.234567e+06"},
      {0.0001, "0.0001"},
      {0.00012, "0.00012"},
      {0.000015, "1.5e-05"},
      {0.1 + 0.2, "0.30000000000000004"},
      {100, "100"},
      {0, "0"},
      {-3, "-3"},
      {-2500000, "-2.5e+06"},
      {1e100, "1e+100"},
      {1.5e-300, "1.5e-300"},
      {9007199254740993.0, "9.007199254740992e+15"},
  };
  for (const auto& k : cases) EXPECT_EQ(news::numberText(k.v), k.text) << k.text;
}

// The limit counts characters, whatever their size: "ab" and one Hebrew letter are three
// characters in four bytes, and all four are kept at a limit of 3.
TEST(Bounded, CutsAtTheLimitBetweenCharacters) {
  const std::string alef = "\xD7\x90", smile = "\xF0\x9F\x98\x80", euro = "\xE2\x82\xAC";
  auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  struct Case {
    std::string what, in;
    std::size_t limit;
    std::string want;
  } cases[] = {
      {"empty", "", 3, ""},
      {"shorter", "ab", 3, "ab"},
      {"exactly the limit", "abc", 3, "abc"},
      {"one over", "abcd", 3, "abc"},
      {"Hebrew, two bytes each", times(alef, 5), 3, times(alef, 3)},
      {"four bytes each", times(smile, 4), 2, times(smile, 2)},
      {"a Hebrew letter across the byte limit", "ab" + alef + "c", 3, "ab" + alef},
      {"a four-byte character last", "a" + euro + smile + "z", 3, "a" + euro + smile},
      {"a limit of none", "abc", 0, ""},
      {"the site limit", std::string(6000, 'w'), news::siteTextLimit, std::string(news::siteTextLimit, 'w')},
      {"the site limit in Hebrew", times(alef, 6000), news::siteTextLimit, times(alef, news::siteTextLimit)},
  };
  for (const auto& k : cases) EXPECT_EQ(news::bounded(k.in, k.limit), k.want) << k.what;
  // Leaves the limit out to check the default argument.
  EXPECT_EQ(news::bounded(std::string(400, 'a')), std::string(news::siteTextLimit, 'a'));
}

// The expected values follow the member order of Ad: id, title, text, link, label, until. In the
// first case body wins over text and linkText over label; the third shows that an empty string
// gives way just as a missing member does. A null document counts as a record with nothing in it,
// whereas a list or a bare string is refused.
TEST(Ad, TakesIdTextAndLabelByTheirRules) {
  struct Case {
    const char* site;
    bool ok;
    news::Ad want;
  } cases[] = {
      {R"({"id":"a1","title":"T","body":"B","text":"X","link":"L","linkText":"K","label":"M","until":"U"})", true,
       {"a1", "T", "B", "L", "K", "U"}},
      {R"({"title":"T","text":"X","label":"M"})", true, {"", "T", "X", "", "M", ""}},
      {R"({"body":"","text":"X","linkText":"","label":"M"})", true, {"", "", "X", "", "M", ""}},
      {R"({"id":null,"title":"T"})", true, {"", "T", "", "", "", ""}},
      {R"({"id":"  spaced\t\n"})", true, {"spaced", "", "", "", "", ""}},
      {"{\"id\":\"\xC2\xA0nbsp\xE3\x80\x80\"}", true, {"nbsp", "", "", "", "", ""}},
      {R"({"id":7})", true, {"7", "", "", "", "", ""}},
      {R"({"id":2.5})", true, {"2.5", "", "", "", "", ""}},
      {R"({"id":1000000})", true, {"1e+06", "", "", "", "", ""}},
      {R"({"id":12345678})", true, {"1.2345678e+07", "", "", "", "", ""}},
      {R"({"id":0.00001})", true, {"1e-05", "", "", "", "", ""}},
      {R"({"id":true})", true, {"true", "", "", "", "", ""}},
      {R"({"id":false})", true, {"false", "", "", "", "", ""}},
      {R"({"ID":"up","TITLE":"T","LinkText":"K"})", true, {"up", "T", "", "", "K", ""}},
      {R"({"other":[1,2],"title":"T"})", true, {"", "T", "", "", "", ""}},
      {"null", true, {}},
      {R"({"title":5})", false, {}},
      {R"({"until":true})", false, {}},
      {R"({"link":{}})", false, {}},
      {"[]", false, {}},
      {R"("text")", false, {}},
  };
  const std::string longText = std::string(6000, 'w'), cut = std::string(news::siteTextLimit, 'w');
  const std::string longAd = R"({"title":")" + longText + R"(","text":")" + longText + R"(","label":")" + longText +
                             R"(","link":"https://l.example/","until":"2030-06-01"})";
  for (const auto& k : cases) {
    news::Ad got;
    // Stops the whole test on a mismatch, since the members below mean nothing when the result is
    // not the expected one.
    ASSERT_EQ(news::ad(json::Value::parse(k.site), got), k.ok) << k.site;
    // ad leaves its output alone on failure, so a refused case has no members to compare.
    if (!k.ok) continue;
    EXPECT_EQ(got.id, k.want.id) << k.site;
    EXPECT_EQ(got.title, k.want.title) << k.site;
    EXPECT_EQ(got.text, k.want.text) << k.site;
    EXPECT_EQ(got.link, k.want.link) << k.site;
    EXPECT_EQ(got.label, k.want.label) << k.site;
    EXPECT_EQ(got.until, k.want.until) << k.site;
  }
  // Every text shown is bounded; the link and the date are passed on whole.
  news::Ad got;
  ASSERT_TRUE(news::ad(json::Value::parse(longAd), got));
  EXPECT_EQ(got.title, cut);
  EXPECT_EQ(got.text, cut);
  EXPECT_EQ(got.label, cut);
  EXPECT_EQ(got.link, "https://l.example/");
}

// The expected strings fix which members are optional: latest, url, newer and ads are present even
// when empty, as are the id and text of an announcement. The error member appears only when it is
// true, and last.
TEST(NewsJSON, MembersInOrderAndLeftOutWhenEmpty) {
  news::News n;
  EXPECT_EQ(news::toJSON(n).dump(), R"({"latest":"","url":"","newer":false,"ads":[]})");
  n.latest = "1.1";
  n.url = "https://x/";
  n.notes = "N";
  n.newer = true;
  n.error = true;
  n.ads = {{"i", "", "t", "", "", ""}, {"j", "T", "", "https://l", "K", "2030-01-01"}};
  EXPECT_EQ(news::toJSON(n).dump(),
            R"({"latest":"1.1","url":"https://x/","notes":"N","newer":true,"ads":[{"id":"i","text":"t"},)"
            R"({"id":"j","title":"T","text":"","link":"https://l","label":"K","until":"2030-01-01"}],"error":true})");
}

// The first two moments are one second apart on either side of midnight in Jerusalem, two hours
// ahead of UTC on that day. The third is the same moment as the second, yet in UTC it is 22:00 on
// the day before, so a date taken in the wrong zone would show.
TEST(SystemClock, TodayIsTheLocalDateOfTheHostsClock) {
  // The same clock as the backups' days, so a test (or a changed clock) moves both together.
  struct Case {
    const char* tz;
    std::time_t when;
    std::string want;
  } cases[] = {
      {"Asia/Jerusalem", 1741557599, "2025-03-09"},  // 23:59:59 there
      {"Asia/Jerusalem", 1741557600, "2025-03-10"},
      {"UTC", 1741557600, "2025-03-09"},
  };
  for (const auto& c : cases) {
    setenv("TZ", c.tz, 1);
    // Copies the moment into the function, so the clock does not depend on the loop variable.
    WallClock wall = [t = c.when] { return std::chrono::system_clock::from_time_t(t); };
    EXPECT_EQ(news::systemClock(wall).today(), c.want) << c.tz << " " << c.when;
    EXPECT_EQ(news::systemClock(wall).today(), localDay(wall));
  }
  // The variable belongs to the process, so leaving it set would move the local date for the tests
  // that follow.
  unsetenv("TZ");
}

// Uses the default wall clock, whose date changes from day to day, so only the form can be
// checked: ten characters, dashes at positions 4 and 7, digits elsewhere.
TEST(SystemClock, TodayIsALocalDate) {
  std::string d = news::systemClock().today();
  ASSERT_EQ(d.size(), 10u) << d;
  for (std::size_t i = 0; i < d.size(); ++i) {
    if (i == 4 || i == 7) {
      EXPECT_EQ(d[i], '-') << d;
    } else {
      EXPECT_TRUE(d[i] >= '0' && d[i] <= '9') << d;
    }
  }
}

TEST(GetJSON, Only200WithAWholeJSONBodyWithinTheLimit) {
  HttpsSite site;
  // The two quotes count towards the size, so this body is exactly 1048576 bytes long, the largest
  // that still passes.
  std::string exact = "\"" + std::string(1048576 - 2, 'a') + "\"";
  // One byte longer: cut at the limit it loses its closing quote, and so is no longer whole JSON.
  std::string over = "\"" + std::string(1048576 - 1, 'a') + "\"";
  // The space after the closing brace is part of the case: white space behind the value is
  // accepted.
  site.set("/ok", {200, R"({"a":[1,2]} )"});
  site.set("/exact", {200, exact});
  site.set("/over", {200, over});
  site.set("/huge", {200, hugeVersion()});
  site.set("/broken", {200, R"({"a":)"});
  site.set("/empty", {200, ""});
  // The body is valid JSON, so the status alone must cause the failure; the same holds for /500.
  site.set("/404", {404, R"({"a":1})"});
  site.set("/500", {500, R"({"a":1})"});
  site.set("/latin1", {200, "\"caf\xE9\""});
  struct Case {
    std::string path;
    bool ok;
    std::string value;
  } cases[] = {
      {"/ok", true, R"({"a":[1,2]})"},
      {"/exact", true, exact},
      {"/over", false, ""},
      {"/huge", false, ""},
      {"/broken", false, ""},
      {"/empty", false, ""},
      {"/404", false, ""},
      {"/500", false, ""},
      {"/latin1", true, "\"caf\xEF\xBF\xBD\""},  // bytes that are not UTF-8 read as U+FFFD
  };
  for (const auto& k : cases) {
    json::Value v;
    auto err = news::getJSON(site.base() + k.path, testCerts().ca, v);
    // An empty result is success, hence the negation; the error text is shown when a case goes
    // wrong.
    EXPECT_EQ(!err, k.ok) << k.path << ": " << err.value_or("");
    if (k.ok) {
      EXPECT_EQ(v.dump(), k.value) << k.path;
    }
    // Checked for the failing cases too, since the header belongs to the request and does not
    // depend on the reply.
    EXPECT_EQ(site.lastHeader(k.path, "Cache-Control"), "no-cache") << k.path;
  }
  json::Value v;
  EXPECT_TRUE(news::getJSON(deadAddress() + "/x", testCerts().ca, v));
}

// The last field makes the server stall within the body, so the call returns through the time
// limit. The test therefore takes about fetchLimit, eight seconds, and the count shows that the
// request is not repeated.
TEST(GetJSON, AServerThatStallsInTheBodyFailsAfterTheOverallLimit) {
  HttpsSite site;
  site.set("/slow", {200, R"({"version":"1.1","url":"https://x"})", false, true});
  json::Value v;
  auto err = news::getJSON(site.base() + "/slow", testCerts().ca, v);
  EXPECT_TRUE(err);
  EXPECT_EQ(site.count("/slow"), 1);
}

TEST(FetchNews, VersionDocument) {
  HttpsSite site;
  // Gives the second request a valid reply without announcements, so the cases differ in the
  // version document alone.
  site.set(adsPath, {200, "[]"});
  const std::string home = site.base() + "/";
  struct Case {
    int status;
    std::string body;
    std::string latest, url, notes;
    bool newer, error;
  } cases[] = {
      {200, R"({"version":"1.0.10","url":"https://dl.example/new","notes":"N"})", "1.0.10", "https://dl.example/new",
       "N", true, false},
      {200, R"({"version":"1.1","url":"https://dl.example/"})", "1.1", "https://dl.example/", "", true, false},
      {200, R"({"version":"1.0.0.5","url":"https://dl.example/"})", "1.0.0.5", "https://dl.example/", "", false, false},
      {200, R"({"version":"0.9.9"})", "0.9.9", home, "", false, false},
      {200, R"({"version":"1.2b","url":"https://dl.example/"})", "1.2b", "https://dl.example/", "", true, false},
      {200, R"({"version":"-1","url":"https://dl.example/"})", "-1", "https://dl.example/", "", false, false},
      {200, R"({"version":"1.1","url":"http://dl.example/get"})", "1.1", home, "", true, false},
      {200, R"({"version":"1.1","url":"HTTPS://dl.example/"})", "1.1", home, "", true, false},
      {200, R"({"Version":"1.1","URL":"https://dl.example/","NOTES":"n","extra":[1]})", "1.1", "https://dl.example/",
       "n", true, false},
      {200, R"({"version":"1.1.0-)" + std::string(6000, 'x') + R"(","url":"https://dl.example/","notes":")" +
                std::string(6000, 'n') + "\"}",
       "1.1.0-" + std::string(news::siteTextLimit - 6, 'x'), "https://dl.example/", std::string(news::siteTextLimit, 'n'),
       true, false},
      {200, R"({"version":1.1})", "", "", "", false, true},
      {200, R"([{"version":"1.1"}])", "", "", "", false, true},
      {200, R"({"version":"1.1")", "", "", "", false, true},
      {200, hugeVersion(), "", "", "", false, true},
      {404, R"({"version":"1.1"})", "", "", "", false, true},
      {500, R"({"version":"1.1"})", "", "", "", false, true},
  };
  for (const auto& k : cases) {
    site.set(versionPath, {k.status, k.body});
    // A channel kept across the loop would answer later cases from its cache and miss the newly
    // set body.
    news::News n = fetchOnce(site.base());
    // Shortened because some bodies are thousands of characters or even 2 MiB long.
    std::string what = k.body.substr(0, 60) + " (" + std::to_string(k.status) + ")";
    EXPECT_EQ(n.latest, k.latest) << what;
    EXPECT_EQ(n.url, k.url) << what;
    EXPECT_EQ(n.notes, k.notes) << what;
    EXPECT_EQ(n.newer, k.newer) << what;
    EXPECT_EQ(n.error, k.error) << what;
  }
}

// The expected lists show the rules applied after decoding. Dates are compared as text with
// "2030-05-15": "15/05/2030" is dropped because "1" sorts before "2", while "2030-5-1" is kept
// because "5" sorts after "0" at the sixth character. A link without https is removed but its
// label stays. An empty list beside a title falls back to the document itself, which becomes one
// announcement with the id "T|".
TEST(FetchNews, Announcements) {
  HttpsSite site;
  // A good version document, so that an error in the record could only have come from the
  // announcements.
  site.set(versionPath, {200, R"({"version":"1.0.0"})"});
  struct Case {
    std::string what;
    int status;
    std::string body;
    std::string ads;
  } cases[] = {
      {"a list", 200,
       R"({"ads":[{"id":"a1","title":"T1","body":"B1","link":"https://l.example/1","linkText":"Go","until":"2030-06-01"},)"
       R"({"id":"a2","text":"X2","label":"L2"}]})",
       R"([{"id":"a1","title":"T1","text":"B1","link":"https://l.example/1","label":"Go","until":"2030-06-01"},)"
       R"({"id":"a2","text":"X2","label":"L2"}])"},
      {"one object", 200, R"({"id":"solo","title":"T","text":"X"})", R"([{"id":"solo","title":"T","text":"X"}])"},
      {"a bare list", 200, R"([{"id":"a","title":"T"}])", "[]"},
      {"an empty list", 200, R"({"ads":[]})", "[]"},
      {"an empty list beside a title", 200, R"({"ads":[],"title":"T"})", R"([{"id":"T|","title":"T","text":""}])"},
      {"null list", 200, R"({"ads":null,"text":"X"})", R"([{"id":"|X","text":"X"}])"},
      {"until yesterday, today, other forms", 200,
       R"({"ads":[{"id":"y","title":"T","until":"2030-05-14"},{"id":"t","title":"T","until":"2030-05-15"},)"
       R"({"id":"d","title":"T","until":"15/05/2030"},{"id":"s","title":"T","until":"2030-5-1"}]})",
       R"([{"id":"t","title":"T","text":"","until":"2030-05-15"},{"id":"s","title":"T","text":"","until":"2030-5-1"}])"},
      {"ids missing, null, a number, true", 200,
       R"({"ads":[{"title":"T","body":"B"},{"id":null,"text":"X"},{"id":1000000,"text":"X"},{"id":true,"text":"X"},)"
       R"({"id":"  ","title":"W"}]})",
       R"([{"id":"T|B","title":"T","text":"B"},{"id":"|X","text":"X"},{"id":"1e+06","text":"X"},)"
       R"({"id":"true","text":"X"},{"id":"W|","title":"W","text":""}])"},
      {"a link with http", 200, R"({"ads":[{"id":"h","text":"X","link":"http://l.example/","linkText":"Go"}]})",
       R"([{"id":"h","text":"X","label":"Go"}])"},
      {"title only", 200, R"({"ads":[{"title":"רק כותרת"}]})", R"([{"id":"רק כותרת|","title":"רק כותרת","text":""}])"},
      {"neither title nor text", 200, R"({"ads":[{"id":"e","link":"https://l.example/"},{"id":"k","text":"X"}]})",
       R"([{"id":"k","text":"X"}])"},
      {"a member of the wrong type", 200, R"({"ads":[{"id":"ok","title":"T"},{"id":"bad","title":5}]})", "[]"},
      {"keys in any case", 200, R"({"ADS":[{"Id":"c","Title":"T","Body":"B","LINK":"https://l.example/"}]})",
       R"([{"id":"c","title":"T","text":"B","link":"https://l.example/"}])"},
      {"invalid JSON", 200, R"({"ads":[{"id":"a","title":"T"})", "[]"},
      {"2 MiB", 200, R"({"ads":[{"id":"a","title":")" + std::string(2 * 1048576, 'x') + "\"}]}", "[]"},
      {"404", 404, R"({"id":"a","title":"T"})", "[]"},
      {"500", 500, R"({"id":"a","title":"T"})", "[]"},
  };
  for (const auto& k : cases) {
    site.set(adsPath, {k.status, k.body});
    news::News n = fetchOnce(site.base());
    EXPECT_EQ(adsJSON(n), k.ads) << k.what;
    EXPECT_FALSE(n.error) << k.what;  // announcement failures are not reported
  }
}

// The two requests are independent: error reports the version document alone, and the
// announcements are still filled in beside it.
TEST(FetchNews, AnnouncementsComeAlsoWhenTheVersionFails) {
  HttpsSite site;
  site.set(versionPath, {500, ""});
  site.set(adsPath, {200, R"({"id":"a","text":"X"})"});
  news::News n = fetchOnce(site.base());
  EXPECT_TRUE(n.error);
  EXPECT_EQ(news::toJSON(n).dump(), R"({"latest":"","url":"","newer":false,"ads":[{"id":"a","text":"X"}],"error":true})");
}

// Both requests fail at the connection, and the caller still gets a complete record with error set
// rather than an exception.
TEST(FetchNews, NoServerAtAll) {
  news::News n = fetchOnce(deadAddress());
  EXPECT_EQ(news::toJSON(n).dump(), R"({"latest":"","url":"","newer":false,"ads":[],"error":true})");
}

// The version reply is held and not released before the check ends, so the first request runs into
// its time limit. Each request has a limit of its own, which leaves the second one its full time.
TEST(FetchNews, AVersionRequestThatStallsFailsAndTheAnnouncementsStillCome) {
  HttpsSite site;
  site.set(versionPath, {200, R"({"version":"1.1"})", true});
  site.set(adsPath, {200, R"({"id":"a","text":"X"})"});
  news::News n = fetchOnce(site.base());
  EXPECT_TRUE(n.error);
  EXPECT_EQ(n.latest, "");
  EXPECT_EQ(adsJSON(n), R"([{"id":"a","text":"X"}])");
}

TEST(FetchNews, CachedForThirtyMinutesAfterSuccessAndAfterFailure) {
  HttpsSite site;
  site.set(versionPath, {500, ""});
  site.set(adsPath, {200, R"({"id":"a","text":"X"})"});
  HandClock hand;
  news::Channel ch(siteAt(site.base()), hand.clock());
  // Both counts are compared together, since a check must make either both requests or neither.
  auto counts = [&] { return std::make_pair(site.count(versionPath), site.count(adsPath)); };

  EXPECT_TRUE(ch.fetchNews().error);
  EXPECT_EQ(counts(), std::make_pair(1, 1));
  // The site has recovered by now, so the error in the next reply can only come from the cache.
  site.set(versionPath, {200, R"({"version":"1.1"})"});
  hand.secs += 1799;
  EXPECT_TRUE(ch.fetchNews().error);  // the failure is kept, the site is not asked again
  EXPECT_EQ(counts(), std::make_pair(1, 1));

  hand.secs += 1;  // 30 minutes since the failed check
  news::News fresh = ch.fetchNews();
  EXPECT_FALSE(fresh.error);
  EXPECT_EQ(fresh.latest, "1.1");
  EXPECT_EQ(counts(), std::make_pair(2, 2));

  site.set(versionPath, {200, R"({"version":"2.0"})"});
  // The age starts again at the second check: 1799 seconds after it the old version is still
  // given, although the site already offers 2.0.
  hand.secs += 1799;
  EXPECT_EQ(ch.fetchNews().latest, "1.1");
  EXPECT_EQ(counts(), std::make_pair(2, 2));
  hand.secs += 1;
  EXPECT_EQ(ch.fetchNews().latest, "2.0");
  EXPECT_EQ(counts(), std::make_pair(3, 3));
}

TEST(FetchNews, CallersAtOnceShareOneFetch) {
  HttpsSite site;
  site.set(versionPath, {200, R"({"version":"1.1"})", true});
  site.set(adsPath, {200, R"({"id":"a","text":"X"})"});
  HandClock hand;
  news::Channel ch(siteAt(site.base()), hand.clock());
  news::News first, second;
  std::thread a([&] { first = ch.fetchNews(); });
  // Without this wait the second thread might take the lock first, and the test would no longer
  // show a caller waiting on a fetch under way.
  ASSERT_TRUE(site.waitForCount(versionPath, 1));
  std::thread b([&] { second = ch.fetchNews(); });
  // A second fetch that skipped the lock would reach the site meanwhile.
  EXPECT_FALSE(site.waitForCount(versionPath, 2, 500ms));
  // Must come before the joins: the first thread is waiting for this reply and the second for the
  // first one's lock.
  site.release();
  a.join();
  b.join();
  // The second caller got the lock after the cache was filled and found it fresh, so it made no
  // request of its own.
  EXPECT_EQ(site.count(versionPath), 1);
  EXPECT_EQ(site.count(adsPath), 1);
  EXPECT_EQ(news::toJSON(first).dump(), news::toJSON(second).dump());
  EXPECT_EQ(second.latest, "1.1");
}
