// The state, data, backup, terms and link operations through the real router, over HTTP.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "base/atomic_file.h"
#include "json/record.h"
#include "support/api_server.h"
#include "support/faulty_files.h"
#include "support/host_process.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace fs = std::filesystem;

namespace {

// Whole bodies with the closing line end, because the tests compare replies exactly.
const std::string ok = "{\"ok\":true}\n";
// The text goes in unescaped, so it must hold no quotes or backslashes.
std::string error(const std::string& text) { return "{\"error\":\"" + text + "\"}\n"; }
const std::string badInputReply = error("המידע שנשלח לא תקין");
const std::string notFound = error("לא נמצא");
const std::string saveFailed = error("השמירה לא הצליחה");
const std::string badLink = error("קישור לא תקין");

// 2025-03-09 23:59:00 in Israel (21:59:00 UTC); a minute later it is the 10th there.
constexpr std::time_t lastMinuteOfThe9th = 1741557540;
constexpr std::time_t firstMinuteOfThe10th = 1741557600;

// What the tests look at in an HTTP reply. Status 0 means that no reply came.
struct Reply {
  int status = 0;
  std::string body;
  std::string etag;
};

// A host on a port of its own, with a fresh home, the recording desktop stand-ins first on PATH,
// Israel's time zone and a clock the test sets.
class StateApi : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.file(".config").c_str(), 1);
    setenv("PATH", (home.file("bin") + ":" + std::getenv("PATH")).c_str(), 1);
    setenv("TZ", "Asia/Jerusalem", 1);
    writeFakes(home.file("bin"));
    setClock(lastMinuteOfThe9th);
    startServer();
  }
  // Stops the host while the home folder and the clock it reads still exist.
  void TearDown() override { server.reset(); }

  void setClock(std::time_t t) { clockNow = t; }
  // A server whose wall clock is the test's.
  void startServer() {
    // The assignment builds the new host before it drops an old one, so a test of a restart calls
    // server.reset() first. The home stays the same, and with it the stored files.
    server = std::make_unique<ApiServer>();
    server->ctx().clock = [this] { return std::chrono::system_clock::from_time_t(clockNow.load()); };
  }
  // An empty ifMatch sends no header at all, which is how a writer without a revision looks to the
  // host.
  Reply post(const std::string& path, const std::string& body, const std::string& ifMatch = "") {
    auto c = server->client();
    auto headers = server->auth();
    if (!ifMatch.empty()) headers.emplace("If-Match", ifMatch);
    auto r = c.Post(path, headers, body, "application/json");
    if (!r) return {};
    return {r->status, r->body, r->get_header_value("ETag")};
  }
  Reply get(const std::string& path) {
    auto c = server->client();
    auto r = c.Get(path, server->auth());
    if (!r) return {};
    return {r->status, r->body, r->get_header_value("ETag")};
  }
  // Without a name this is the configuration folder itself.
  std::string cfg(const std::string& name = "") const {
    return home.file(".config/ZorvekTikora") + (name.empty() ? "" : "/" + name);
  }
  std::string docs() const { return home.file("Documents/טיקורה"); }
  // The three arguments are JSON text put in as they stand, so the comparison also fixes the order
  // of the members and the spacing inside the documents.
  std::string stateWith(const std::string& prefs, const std::string& draft, const std::string& data) const {
    return "{\"prefs\":" + prefs + ",\"draft\":" + draft + ",\"data\":" + data +
           ",\"folder\":\"טיקורה\",\"version\":\"1.0.0\",\"docs\":\"" + docs() + "\"}\n";
  }
  // Expects the configuration folder to exist, since the iterator throws otherwise. The names
  // carry date and time, so sorted order is also order of time.
  std::vector<std::string> brokenCopies() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(cfg()))
      if (e.path().filename().string().starts_with("data.json.broken-")) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  TempDir home;
  // Atomic, because the host's threads read it while the test sets it.
  std::atomic<std::time_t> clockNow{0};
  std::unique_ptr<ApiServer> server;
};

}  // namespace

TEST_F(StateApi, FirstStartHasNothingStoredAndMakesTheDocumentsFolder) {
  EXPECT_FALSE(fileExists(docs()));
  // A GET, a JSON body and a body that is not JSON get the same answer: the operation never looks
  // at the request.
  for (auto r : {get("/api/state"), post("/api/state", "{}"), post("/api/state", "ignored")}) {
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, stateWith("{\"accepted\":false}", "null", "null"));
  }
  // Reading the state is what makes this folder, as the reply has to name it.
  EXPECT_TRUE(fs::is_directory(docs()));
  EXPECT_FALSE(fileExists(cfg()));  // reading writes nothing
}

TEST_F(StateApi, StoredFilesAreTheUsersAloneAndTheDocumentsFolderFollowsTheUmask) {
  auto mode = [](const std::string& path) {
    struct stat st {};
    // The value for a missing file is one bit above 07777, so it can equal no real mode. lstat
    // looks at a link itself, not at its target.
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 01'0000u;
  };
  auto saveAll = [&] {
    for (auto [path, body] : {std::pair{"/api/data", "{\"lists\":[]}"}, {"/api/draft", "[1]"}, {"/api/accept", "{}"}})
      ASSERT_EQ(post(path, body).body, ok) << path;
  };
  // Four files are the three stored ones and the single backup of the day; saving twice on one day
  // adds no other.
  auto expectPrivate = [&] {
    for (const std::string& dir : {home.file(".config"), cfg(), cfg("backups")}) EXPECT_EQ(mode(dir), 0700u) << dir;
    std::vector<std::string> stored = {cfg("data.json"), cfg("draft.json"), cfg("prefs.json")};
    for (const auto& e : fs::directory_iterator(cfg("backups"))) stored.push_back(e.path().string());
    EXPECT_EQ(stored.size(), 4u);
    for (const auto& f : stored) EXPECT_EQ(mode(f), 0600u) << f;
  };
  // Under this mask an ordinary new folder gets 0777 without 027, which is 0750, so the private
  // modes must come from the code that writes. The mask belongs to the whole process, host threads
  // included, and is put back as soon as the requests are done.
  const mode_t before = umask(027);
  saveAll();
  EXPECT_EQ(post("/api/state", "").status, 200);
  umask(before);
  expectPrivate();
  EXPECT_EQ(mode(docs()), 0750u) << "the documents folder is the user's to share";

  // What an older version left open to everyone is closed by the next saves.
  for (const auto& e : fs::recursive_directory_iterator(cfg()))
    fs::permissions(e.path(), e.is_directory() ? fs::perms(0755) : fs::perms(0644));
  // The iterator above visits what is in the folder but not the folder itself.
  fs::permissions(cfg(), fs::perms(0755));
  saveAll();
  expectPrivate();
}

TEST_F(StateApi, DataAndDraftKeepTheValueTextByteForByte) {
  // The stored text is the first complete JSON value of the body: white space around it and
  // anything after it are dropped, while spacing, number forms, lone surrogates and bytes that are
  // not UTF-8 inside it stay.
  struct Case {
    std::string body, stored;
  } cases[] = {
      {"{\"v\":1,  \"lists\" : [ ], \"set\":{\"x\":1.50}}", "{\"v\":1,  \"lists\" : [ ], \"set\":{\"x\":1.50}}"},
      {" \n\t[1,2 ,3] \n", "[1,2 ,3]"},
      {"\"טקסט \\\" ועוד\"", "\"טקסט \\\" ועוד\""},
      {"-12.5e+3", "-12.5e+3"},
      {"true", "true"},
      {"false", "false"},
      {"{\"a\":\"\\u05d0\\ud83d\\ude00\\ud800\"}", "{\"a\":\"\\u05d0\\ud83d\\ude00\\ud800\"}"},
      {"{\"raw\":\"\xff\xfe\"}", "{\"raw\":\"\xff\xfe\"}"},
      {"{} and whatever follows", "{}"},
      {"[{}]{\"second\":1}", "[{}]"},
  };
  for (const auto& c : cases) {
    auto d = post("/api/data", c.body);
    EXPECT_EQ(d.body, ok) << c.body;
    EXPECT_EQ(readFile(cfg("data.json")), c.stored) << c.body;
    auto f = post("/api/draft", c.body);
    EXPECT_EQ(f.body, ok) << c.body;
    EXPECT_EQ(readFile(cfg("draft.json")), c.stored) << c.body;
    // The state must embed the same bytes again, so neither storing nor replying may parse and
    // rewrite the value.
    EXPECT_EQ(get("/api/state").body, stateWith("{\"accepted\":false}", c.stored, c.stored)) << c.body;
  }
  // The four letters null are stored as such and read back as no document.
  EXPECT_EQ(post("/api/data", "null").body, ok);
  EXPECT_EQ(post("/api/draft", "null").body, ok);
  EXPECT_EQ(readFile(cfg("data.json")), "null");
  EXPECT_EQ(readFile(cfg("draft.json")), "null");
  EXPECT_EQ(get("/api/state").body, stateWith("{\"accepted\":false}", "null", "null"));
}

TEST_F(StateApi, TheStateCarriesTheStoredDocumentsRevisionAcrossRestarts) {
  // The tag of a home with no data, kept to compare with that of a stored null.
  const std::string none = get("/api/state").etag;
  EXPECT_FALSE(none.empty());
  // A literal null is no document either way.
  EXPECT_EQ(post("/api/data", "null").etag, none);
  auto saved = post("/api/data", "{\"v\":1}");
  EXPECT_EQ(saved.body, ok);
  EXPECT_NE(saved.etag, none);
  EXPECT_EQ(get("/api/state").etag, saved.etag);
  // The same text gives the same revision; any other text another one.
  EXPECT_NE(post("/api/data", "{\"v\":1 }").etag, saved.etag);
  // Going back to the earlier text brings back the earlier tag: the revision depends on the text
  // and not on how many saves there were.
  EXPECT_EQ(post("/api/data", "{\"v\":1}").etag, saved.etag);
  // The tag must be worked out again from the file, since nothing in memory survives the restart.
  server.reset();
  startServer();
  EXPECT_EQ(get("/api/state").etag, saved.etag);
}

TEST_F(StateApi, AWriteBasedOnAnOlderRevisionIsRefusedWithTheNewerOnesTag) {
  const std::string older = post("/api/data", "[\"older\"]").etag;
  const std::string current = post("/api/data", "[\"current\"]").etag;
  // The tag without its quotes, to check that a bare revision is accepted too.
  const std::string bare = current.substr(1, current.size() - 2);
  // Each case sends one form of If-Match. The quoted, weak and bare forms of the current revision
  // all have to match.
  struct Case {
    std::string ifMatch;
    bool refused;
  } cases[] = {
      {older, true},
      {"\"0000000000000000\"", true},
      {"", false},  // a writer that sends no revision stores as before
      {"*", false},
      {current, false},
      {bare, false},
      {"W/" + current, false},
  };
  for (const auto& c : cases) {
    const std::string before = readFile(cfg("data.json"));
    auto r = post("/api/data", "[\"new\"]", c.ifMatch);
    if (c.refused) {
      EXPECT_EQ(r.status, 409) << c.ifMatch;
      EXPECT_EQ(r.body, error("המידע השתנה בחלון אחר. החלון עודכן, נסו שוב.")) << c.ifMatch;
      // The refusal carries the tag of the document in place, so the window can tell which
      // revision it has to catch up with.
      EXPECT_EQ(r.etag, get("/api/state").etag) << c.ifMatch;
      EXPECT_EQ(readFile(cfg("data.json")), before) << c.ifMatch;
    } else {
      EXPECT_EQ(r.status, 200) << c.ifMatch;
      EXPECT_EQ(r.body, ok) << c.ifMatch;
      EXPECT_EQ(readFile(cfg("data.json")), "[\"new\"]") << c.ifMatch;
      EXPECT_EQ(r.etag, get("/api/state").etag) << c.ifMatch;
    }
    // Puts the same text back for the next case. The revision follows from the text, so the tags
    // taken at the start hold again.
    post("/api/data", "[\"current\"]");
  }
}

// Each writer reads, adds its own entry and writes back based on what it read, again after a
// refusal: with the revision test every entry of every writer is in the end document.
TEST_F(StateApi, ConcurrentWritersNeverLoseAChangeSilently) {
  constexpr int writers = 8;
  constexpr int entries = 15;
  EXPECT_EQ(post("/api/data", "[]").body, ok);
  // Atomic counters, as gtest's own checks are left to the main thread after the join.
  std::atomic<int> refusals{0}, failures{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w) {
    threads.emplace_back([&, w] {
      for (int e = 0; e < entries; ++e) {
        for (;;) {
          // Document and tag come from a single reply. Fetched by two requests, they could belong
          // to different revisions and a change could be lost.
          auto st = get("/api/state");
          auto doc = nlohmann::json::parse(st.body)["data"];
          // Every entry is different, for example "3.14" for writer 3 and entry 14, so a lost or
          // doubled one can be told apart.
          doc.push_back(std::to_string(w) + "." + std::to_string(e));
          auto r = post("/api/data", doc.dump(), st.etag);
          if (r.status == 200) break;
          if (r.status == 409) {
            ++refusals;
            continue;
          }
          ++failures;
          // Anything but success or a refusal ends this writer, so a broken host fails the test
          // instead of keeping it in the loop.
          return;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  auto stored = nlohmann::json::parse(readFile(cfg("data.json")));
  std::set<std::string> seen(stored.begin(), stored.end());
  // 8 writers with 15 entries make 120. The size shows that nothing is missing or extra, and the
  // set that no entry is there twice.
  EXPECT_EQ(stored.size(), static_cast<std::size_t>(writers * entries));
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(writers * entries));
  // Without a single refusal the writers ran one after another and the test has shown nothing.
  EXPECT_GT(refusals.load(), 0) << "the writers never met";
}

TEST_F(StateApi, BodiesThatAreNotJsonWriteNothing) {
  // Valid JSON, but with its quotes two bytes longer than 40 MiB, so it is refused for its length
  // alone.
  const std::string tooLong = "\"" + std::string(40 << 20, 'x') + "\"";
  for (const std::string body : {"", "nope", "{", "[1,", "\"open", "{\"a\":}", "-", "NaN", "\xef\xbb\xbf{}"}) {
    for (const char* path : {"/api/data", "/api/draft"}) {
      auto r = post(path, body);
      EXPECT_EQ(r.status, 400) << path << " " << body;
      EXPECT_EQ(r.body, badInputReply) << path << " " << body;
    }
  }
  for (const char* path : {"/api/data", "/api/draft"}) {
    // A GET has no body, and an empty body is no JSON value.
    EXPECT_EQ(get(path).body, badInputReply) << path;
    EXPECT_EQ(post(path, tooLong).body, badInputReply) << path;
  }
  // Even the configuration folder is not made, so the refusal comes before any work on files.
  EXPECT_FALSE(fileExists(cfg()));
}

TEST_F(StateApi, EachDayKeepsItsFirstDocumentAcrossMidnight) {
  EXPECT_EQ(post("/api/data", "{\"n\":1}").body, ok);
  // The second save of the day changes data.json and leaves the day's backup alone.
  EXPECT_EQ(post("/api/data", "{\"n\":2}").body, ok);
  EXPECT_EQ(readFile(cfg("backups/data-2025-03-09.json")), "{\"n\":1}");
  EXPECT_EQ(readFile(cfg("data.json")), "{\"n\":2}");
  // One minute later by the test's clock, but a new day in Israel while it is still the 9th in
  // UTC: the day is the local one.
  setClock(firstMinuteOfThe10th);
  EXPECT_EQ(post("/api/data", "{\"n\":3}").body, ok);
  EXPECT_EQ(post("/api/data", "{\"n\":4}").body, ok);
  EXPECT_EQ(readFile(cfg("backups/data-2025-03-09.json")), "{\"n\":1}");
  EXPECT_EQ(readFile(cfg("backups/data-2025-03-10.json")), "{\"n\":3}");
  EXPECT_EQ(readFile(cfg("data.json")), "{\"n\":4}");
  EXPECT_EQ(get("/api/backups").body, "[{\"day\":\"2025-03-10\",\"size\":7},{\"day\":\"2025-03-09\",\"size\":7}]\n");
  // The member name is matched without regard to case: "day" and "Day" both work.
  EXPECT_EQ(post("/api/backupread", "{\"day\":\"2025-03-09\"}").body, "{\"n\":1}\n");
  EXPECT_EQ(post("/api/backupread", "{\"Day\":\"2025-03-10\"}").body, "{\"n\":3}\n");
}

TEST_F(StateApi, TheFirstSaveOfADayPrunesToForty) {
  for (int i = 0; i < 40; ++i) {
    char name[48];
    // 28 days a month keep every date valid: i = 0 gives 2025-01-01, i = 27 gives 01-28, i = 28
    // gives 02-01 and the last, 39, gives 02-12. All are older than the test's day.
    std::snprintf(name, sizeof name, "backups/data-2025-%02d-%02d.json", 1 + i / 28, 1 + i % 28);
    writeFile(cfg(name), "{}");
  }
  ASSERT_EQ(std::distance(fs::directory_iterator(cfg("backups")), fs::directory_iterator{}), 40);
  EXPECT_EQ(post("/api/data", "{\"today\":1}").body, ok);
  // The new backup makes 41, so the oldest one goes.
  EXPECT_EQ(std::distance(fs::directory_iterator(cfg("backups")), fs::directory_iterator{}), 40);
  EXPECT_FALSE(fileExists(cfg("backups/data-2025-01-01.json")));
  EXPECT_EQ(readFile(cfg("backups/data-2025-03-09.json")), "{\"today\":1}");
  // Later saves of the day touch only data.json.
  writeFile(cfg("backups/data-2000-01-01.json"), "{}");
  EXPECT_EQ(post("/api/data", "{\"today\":2}").body, ok);
  // Again there are 41 files and this one is the oldest, yet it stays: pruning belongs to the save
  // that makes the day's backup.
  EXPECT_TRUE(fileExists(cfg("backups/data-2000-01-01.json")));
  EXPECT_EQ(readFile(cfg("backups/data-2025-03-09.json")), "{\"today\":1}");
}

TEST_F(StateApi, AFailedBackupLeavesTheSaveStandingAndIsTriedAgain) {
  fs::create_directories(cfg("backups/data-2025-03-09.json.tmp"));  // the backup cannot be written
  // The document itself is in place, so a failed backup does not turn the reply into an error.
  EXPECT_EQ(post("/api/data", "{\"n\":1}").body, ok);
  EXPECT_EQ(readFile(cfg("data.json")), "{\"n\":1}");
  EXPECT_FALSE(fileExists(cfg("backups/data-2025-03-09.json")));
  fs::remove(cfg("backups/data-2025-03-09.json.tmp"));
  EXPECT_EQ(post("/api/data", "{\"n\":2}").body, ok);
  // The day had no backup yet, so the next save makes it, with the text of that save and not the
  // one that was missed.
  EXPECT_EQ(readFile(cfg("backups/data-2025-03-09.json")), "{\"n\":2}");

  // When the backup's existence cannot be learned, nothing is written there.
  fs::remove_all(cfg("backups"));
  writeFile(cfg("backups"), "a file where the folder belongs");
  setClock(firstMinuteOfThe10th);
  EXPECT_EQ(post("/api/data", "{\"n\":3}").body, ok);
  EXPECT_EQ(readFile(cfg("data.json")), "{\"n\":3}");
  EXPECT_EQ(readFile(cfg("backups")), "a file where the folder belongs");
  // A backup folder that cannot be listed reads as no backups, not as an error.
  EXPECT_EQ(get("/api/backups").body, "[]\n");
}

TEST_F(StateApi, ADocumentInPlaceGetsItsBackupEvenWhenTheFolderCannotBeFlushed) {
  // Makes the named file operation fail with this error. ctx keeps just a pointer, so the object
  // has to live as long as requests use it.
  FaultyFiles unflushable("syncDir", EIO);
  server->ctx().files = &unflushable;
  // The rename took place: the caller learns of the failure, and the day keeps its backup.
  EXPECT_EQ(post("/api/data", "{\"n\":1}").body, saveFailed);
  EXPECT_EQ(readFile(cfg("data.json")), "{\"n\":1}");
  EXPECT_EQ(readFile(cfg("backups/data-2025-03-09.json")), "{\"n\":1}");
  // A write that never reached its name makes no backup.
  setClock(firstMinuteOfThe10th);
  // The rename comes before the folder flush, so here the old document is still the one in place.
  FaultyFiles unrenamable("rename", EIO);
  server->ctx().files = &unrenamable;
  EXPECT_EQ(post("/api/data", "{\"n\":2}").body, saveFailed);
  EXPECT_EQ(readFile(cfg("data.json")), "{\"n\":1}");
  EXPECT_FALSE(fileExists(cfg("backups/data-2025-03-10.json")));
  // The temporary file is cleaned up after the failed rename.
  EXPECT_FALSE(fileExists(cfg("data.json.tmp")));
}

TEST_F(StateApi, ADamagedDataFileIsKeptBeforeTheSaveReplacesIt) {
  // The name comes from the test's clock: 23:59:00 on the 9th gives 2025-03-09-235900.
  const std::string kept = "data.json.broken-2025-03-09-235900";
  // A document cut short, an empty file, two values in one file, and two raw bytes. The last needs
  // its length given, since it begins with a zero byte.
  for (const std::string& damaged : std::vector<std::string>{"{\"lists\":[{\"name\":\"ג1\"", "", "{\"a\":1}\n{\"b\":2}", std::string("\0\x01", 2)}) {
    // Clears the copy of the previous round, so the same name is free again and exactly one copy
    // is expected.
    fs::remove_all(cfg());
    writeFile(cfg("data.json"), damaged);
    // A damaged file reads as no document, and reading alone does not move or change it.
    EXPECT_EQ(get("/api/state").body, stateWith("{\"accepted\":false}", "null", "null"));
    EXPECT_EQ(post("/api/data", "{\"fresh\":1}").body, ok);
    EXPECT_EQ(readFile(cfg("data.json")), "{\"fresh\":1}");
    ASSERT_EQ(brokenCopies(), std::vector<std::string>{kept});
    EXPECT_EQ(readFile(cfg(kept)), damaged);
    EXPECT_EQ(post("/api/data", "{\"fresh\":2}").body, ok);
    // The second save replaces a valid document, so there is still just the one copy.
    EXPECT_EQ(brokenCopies(), std::vector<std::string>{kept});
  }
  // A file edited by hand after a save is looked at again; valid JSON needs no copy.
  writeFile(cfg("data.json"), "{\"by\":\"hand\"}");
  EXPECT_EQ(post("/api/data", "{\"fresh\":3}").body, ok);
  EXPECT_EQ(brokenCopies(), std::vector<std::string>{kept});
  writeFile(cfg("data.json"), "{\"by\":\"hand\"");
  setClock(firstMinuteOfThe10th);
  // The first save after midnight, so the copy's name shows 000000 on the 10th.
  EXPECT_EQ(post("/api/data", "{\"fresh\":4}").body, ok);
  EXPECT_EQ(brokenCopies(), (std::vector<std::string>{kept, "data.json.broken-2025-03-10-000000"}));
  EXPECT_EQ(readFile(cfg("data.json.broken-2025-03-10-000000")), "{\"by\":\"hand\"");
  // Two damaged files within one second keep both.
  writeFile(cfg("data.json"), "second damage");
  EXPECT_EQ(post("/api/data", "{\"fresh\":5}").body, ok);
  // The clock has not moved and the plain name is taken, so the copy gets "-2" instead of
  // replacing the earlier one.
  EXPECT_EQ(readFile(cfg("data.json.broken-2025-03-10-000000-2")), "second damage");
  EXPECT_EQ(readFile(cfg("data.json")), "{\"fresh\":5}");
}

TEST_F(StateApi, BackupsAreListedNewestFirst) {
  // A missing backup folder and an empty one give the same empty list.
  EXPECT_EQ(get("/api/backups").body, "[]\n");
  fs::create_directories(cfg("backups"));
  EXPECT_EQ(get("/api/backups").body, "[]\n");
  writeFile(cfg("backups/data-2025-03-09.json"), "[1]");
  writeFile(cfg("backups/data-2025-03-10.json"), "{\"a\":\"בב\"}");
  writeFile(cfg("backups/data-2025-03-10.json.tmp"), "{");
  // An empty backup is listed too, with size 0: the list goes by file name and does not look
  // inside.
  writeFile(cfg("backups/data-2024-12-31.json"), "");
  writeFile(cfg("backups/notes.json"), "{}");
  // A capital D does not match, and neither do the .tmp file and notes.json above.
  writeFile(cfg("backups/Data-2025-01-01.json"), "{}");
  // Sizes are in bytes: the two Hebrew letters take 4 of the 12.
  EXPECT_EQ(post("/api/backups", "{}").body,
            "[{\"day\":\"2025-03-10\",\"size\":12},{\"day\":\"2025-03-09\",\"size\":3},"
            "{\"day\":\"2024-12-31\",\"size\":0}]\n");
}

TEST_F(StateApi, BackupReadNeverLeavesTheBackupFolder) {
  // The white space around the value tests that the reply holds just the document and its own line
  // end.
  writeFile(cfg("backups/data-2025-03-09.json"), " {\"day\": 9}\n");
  writeFile(cfg("backups/data-2025-03-08.json"), "{\"cut\":");
  // Traps: valid documents that a day escaping the folder would reach.
  fs::create_directories(cfg("backups/data-"));
  // From backups/data-/../../x.json a path leads here, which works because the folder
  // backups/data- exists. Without that folder the first case would fail for the wrong reason.
  writeFile(cfg("x.json"), "{\"trap\":1}");
  writeFile(cfg("backups/data-2025-03-09.json.json"), "{\"trap\":2}");
  writeFile(cfg("backups/data-.json"), "{\"trap\":3}");
  // With the 10 bytes around it the body stays 6 bytes under 40 MiB, so the day itself has to be
  // refused and not the length of the request.
  const std::string digits(40 * 1024 * 1024 - 16, '7');
  // Paths, control characters, wrong types, other date forms and digits of other scripts. Two are
  // proper days: 2025-03-10 has no file, and the file of 2025-03-08 is cut short.
  const std::string days[] = {
      "\"/../../x\"",         "\"../data\"",           "\"2025/03/09\"",         "\"2025\\\\03\\\\09\"",
      "\"2025-03-09\\n\"",    "\"2025-03-09\\u0000\"", "\"\\u00002025-03-09\"",  "\"2025-03-09.json\"",
      "\"" + digits + "\"",   "\"09-03-2025\"",        "\"2025-3-9\"",           "\"٢٠٢٥-٠٣-٠٩\"",
      "\"2025-03-09 \"",      "\" 2025-03-09\"",       "\"\"",                   "null",
      "20250309",             "[\"2025-03-09\"]",      "\"2025-03-10\"",         "\"2025-03-08\"",
      "\"２０２５-０３-０９\"",
  };
  for (const auto& day : days) {
    auto r = post("/api/backupread", "{\"day\":" + day + "}");
    // The digits case is huge, so messages show just its first 40 bytes.
    EXPECT_EQ(r.status, 400) << day.substr(0, 40);
    EXPECT_EQ(r.body, notFound) << day.substr(0, 40);
  }
  for (const std::string body : {"", "nope", "[]", "\"2025-03-09\"", "{\"day\":\"2025-03-09\""})
    EXPECT_EQ(post("/api/backupread", body).body, notFound) << body;
  EXPECT_EQ(get("/api/backupread").body, notFound);
  // Shows that the refusals above are due to the days, since a proper day is served in the same
  // setup.
  auto good = post("/api/backupread", "{\"DAY\":\"2025-03-09\"}");
  EXPECT_EQ(good.status, 200);
  EXPECT_EQ(good.body, "{\"day\": 9}\n");
}

TEST_F(StateApi, AcceptKeepsTheDismissedIdsAndWritesTheFileExactly) {
  // The body plays no part in accepting: an empty one will do, and so will the GET further down.
  EXPECT_EQ(post("/api/accept", "").body, ok);
  EXPECT_EQ(readFile(cfg("prefs.json")), "{\n \"accepted\": true\n}");
  writeFile(cfg("prefs.json"), "{\"seen\":{\"zz\":true,\"a\":true},\"accepted\":false}");
  // The ids come back sorted, "a" before "zz", although the file has them the other way round.
  EXPECT_EQ(get("/api/state").body, stateWith("{\"accepted\":false,\"seen\":{\"a\":true,\"zz\":true}}", "null", "null"));
  EXPECT_EQ(get("/api/accept").body, ok);
  EXPECT_EQ(readFile(cfg("prefs.json")), "{\n \"accepted\": true,\n \"seen\": {\n  \"a\": true,\n  \"zz\": true\n }\n}");
  EXPECT_EQ(get("/api/state").body, stateWith("{\"accepted\":true,\"seen\":{\"a\":true,\"zz\":true}}", "null", "null"));
}

TEST_F(StateApi, UnwritableFilesAnswerAsTheirOperationsSay) {
  ASSERT_EQ(post("/api/data", "{\"old\":1}").body, ok);
  ASSERT_EQ(post("/api/draft", "{\"old\":2}").body, ok);
  ASSERT_EQ(post("/api/accept", "{}").body, ok);
  const std::string before = readFile(cfg("prefs.json"));

  // A folder where the temporary file must go.
  for (const char* name : {"data.json.tmp", "draft.json.tmp", "prefs.json.tmp"}) fs::create_directory(cfg(name));
  // Data answers with a general text, while draft and terms name the failed call, the path and the
  // system's reason.
  EXPECT_EQ(post("/api/data", "{\"new\":1}").body, saveFailed);
  EXPECT_EQ(post("/api/draft", "{\"new\":2}").body, error("open " + cfg("draft.json.tmp") + ": Is a directory"));
  EXPECT_EQ(post("/api/accept", "{}").body, error("open " + cfg("prefs.json.tmp") + ": Is a directory"));
  for (const char* name : {"data.json.tmp", "draft.json.tmp", "prefs.json.tmp"}) fs::remove(cfg(name));

  // A disk that fills up during the write.
  FaultyFiles full("write", ENOSPC);
  server->ctx().files = &full;
  EXPECT_EQ(post("/api/data", "{\"new\":1}").body, saveFailed);
  EXPECT_EQ(post("/api/draft", "{\"new\":2}").body, error("write " + cfg("draft.json.tmp") + ": No space left on device"));
  EXPECT_EQ(post("/api/accept", "{}").body, error("write " + cfg("prefs.json.tmp") + ": No space left on device"));
  // Back to the real files, so the host no longer points at the local object.
  server->ctx().files = &systemFiles();
  // Nothing of the failed writes is left to keep the disk full.
  for (const auto& e : fs::recursive_directory_iterator(cfg()))
    EXPECT_FALSE(e.path().string().ends_with(".tmp")) << e.path();

  // New text goes to a temporary file first, so after both kinds of failure the earlier documents
  // are whole.
  EXPECT_EQ(readFile(cfg("data.json")), "{\"old\":1}");
  EXPECT_EQ(readFile(cfg("draft.json")), "{\"old\":2}");
  EXPECT_EQ(readFile(cfg("prefs.json")), before);
  EXPECT_EQ(get("/api/state").body, stateWith("{\"accepted\":true}", "{\"old\":2}", "{\"old\":1}"));
}

TEST_F(StateApi, LinksOpenOnlyHttpsAddressesInTheBrowser) {
  // A missing or null address counts as empty and gets the link error. A number, or a body that is
  // no object, gets the input error instead.
  struct Case {
    std::string body, reply;
  } cases[] = {
      {"{\"url\":\"http://example.org\"}", badLink},
      {"{\"url\":\"HTTPS://example.org\"}", badLink},
      {"{\"url\":\" https://example.org\"}", badLink},
      {"{\"url\":\"https:/example.org\"}", badLink},
      {"{\"url\":\"javascript:alert(1)\"}", badLink},
      {"{\"url\":\"file:///etc/passwd\"}", badLink},
      {"{}", badLink},
      {"{\"url\":null}", badLink},
      {"{\"url\":5}", badInputReply},
      {"[\"https://example.org\"]", badInputReply},
      {"\"https://example.org\"", badInputReply},
      {"nope", badInputReply},
      {"", badInputReply},
      {"{\"url\":\"https://example.org/a b?q=עברית&x=1\"}", ok},
      {"{\"URL\":\"https://example.org/2\"}", ok},
      {"{\"Url\":\"https://example.org/3\"}", ok},
      {"{\"uRl\":\"https://\"}", ok},
  };
  const std::string calls = home.file("bin/xdg-open.calls");
  // Starts with one open record, and every "--" line closes it and opens the next. The last one is
  // empty or still being written, so it is dropped before the records are returned.
  auto recorded = [&] {
    std::istringstream in(readFile(calls));
    std::vector<std::vector<std::string>> out(1);
    for (std::string line; std::getline(in, line);) {
      if (line == "--") out.emplace_back();
      else out.back().push_back(line);
    }
    out.pop_back();
    return out;
  };
  // The recorder runs on its own: wait for each call before the next, so records never mix.
  std::vector<std::vector<std::string>> want;
  for (const auto& c : cases) {
    EXPECT_EQ(post("/api/link", c.body).body, c.reply) << c.body;
    if (c.reply != ok) continue;
    // The decoded value from the body itself, which must reach the browser as a single argument
    // with its space, Hebrew letters and "&" unchanged.
    want.push_back({json::parse(c.body)->begin().value().get<std::string>()});
    waitUntil([&] { return recorded().size() >= want.size(); }, 10000);
  }
  EXPECT_EQ(get("/api/link").body, badInputReply);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // no late call from a refused link
  // Compares order and number as well, so an extra opening by a refused link would fail here.
  EXPECT_EQ(recorded(), want);
}
