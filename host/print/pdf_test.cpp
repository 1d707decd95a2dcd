// /api/pdf with stand-in browsers that misbehave in the ways a real one can.
#include "print/pdf.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <set>
#include <thread>

#include "base/lifetime.h"
#include "support/api_server.h"
#include "support/host_process.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A stand-in browser: records its arguments like the other stand-ins, finds the file it is to
// print into, then does what `act` says ($out is that file).
std::string fakeBrowser(const std::string& act) {
  // The act runs last, so its last command sets the exit status the host sees. whole() writes 716
  // bytes: 9 of header, 700 zeros and 7 around the end marker, so it clears the 500 byte limit.
  return R"(#!/bin/sh
for a in "$@"; do printf '%s\n' "$a" >> "$0.calls"; done
printf -- '--\n' >> "$0.calls"
for a in "$@"; do case "$a" in --print-to-pdf=*) out="${a#--print-to-pdf=}";; esac; done
whole() { printf '%%PDF-1.4\n' > "$out"; head -c 700 /dev/zero >> "$out"; printf '\n%%%%EOF\n' >> "$out"; }
)" + act + "\n";
}

// Whether a process is gone (or only a zombie waiting for its parent).
bool gone(pid_t pid) {
  // An entry that cannot be read comes back empty, which counts as gone.
  std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return true;
  // The program name stands in parentheses and may itself hold spaces or a ')', so the last one is
  // looked for. In "123 (sleep) Z 1" it is at index 10 and the state letter at 12.
  std::size_t close = stat.rfind(')');
  return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z';
}

// Each test gets a fresh home and a host of its own, and tells through browser() how the next run
// behaves. pdf() then posts the export and waits for the reply, while folder(), profiles() and
// calls() show what the run left behind.
class PdfRun : public ::testing::Test {
 protected:
  void SetUp() override { actAsUser(home); }
  void TearDown() override {
    setenv("PATH", path.c_str(), 1);
  }
  // Read while the fixture is constructed, before SetUp runs, so TearDown puts back the PATH the
  // test started with.
  const std::string path = std::getenv("PATH");

  // Replaces the script in place, so a test can change the browser's behaviour between two
  // exports.
  void browser(const std::string& act) { writeFile(home.file("bin/chromium"), fakeBrowser(act), 0755); }
  // The result tests false when no reply came at all, so it has to be checked before it is
  // dereferenced.
  httplib::Result pdf(const std::string& body) {
    return server.client().Post("/api/pdf", server.auth(), body, "application/json");
  }
  std::string folder() const { return home.file("Documents/טיקורה"); }
  // A folder that does not exist gives an empty list, so a test for "nothing left" also holds when
  // the folder was never made.
  std::vector<std::string> files(const std::string& dir) const {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
      out.push_back(it->path().filename().string());
    // Directory order is unspecified. Sorting is by bytes, so "x (2).pdf" comes before "x.pdf": a
    // space is less than a dot.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string profiles() const { return home.file(".cache/ZorvekTikora/print"); }
  std::vector<std::vector<std::string>> calls() const { return recordedCalls(home.file("bin/chromium.calls")); }

  // The home is declared before the server and so destroyed after it: the host never outlives its
  // files.
  TempDir home;
  ApiServer server;
};

// The reply to a run that leaves no acceptable file or is stopped at the deadline. A file that
// passes the header and size tests but fails a later one gets a different text.
const std::string failedReply =
    "{\"error\":\"שמירת ה-PDF לא הצליחה. אפשר להשתמש ב\\\"הדפסה\\\" ולבחור שם \\\"Microsoft Print to PDF\\\".\"}\n";

}  // namespace

TEST_F(PdfRun, TheBrowserRunsWithExactlyTheSwitchesOnTheJobsPage) {
  browser("whole");
  std::string first = replyPath(pdf(R"({"name":"שיעור","data":{"plan":{"name":"x"}},"parts":[]})"));
  EXPECT_EQ(first, folder() + "/שיעור.pdf");
  // The same name again must not replace the first file, so the second export gets a number.
  std::string second = replyPath(pdf(R"({"name":"שיעור"})"));
  EXPECT_EQ(second, folder() + "/שיעור (2).pdf");
  EXPECT_EQ(files(folder()), (std::vector<std::string>{"שיעור (2).pdf", "שיעור.pdf"}));

  auto c = calls();
  ASSERT_EQ(c.size(), 2u);
  std::vector<std::string> profile;
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& a = c[i];
    std::vector<std::string> want = {"--headless=new", "--disable-gpu", "--no-first-run", "--no-pdf-header-footer"};
    // Eight switches and the address are the least there can be; stopping here keeps the indexes
    // below in range.
    ASSERT_GE(a.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(a.begin(), a.begin() + 4), want);
    ASSERT_EQ(a[4].rfind("--user-data-dir=" + profiles() + "/", 0), 0u) << a[4];
    profile.push_back(a[4]);
    EXPECT_EQ(a[5], "--run-all-compositor-stages-before-draw");
    EXPECT_EQ(a[6], "--virtual-time-budget=8000");
    // The browser prints next to the target under a name of its own, and the finished file is then
    // moved to the path in the reply.
    EXPECT_EQ(a[7], "--print-to-pdf=" + (i == 0 ? first : second) + ".part.pdf");
    // Index of the address: 8 for an ordinary user, 9 for root, whose run has --no-sandbox in
    // between.
    std::size_t rest = 8;
    if (geteuid() == 0) {
      EXPECT_EQ(a[rest++], "--no-sandbox");
    }
    ASSERT_EQ(a.size(), rest + 1) << "the address comes last";
    const std::string prefix = "http://" + server.addr() + "/kit?job=";
    ASSERT_EQ(a[rest].rfind(prefix, 0), 0u) << a[rest];
    // The address is the job's print page, without auto=1.
    auto page = server.client().Get("/kit?job=" + a[rest].substr(prefix.size()));
    // The job can still be fetched after its export has finished.
    EXPECT_EQ(page->status, 200);
  }
  EXPECT_NE(profile[0], profile[1]) << "each run has a profile of its own";
  EXPECT_TRUE(files(profiles()).empty()) << "and it is removed after the run";

  // The new file is opened with the default program.
  std::string opened;
  // The opener runs on its own, so its record may come after the reply. Each call records two
  // lines, the path and "--", so two calls make four line ends.
  waitUntil([&] {
    opened = readFile(home.file("bin/xdg-open.calls"));
    return std::count(opened.begin(), opened.end(), '\n') >= 4;
  }, 5000);
  EXPECT_EQ(opened, first + "\n--\n" + second + "\n--\n");
}

TEST_F(PdfRun, OnlyAWholePdfOfARunThatEndedWellCounts) {
  const std::string saveFailedReply = "{\"error\":\"השמירה לא הצליחה\"}\n";
  // The size limit is tested from both sides: 5 bytes of "%PDF-", 489 zeros and 5 of "%%EOF" make
  // 499 and are refused, one more zero makes 500 and is accepted.
  struct Case {
    const char* what;
    std::string act;
    bool ok;
  } cases[] = {
      {"a whole file", "whole", true},
      {"nothing written", "exit 0", false},
      {"under 500 bytes", R"(printf '%%PDF-1.4 tiny' > "$out")", false},
      {"499 bytes", R"(printf '%%PDF-' > "$out"; head -c 489 /dev/zero >> "$out"; printf '%%%%EOF' >> "$out")", false},
      {"500 bytes", R"(printf '%%PDF-' > "$out"; head -c 490 /dev/zero >> "$out"; printf '%%%%EOF' >> "$out")", true},
      {"not a PDF", R"(head -c 2000 /dev/zero > "$out")", false},
      {"the file removed", R"(whole; rm -f "$out")", false},
      {"a folder in its place", R"(rm -f "$out"; mkdir "$out")", false},
  };
  // Files that pass the header and size but are no finished PDF, or runs that did not end well.
  Case unfinished[] = {
      {"white space after the end marker", R"(whole; printf ' \r\n\t\f\n\n' >> "$out")", true},
      {"a whole file, but the browser failed", "whole; exit 3", false},
      {"a whole file, but the browser was killed", "whole; kill -9 $$", false},
      {"cut short mid-object", R"(printf '%%PDF-1.7\n1 0 obj\n<< /Type' > "$out"; head -c 20480 /dev/zero | tr '\0' q >> "$out")", false},
      {"the marker followed by more bytes", R"(whole; printf '3 0 obj' >> "$out")", false},
      {"a marker cut in half", R"(printf '%%PDF-1.4\n' > "$out"; head -c 700 /dev/zero >> "$out"; printf '%%%%EO' >> "$out")", false},
  };
  auto expectOutcome = [&](const std::string& act, bool ok, const std::string& failure) {
    // Without this a later good case would be named "x (2).pdf" instead of "x.pdf".
    fs::remove_all(folder());
    browser(act);
    auto r = pdf(R"({"name":"x"})");
    // A failed ASSERT leaves just this lambda, so the remaining cases still run.
    ASSERT_TRUE(r);
    if (ok) {
      EXPECT_EQ(r->status, 200) << r->body;
      EXPECT_EQ(files(folder()), std::vector<std::string>{"x.pdf"});
    } else {
      EXPECT_EQ(r->status, 400);
      EXPECT_EQ(r->body, failure);
      EXPECT_TRUE(files(folder()).empty()) << "no target, no temporary file";
    }
    // The busy count and the profile must be given back on failure as well as on success.
    EXPECT_FALSE(server.ctx().lifetime.busy());
    EXPECT_TRUE(files(profiles()).empty());
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expectOutcome(c.act, c.ok, failedReply);
  }
  auto opened = [&] { return recordedCalls(home.file("bin/xdg-open.calls")).size(); };
  // Two cases of the first table succeed, "whole" and "500 bytes". Both records must be in before
  // the file is removed, or a late one would be counted with the second table.
  EXPECT_TRUE(waitUntil([&] { return opened() == 2; }, 5000));
  fs::remove(home.file("bin/xdg-open.calls"));
  for (const auto& c : unfinished) {
    SCOPED_TRACE(c.what);
    expectOutcome(c.act, c.ok, saveFailedReply);
  }
  // Of these only the one finished file was opened.
  EXPECT_TRUE(waitUntil([&] { return opened() == 1; }, 5000));
  // Leaves time for a late opening of one of the refused files to show up.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(opened(), 1u);
}

TEST_F(PdfRun, AStuckRunIsKilledAtTheDeadlineWithEverythingItStarted) {
  // It has written a whole file and then hangs, with a helper of its own.
  browser(R"(whole; sleep 300 & echo $! > "$0.helper"; sleep 300)");
  // Has to be set before the request, and is long enough for the script to write its file and
  // start the helper.
  server.ctx().pdfDeadline = 1500ms;
  auto start = std::chrono::steady_clock::now();
  auto r = pdf(R"({"name":"x"})");
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(r->body, failedReply) << "a run stopped at the deadline is a failure, whatever it wrote";
  // Slightly under the deadline, to allow for timer differences. The upper limit is far below the
  // 300 seconds the script would sleep, so only a kill can meet it.
  EXPECT_GE(took, 1400ms);
  EXPECT_LT(took, 20s);
  EXPECT_TRUE(files(folder()).empty());
  EXPECT_TRUE(files(profiles()).empty());
  pid_t helper = std::atoi(readFile(home.file("bin/chromium.helper")).c_str());
  // atoi gives 0 for a missing or empty file; without this check the wait below would look at no
  // real process.
  ASSERT_GT(helper, 0);
  EXPECT_TRUE(waitUntil([&] { return gone(helper); }, 5000)) << "the helper was left running";
  EXPECT_FALSE(server.ctx().lifetime.busy());
}

TEST_F(PdfRun, TheBusyCountHoldsTheHostWhileTheBrowserRuns) {
  // The script spins until chromium.go exists, so the test decides when the run ends.
  browser(R"(while [ ! -e "$0.go" ]; do sleep 0.02; done; whole)");
  EXPECT_FALSE(server.ctx().lifetime.busy());
  auto reply = std::async(std::launch::async, [&] { return replyPath(pdf(R"({"name":"x"})")); });
  // The script records its arguments first, so a record proves that the browser is running and the
  // export must be counted as busy.
  EXPECT_TRUE(waitUntil([&] { return !calls().empty(); }, 10000));
  EXPECT_TRUE(server.ctx().lifetime.busy());
  // The windows fall silent far past the limit (here 200 ms): the export keeps the host alive.
  std::atomic<bool> ended{false};
  std::thread watcher([&] { watchLoop(server.ctx().lifetime, 5ms, 200ms, [&] { ended = true; }); });
  // Three times the silence limit, so a watcher that ignored the busy count would have ended by
  // now.
  std::this_thread::sleep_for(600ms);
  EXPECT_FALSE(ended.load());
  writeFile(home.file("bin/chromium.go"), "");
  EXPECT_EQ(reply.get(), folder() + "/x.pdf");
  EXPECT_FALSE(server.ctx().lifetime.busy());
  watcher.join();  // and once it is done, the silence ends the host
  EXPECT_TRUE(ended.load());
}

TEST_F(PdfRun, ExportsOfOneNameAtOnceEachGetTheirOwnFiles) {
  // The pause makes the four runs overlap. Each script writes its own output path just before the
  // end marker, which later tells whose file it is.
  browser(R"(sleep 0.3; printf '%%PDF-1.4\n' > "$out"; head -c 700 /dev/zero >> "$out"; printf '%s\n%%%%EOF\n' "$out" >> "$out")");
  std::vector<std::future<std::string>> replies;
  for (int i = 0; i < 4; ++i)
    replies.push_back(std::async(std::launch::async, [&] { return replyPath(pdf(R"({"name":"יחד"})")); }));
  // Replies come in no fixed order, and a path given out twice would leave the set one short.
  std::set<std::string> paths;
  for (auto& r : replies) paths.insert(r.get());
  EXPECT_EQ(paths, (std::set<std::string>{folder() + "/יחד.pdf", folder() + "/יחד (2).pdf", folder() + "/יחד (3).pdf",
                                          folder() + "/יחד (4).pdf"}));
  // Each file is the one its own run wrote into its own temporary file.
  for (const auto& p : paths) {
    std::string bytes = readFile(p);
    EXPECT_TRUE(bytes.ends_with(p + ".part.pdf\n%%EOF\n")) << p;
  }
}

TEST_F(PdfRun, AFileUnderTheTemporaryNameIsNeverTakenOver) {
  // Someone's own file, or a leftover of a run that ended with the host: never accepted, never touched.
  fs::create_directories(folder());
  // It opens like a PDF and has 909 bytes, so a check of header and size alone would take it for
  // the result of the run that writes nothing.
  const std::string stale = "%PDF-1.4\n" + std::string(900, 's');
  writeFile(folder() + "/x.pdf.part.pdf", stale);
  browser("exit 0");
  EXPECT_EQ(pdf(R"({"name":"x"})")->body, failedReply);
  EXPECT_EQ(files(folder()), std::vector<std::string>{"x.pdf.part.pdf"});
  browser("whole");
  // x.pdf itself is free, but its temporary name is taken, so the export moves on to the next
  // number.
  EXPECT_EQ(replyPath(pdf(R"({"name":"x"})")), folder() + "/x (2).pdf");
  EXPECT_EQ(readFile(folder() + "/x.pdf.part.pdf"), stale);
}

TEST_F(PdfRun, LongNamesOfFourByteCharactersFitTheFileSystem) {
  browser("whole");
  std::string name;
  // 60 characters of 4 bytes make 240. With " (2)", ".pdf" and ".part.pdf" the second round's
  // temporary name would come to 257 bytes uncut, past the 255 a file name may have.
  for (int i = 0; i < 60; ++i) name += "\xF0\x9F\x93\x9A";
  for (int i = 0; i < 2; ++i) {
    std::string path = replyPath(pdf(R"({"name":")" + name + "\"}"));
    ASSERT_EQ(path.rfind(folder() + "/", 0), 0u) << path;
    EXPECT_LE(fs::path(path).filename().string().size(), 255u);
  }
  for (const auto& args : calls()) {
    std::string temp = fs::path(args[7].substr(std::string("--print-to-pdf=").size())).filename().string();
    EXPECT_LE(temp.size(), 255u) << temp;
  }
}

TEST_F(PdfRun, NamesAndBadBodies) {
  browser("whole");
  // A name with nothing usable in it, no name at all and a reserved Windows device name all fall
  // back to the same default, numbered in turn.
  EXPECT_EQ(replyPath(pdf(R"({"name":"?:*"})")), folder() + "/טיקורה.pdf");
  EXPECT_EQ(replyPath(pdf("{}")), folder() + "/טיקורה (2).pdf");
  EXPECT_EQ(replyPath(pdf(R"({"name":"lpt9..."})")), folder() + "/טיקורה (3).pdf");
  for (const char* body : {"", "[1]", R"({"name":1})", R"({"parts":[2]})", R"({"parts":"x"})", "{\"data\":"}) {
    auto r = pdf(body);
    EXPECT_EQ(r->status, 400) << body;
    EXPECT_EQ(r->body, "{\"error\":\"המידע שנשלח לא תקין\"}\n") << body;
  }
  // Just the three good requests reached the browser: a bad body is refused before a run starts.
  EXPECT_EQ(calls().size(), 3u);
  EXPECT_FALSE(server.ctx().lifetime.busy());
}

TEST_F(PdfRun, WithoutABrowserNothingIsWritten) {
  TempDir bare;
  writeFakes(bare.path());
  unlink(bare.file("chromium").c_str());
  // Replaces the whole PATH instead of extending it, so a browser installed on the machine cannot
  // be found either.
  setenv("PATH", bare.path().c_str(), 1);
  auto r = pdf(R"({"name":"x"})");
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(r->body,
            "{\"error\":\"לשמירה כ-PDF צריך את הדפדפן Edge שמגיע עם ווינדוס. אפשר להשתמש ב\\\"הדפסה\\\" ולבחור שם "
            "\\\"Microsoft Print to PDF\\\".\"}\n");
  EXPECT_TRUE(files(folder()).empty());
  EXPECT_FALSE(server.ctx().lifetime.busy());
}

TEST_F(PdfRun, ProfilesLeftByAHostThatEndedMidRunAreRemovedLater) {
  browser("whole");
  fs::create_directories(profiles() + "/left/Default");
  fs::create_directories(profiles() + "/running");
  // Set after Default is created, since adding an entry to a folder renews its time. Two hours is
  // past the hour the sweep leaves alone.
  fs::last_write_time(profiles() + "/left", fs::file_time_type::clock::now() - 2h);
  EXPECT_EQ(replyPath(pdf("{}")), folder() + "/טיקורה.pdf");
  // A profile touched within the hour may belong to a run still going on.
  EXPECT_EQ(files(profiles()), std::vector<std::string>{"running"});
}

TEST_F(PdfRun, AFailedMoveIntoPlaceIsReportedWithTheSystemsTextAndLeavesNoTemporaryFile) {
  // Something takes the claimed name while the browser runs: the move cannot replace a folder.
  browser(R"(whole; t="${out%.part.pdf}"; rm -f "$t"; mkdir "$t"; : > "$t/inside")");
  auto r = pdf(R"({"name":"x"})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
  // Compared as a prefix: the system's own error text follows the last colon.
  EXPECT_EQ(r->body.rfind("{\"error\":\"rename " + folder() + "/x.pdf.part.pdf " + folder() + "/x.pdf: ", 0), 0u) << r->body;
  EXPECT_EQ(files(folder()), std::vector<std::string>{"x.pdf"});
  EXPECT_TRUE(fs::is_directory(folder() + "/x.pdf")) << "what took the name is left alone";
  EXPECT_FALSE(server.ctx().lifetime.busy());
}
