#include "exports/exports_api.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "base/atomic_file.h"
#include "base/export_file.h"
#include "support/faulty_files.h"
#include "support/api_server.h"
#include "support/host_process.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace fs = std::filesystem;

namespace {

// A user's home with the desktop opener and the file-manager call replaced by recorders.
class Exports : public ::testing::Test {
 protected:
  void SetUp() override { actAsUser(home); }

  // The result converts to false when no reply arrived at all, so tests check it before they read
  // the status or body.
  httplib::Result post(const std::string& path, const std::string& body) {
    return server.client().Post(path, server.auth(), body, "application/json");
  }
  // The path of a successful reply.
  std::string written(const std::string& path, const std::string& body) { return replyPath(post(path, body)); }
  std::string folder() const { return home.file("Documents/טיקורה"); }
  // A folder that is missing or cannot be read gives an empty list instead of an exception,
  // because the errors go into ec. The names are sorted by their bytes, as directory order is
  // unspecified.
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder(), ec), end; !ec && it != end; it.increment(ec))
      out.push_back(it->path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // The record may still be incomplete when the HTTP reply arrives, so this polls until the file
  // has at least the given number of lines. When the wait runs out it returns what is there, and
  // the caller's comparison fails with that text.
  std::string recorded(const std::string& fake, std::size_t atLeast) {
    std::string calls;
    waitUntil([&] {
      calls = readFile(home.file("bin/" + fake + ".calls"));
      return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), '\n')) >= atLeast;
    }, 5000);
    return calls;
  }

  // Members are destroyed in reverse order, so the server goes before the home folder it writes
  // to.
  TempDir home;
  ApiServer server;
};

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

const std::string badInputReply = "{\"error\":\"המידע שנשלח לא תקין\"}\n";
const std::string saveFailedReply = "{\"error\":\"השמירה לא הצליחה\"}\n";

}  // namespace

TEST_F(Exports, CsvNamesNeverOverwriteAndTheOpenerGetsThePathWhole) {
  const std::string body = R"({"name":"ציונים; כיתה ה","text":"שם,ציון\r\n\"כהן, נועה\",90\n"})";
  std::vector<std::string> paths;
  for (int i = 0; i < 3; ++i) paths.push_back(written("/api/csv", body));
  EXPECT_EQ(paths, (std::vector<std::string>{folder() + "/ציונים; כיתה ה.csv", folder() + "/ציונים; כיתה ה (2).csv",
                                             folder() + "/ציונים; כיתה ה (3).csv"}));
  for (const auto& p : paths) EXPECT_EQ(readFile(p), "\xEF\xBB\xBFשם,ציון\r\n\"כהן, נועה\",90\n");
  // Each call leaves two lines, the argument and "--", so three exports make six. A path split at
  // its space or semicolon would show up as extra lines.
  EXPECT_EQ(recorded("xdg-open", 6), paths[0] + "\n--\n" + paths[1] + "\n--\n" + paths[2] + "\n--\n");
}

TEST_F(Exports, FileNamesFromWhatTheUserTyped) {
  struct Case {
    std::string members, file;
  } cases[] = {
      {R"("name":"a/b:c?d")", "a b c d.csv"},
      {R"("name":"  <x>  |  y  ")", "x y.csv"},
      {R"("name":"")", "טיקורה.csv"},
      {R"("name":". . ..")", "טיקורה (2).csv"},
      {R"("name":null)", "טיקורה (3).csv"},
      {R"("name":"NUL")", "טיקורה (4).csv"},
      {R"("name":"com1.csv . ")", "טיקורה (5).csv"},
      {R"("NAME":"רשימה")", "רשימה.csv"},
      {"\"name\":\"" + repeat("ש", 70) + "\"", repeat("ש", 60) + ".csv"},
  };
  // The cases share one home and their order matters. Names that come out blank or are reserved
  // device names fall back to the same default, so its number climbs from none to (5) as the cases
  // run.
  for (const auto& c : cases) {
    std::string path = written("/api/csv", "{" + c.members + ",\"text\":\"\"}");
    EXPECT_EQ(path, folder() + "/" + c.file) << c.members;
    // Even an empty text gives the byte-order mark: three bytes.
    EXPECT_EQ(readFile(path), "\xEF\xBB\xBF");
  }
}

// The limit of 60 counts characters, not bytes. Here 240 bytes plus " (2).csv" make 248, still
// within the 255 bytes a file name may have.
TEST_F(Exports, NamesOfFourByteCharactersStillFitTheFileSystem) {
  const std::string name = repeat("\xF0\x9F\x93\x9A", 60);  // 240 bytes
  std::vector<std::string> paths;
  for (int i = 0; i < 3; ++i) paths.push_back(written("/api/csv", R"({"name":")" + name + R"(","text":"x"})"));
  for (const auto& p : paths) {
    std::string file = fs::path(p).filename().string();
    EXPECT_LE(file.size(), 255u) << file;
    EXPECT_EQ(readFile(p), "\xEF\xBB\xBFx");
  }
  EXPECT_EQ(fs::path(paths[0]).filename().string(), name + ".csv");
  EXPECT_EQ(fs::path(paths[1]).filename().string(), name + " (2).csv");
}

// Room is kept for the longest number, " (10000)", which takes 8 bytes, and for the tail, which
// takes 13. That leaves 234 of 255, and whole four-byte characters fill 232 of them, so the total
// is 253.
TEST(FitName, CutsAtACharacterBoundarySoTheLongestNameFits) {
  const std::string four = repeat("\xF0\x9F\x93\x9A", 60);
  const std::string tail = ".pdf.part.pdf";
  std::string cut = fitName(four, tail);
  EXPECT_LT(cut.size(), four.size());
  EXPECT_EQ(cut.size() % 4, 0u) << "no character is split";
  EXPECT_LE(cut.size() + std::string(" (10000)").size() + tail.size(), 255u);
  EXPECT_GT(cut.size() + std::string(" (10000)").size() + tail.size(), 251u);
  EXPECT_EQ(fitName("short", tail), "short");
  EXPECT_EQ(fitName(std::string(300, 'a'), ".csv"), std::string(255 - 8 - 4, 'a'));
}

TEST_F(Exports, BackupFilesKeepTheDataTextExactlyAndAreShownInTheFolder) {
  // The odd spacing, the line break, and one letter given both as an escape and as raw bytes would
  // not all survive parsing and writing the JSON again, so equality shows that the text was
  // copied.
  const std::string data = "{ \"v\" : 1,\n \"lists\":[ ], \"x\":\"\\u05e9\xD7\xA9\" }";
  std::string path = written("/api/backupfile", R"({"name":"גיבוי","data":)" + data + "}");
  EXPECT_EQ(path, folder() + "/גיבוי.tikora");
  EXPECT_EQ(readFile(path), data);
  // The file manager is asked to show the file selected, by its file address.
  std::string calls = recorded("gdbus", 2);
  EXPECT_NE(calls.find("org.freedesktop.FileManager1.ShowItems"), std::string::npos);
  EXPECT_NE(calls.find("['file://" + home.path() + "/Documents/%D7%98%D7%99%D7%A7%D7%95%D7%A8%D7%94/%D7%92%D7%99%D7%91%D7%95%D7%99.tikora']"),
            std::string::npos)
      << calls;

  // No data gives an empty file; data null is the text null.
  EXPECT_EQ(readFile(written("/api/backupfile", R"({"name":"גיבוי"})")), "");
  // file_size throws when the file is missing, so this also proves that the second backup was
  // named (2).
  EXPECT_EQ(fs::file_size(folder() + "/גיבוי (2).tikora"), 0u);
  EXPECT_EQ(readFile(written("/api/backupfile", R"({"name":"גיבוי","data":null})")), "null");
  // Member names match regardless of case and the last duplicate wins. With no name the file gets
  // the default one, which is why the next export is numbered (2).
  EXPECT_EQ(readFile(written("/api/backupfile", R"({"Data":[1,2] ,"data":"last"})")), "\"last\"");
  EXPECT_EQ(written("/api/backupfile", R"({"name":"AUX.tikora","data":1})"), folder() + "/טיקורה (2).tikora");
}

TEST_F(Exports, BadBodiesWriteNothing) {
  struct Case {
    const char* path;
    const char* body;
  } cases[] = {
      {"/api/csv", ""},          {"/api/csv", "{"},           {"/api/csv", "[]"},
      {"/api/csv", R"({"name":5})"}, {"/api/csv", R"({"text":["a"]})"}, {"/api/csv", R"({"text":"a",})"},
      {"/api/backupfile", ""},   {"/api/backupfile", "\"x\""}, {"/api/backupfile", R"({"name":{}})"},
      {"/api/backupfile", R"({"data":})"},
  };
  for (const auto& c : cases) {
    auto r = post(c.path, c.body);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << c.path << " " << c.body;
    EXPECT_EQ(r->body, badInputReply);
  }
  EXPECT_TRUE(files().empty());
  // Nothing can be waited for when no call is expected, so a short pause gives a mistaken one time
  // to be recorded.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(readFile(home.file("bin/xdg-open.calls")), "");
}

TEST_F(Exports, NamesTakenByAnythingAreSkipped) {
  fs::create_directories(folder() + "/x.csv");                        // a folder
  // A check that follows links would report this name as free, since the target does not exist.
  // The link itself has to count as taken.
  ASSERT_EQ(symlink("/nonexistent/target", (folder() + "/x (2).csv").c_str()), 0);  // a dangling link
  EXPECT_EQ(written("/api/csv", R"({"name":"x","text":"1"})"), folder() + "/x (3).csv");
  EXPECT_FALSE(fs::exists("/nonexistent/target"));
  EXPECT_TRUE(fs::is_directory(folder() + "/x.csv"));
}

TEST_F(Exports, AFolderThatCannotBeWrittenFailsWithoutLeavingAnything) {
  // The documents folder is a file: whether a name is free cannot be told, and nothing is written.
  fs::create_directories(home.file("Documents"));
  writeFile(folder(), "not a folder");
  for (const char* path : {"/api/csv", "/api/backupfile"}) {
    // One body serves both operations: the first reads text, the second data, and neither minds
    // the other's member.
    auto r = post(path, R"({"name":"a","text":"t","data":1})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << path;
    EXPECT_EQ(r->body, saveFailedReply);
  }
  EXPECT_EQ(readFile(folder()), "not a folder");
}

TEST_F(Exports, AFullDiskOrABrokenDeviceLeavesNoPartOfTheFile) {
  struct Case {
    std::string step;
    int err;
  } cases[] = {{"createNew", EACCES}, {"write", ENOSPC}, {"close", EIO}};
  // Creating, writing and closing each fail in turn. Close counts too, because a device can report
  // a failed write only then.
  for (const auto& c : cases) {
    for (const char* path : {"/api/csv", "/api/backupfile"}) {
      FaultyFiles faulty(c.step, c.err);
      server.ctx().files = &faulty;
      auto r = post(path, R"({"name":"a","text":")" + std::string(100000, 't') + R"(","data":1})");
      // The normal file functions go back before any assertion, since ASSERT_TRUE leaves the test
      // at once and faulty dies at the end of each round, which would leave the server with a
      // dangling pointer.
      server.ctx().files = &systemFiles();
      ASSERT_TRUE(r) << c.step << " " << path;
      EXPECT_EQ(r->body, saveFailedReply) << c.step << " " << path;
      // The list covers every name in the folder, so a leftover temporary file would fail this as
      // well.
      EXPECT_EQ(files(), std::vector<std::string>{}) << c.step << " " << path;
    }
  }
  EXPECT_EQ(readFile(home.file("bin/xdg-open.calls")), "");
  EXPECT_EQ(readFile(home.file("bin/gdbus.calls")), "");
}

TEST_F(Exports, SixteenExportsOfOneNameAtOnceEachGetAFileOfTheirOwn) {
  for (const char* op : {"/api/csv", "/api/backupfile"}) {
    // The vector has its full size before the threads start, and each thread writes only its own
    // element, so no lock is needed.
    std::vector<std::string> paths(16);
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; ++i)
      threads.emplace_back([&, i] {
        paths[i] = written(op, R"({"name":"יחד","text":"csv )" + std::to_string(i) + R"(","data":)" + std::to_string(i) + "}");
      });
    for (auto& t : threads) t.join();
    std::set<std::string> distinct(paths.begin(), paths.end());
    EXPECT_EQ(distinct.size(), 16u) << op;
    for (int i = 0; i < 16; ++i) {
      // The literal is split because a hex escape takes in every hex digit that follows, and the
      // "c" of "csv" would become part of it.
      std::string want = std::string(op) == "/api/csv" ? "\xEF\xBB\xBF" "csv " + std::to_string(i) : std::to_string(i);
      EXPECT_EQ(readFile(paths[i]), want) << paths[i];
    }
  }
  EXPECT_EQ(files().size(), 32u);
  // Numbering runs separately for each extension, giving 16 files of each kind. In byte order a
  // space sorts before a dot and "(10)" before "(2)", so this name comes first.
  EXPECT_EQ(files()[0], "יחד (10).csv");
}

TEST_F(Exports, TheFolderOperationOpensTheDocumentsFolder) {
  auto r = server.client().Get("/api/folder", server.auth());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "{\"ok\":true}\n");
  EXPECT_TRUE(fs::is_directory(folder()));
  EXPECT_EQ(recorded("xdg-open", 2), folder() + "\n--\n");
  EXPECT_EQ(post("/api/folder", "not json")->status, 200) << "the body is ignored";
}
