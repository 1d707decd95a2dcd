/*
 * Exercises /api/docx from the posted JSON to the saved file and the call of the desktop opener,
 * then tests writeNewFile directly. The DocxApi fixture gives each test a temporary home of its
 * own and puts fake tools at the front of PATH. Success is judged by unzipping the saved file,
 * failure by the reply, by what is left in the folder and by the opener's record. The size, fault
 * and concurrency cases check that a failed request leaves no file and that requests for one name
 * do not overwrite each other.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <cstdlib>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "platform/platform.h"
#include "support/api_server.h"
#include "support/docx_fixtures.h"
#include "support/faulty_files.h"
#include "support/host_process.h"
#include "support/temp_dir.h"
#include "support/zip_reader.h"
#include "support/wait.h"

namespace {

// A user's home with the desktop opener replaced by a recorder.
class DocxApi : public ::testing::Test {
 protected:
  // XDG_CONFIG_HOME is cleared so that a value from the surrounding session cannot lead out of the
  // temporary home. The fakes go in front of the old PATH, which keeps the real tools reachable.
  // Both members are already constructed here, so the constructor of ApiServer runs under the old
  // environment.
  void SetUp() override {
    setenv("HOME", home.path().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    writeFakes(home.file("bin"));
    setenv("PATH", (home.file("bin") + ":" + std::getenv("PATH")).c_str(), 1);
  }

  httplib::Result post(const std::string& body) {
    return server.client().Post("/api/docx", server.auth(), body, "application/json");
  }
  // The path of a successful reply.
  std::string written(const std::string& body) {
    // A problem comes back as text in place of the path, so the caller's comparison fails and
    // shows the reply. Parsing is done with exceptions off: text that is not JSON gives a
    // discarded value, which is not an object.
    auto r = post(body);
    if (!r) return "no reply";
    EXPECT_EQ(r->status, 200) << r->body;
    auto v = nlohmann::json::parse(r->body, nullptr, false);
    if (!v.is_object() || v.size() != 1 || !v["path"].is_string()) return "bad reply: " + r->body;
    return v["path"].get<std::string>();
  }
  std::string folder() const { return home.file("Documents/טיקורה"); }

  // Declared before the server so that it is destroyed after it, and the folder outlives whatever
  // the server still does on shutdown.
  TempDir home;
  ApiServer server;
};

const std::string saveFailedReply = "{\"error\":\"שמירת קובץ ה-Word לא הצליחה\"}\n";
const std::string badInputReply = "{\"error\":\"המידע שנשלח לא תקין\"}\n";

}  // namespace

TEST_F(DocxApi, WritesTheDocumentAndOpensIt) {
  std::string img = dataAddress("png", pngPicture(4, 4));
  std::string path = written(R"({"name":"דף עבודה","doc":{"title":"t","credit":"c","blocks":[
      {"t":"h1","runs":[{"text":"שלום"}]},{"t":"p","runs":[{"img":")" + img + R"("}]}]}})");
  EXPECT_EQ(path, folder() + "/דף עבודה.docx");
  ZipRead r = readZip(readFile(path));
  ASSERT_EQ(r.error, "");
  // Seven fixed parts and one picture. The positions are those of the entries list in build: 3 is
  // word/document.xml and 7 the first picture.
  ASSERT_EQ(r.items.size(), 8u);
  EXPECT_EQ(r.items[7].name, "word/media/pic1.png");
  EXPECT_NE(r.items[3].data.find(">שלום<"), std::string::npos);

  // The opener starts detached; wait for its record.
  std::string calls;
  waitUntil([&] { return !(calls = readFile(home.file("bin/xdg-open.calls"))).empty(); }, 5000);
  // An exact match, so the opener was called once, with the path as its only argument.
  EXPECT_EQ(calls, path + "\n--\n");
}

TEST_F(DocxApi, FileNames) {
  // The cases share one folder and depend on their order. A name with no usable character, an
  // absent or null one, and the reserved Con all fall back to the program's name, which is then
  // numbered up to (4). The padded name is trimmed before it is compared, so the same name without
  // spaces becomes (2).
  struct Case {
    std::string name, file;
  } cases[] = {
      {R"("name":"<>:?*|",)", "טיקורה.docx"},
      {"", "טיקורה (2).docx"},
      {R"("name":null,)", "טיקורה (3).docx"},
      {R"("name":"Con.docx",)", "טיקורה (4).docx"},
      {R"("NAME":"  רשימה  ",)", "רשימה.docx"},
      {R"("name":"רשימה",)", "רשימה (2).docx"},
      {R"("name":"a/b",)", "a b.docx"},
  };
  for (const auto& c : cases) EXPECT_EQ(written("{" + c.name + R"("doc":{}})"), folder() + "/" + c.file) << c.name;
}

TEST_F(DocxApi, RequestsForOneNameAtOnceEachGetAFile) {
  const int n = 8;
  std::vector<std::string> paths(n);
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i)
    threads.emplace_back([&, i] {
      // The credit carries the thread's number, so each saved file can be traced back to its
      // request. Distinct paths alone would not show that the contents were kept apart.
      paths[i] = written(R"({"name":"same","doc":{"credit":")" + std::to_string(i) + R"("}})");
    });
  for (auto& t : threads) t.join();
  std::set<std::string> distinct(paths.begin(), paths.end());
  EXPECT_EQ(distinct.size(), std::size_t(n));
  std::set<std::string> credits;
  for (const auto& p : paths) {
    ZipRead r = readZip(readFile(p));
    ASSERT_EQ(r.error, "") << p;
    // Entry 5 is the footer. The text preserve"> has 10 characters, so at lands on the first
    // character of the credit, which runs up to the next angle bracket.
    const std::string& footer = r.items[5].data;
    auto at = footer.find("preserve\">") + 10;
    credits.insert(footer.substr(at, footer.find('<', at) - at));
  }
  EXPECT_EQ(credits.size(), std::size_t(n));  // every file holds its own request's document
  EXPECT_TRUE(fileExists(folder() + "/same.docx"));
  // With eight requests the names run from the plain one through (2) to (8), so finding (8) shows
  // that no number was used twice.
  EXPECT_TRUE(fileExists(folder() + "/same (8).docx"));
}

TEST_F(DocxApi, ABadBodyWritesNothing) {
  // Text that is not JSON, JSON of the wrong shape and whole numbers spelled as fractions or
  // exponents share one reply, because docxOperation refuses them before it builds anything.
  for (const char* body : {"", "not json", "[1]", "7", R"({"name":1})", R"({"doc":{"blocks":"x"}})",
                           R"({"doc":{"blocks":[{"t":"p","space":12.0}]}})",
                           R"({"doc":{"blocks":[{"t":"p","runs":[{"size":1e1}]}]}})"}) {
    auto r = post(body);
    ASSERT_TRUE(r) << body;
    EXPECT_EQ(r->status, 400) << body;
    EXPECT_EQ(r->body, badInputReply) << body;
  }
  // A request without a usable name is saved under the program's name, as FileNames shows, so this
  // is where a wrongly accepted body would appear.
  EXPECT_FALSE(fileExists(folder() + "/טיקורה.docx"));
}

TEST_F(DocxApi, AnUnwritableFolderFailsTheSave) {
  // A file where the program's folder belongs: nothing can be created inside it, even by root.
  writeFile(folder(), "not a folder");
  auto r = post(R"({"name":"x","doc":{}})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(r->body, saveFailedReply);
  // docxOperation returns before openFile when the save fails, so nothing may be recorded.
  EXPECT_EQ(readFile(home.file("bin/xdg-open.calls")), "");
}

TEST_F(DocxApi, SmallRequestsForHugeDocumentsFailQuickly) {
  auto repeat = [](const std::string& item, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? "," : "") + item;
    return s;
  };
  const std::string wideRow = "[" + repeat("{}", 2000) + "]";
  // The limit is on what a request expands to, not on its length. The table that must pass has 21
  // rows padded to 2000 cells, which is 42,000 cells, against about 4 million in the first case.
  struct Case {
    std::string what, blocks;
    bool written;
  } cases[] = {
      // Every row padded to the widest: 4 million cells from 12 KB.
      {"one wide row among many empty ones", R"({"t":"table","rows":[)" + wideRow + "," + repeat("[]", 2000) + "]}", false},
      {"one paragraph of empty runs", R"({"t":"p","runs":[)" + repeat("{}", 300000) + "]}", false},
      {"cells of empty paragraphs", R"({"t":"table","rows":[[{"paras":[)" + repeat("[]", 600000) + "]}]]}", false},
      {"a large table within the bounds", R"({"t":"table","rows":[)" + wideRow + "," + repeat("[]", 20) + "]}", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "big" + std::to_string(n++);
    auto r = post(R"({"name":")" + name + R"(","doc":{"blocks":[)" + c.blocks + "]}}");
    ASSERT_TRUE(r) << c.what;
    if (c.written) {
      EXPECT_EQ(r->status, 200) << c.what;
      EXPECT_TRUE(fileExists(folder() + "/" + name + ".docx")) << c.what;
    } else {
      // The reply is the one for a failed save, not for bad input: these bodies decode well and
      // fail only in makeDocx.
      EXPECT_EQ(r->body, saveFailedReply) << c.what;
      EXPECT_FALSE(fileExists(folder() + "/" + name + ".docx")) << c.what;
    }
  }
}

TEST_F(DocxApi, FailuresOfTheFileLeaveNoPartOfItBehind) {
  struct Case {
    std::string step;
    int err;
  } cases[] = {{"createNew", EACCES}, {"write", ENOSPC}, {"close", EIO}};
  // One fault for each step of a save. The close has its own case because some systems report a
  // lost write only then.
  for (const auto& c : cases) {
    FaultyFiles faulty(c.step, c.err);
    server.ctx().files = &faulty;
    auto r = post(R"({"name":"x","doc":{"blocks":[{"t":"p","runs":[{"text":"שלום"}]}]}})");
    // Put back before the assertions: an ASSERT leaves the test at once, and the context would go
    // on pointing at the destroyed faulty object.
    server.ctx().files = &systemFiles();
    ASSERT_TRUE(r) << c.step;
    EXPECT_EQ(r->body, saveFailedReply) << c.step;
    // is_empty throws when the folder does not exist, so this also requires that the folder was
    // made before the step that failed.
    EXPECT_TRUE(std::filesystem::is_empty(folder())) << c.step;
    // Shows that the save got as far as creating this very file; without it, a request that failed
    // earlier would pass too.
    EXPECT_NE(std::find(faulty.log.begin(), faulty.log.end(), "createNew " + folder() + "/x.docx"), faulty.log.end());
  }
  EXPECT_EQ(readFile(home.file("bin/xdg-open.calls")), "");
}

TEST(DocxNewFile, CreatesOnlyWhereNothingIs) {
  TempDir dir;
  writeFile(dir.file("taken"), "old");
  // A taken name and a place where nothing can be created are separate results, since another name
  // helps only with the first. The last path treats a plain file as a folder. The old content must
  // survive the refused write.
  struct Case {
    std::string path;
    NewFile want;
    std::string after;
  } cases[] = {
      {dir.file("new.docx"), NewFile::written, "bytes"},
      {dir.file("taken"), NewFile::exists, "old"},
      {dir.file("missing/x.docx"), NewFile::failed, ""},
      {dir.file("taken/x.docx"), NewFile::failed, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(writeNewFile(systemFiles(), c.path, "bytes"), c.want) << c.path;
    EXPECT_EQ(readFile(c.path), c.after) << c.path;
  }
  // A link to nothing still occupies its name. Creation must not follow it, or the file would
  // appear at the link's target; exclusive creation in POSIX refuses such a link.
  ASSERT_EQ(symlink(dir.file("nowhere").c_str(), dir.file("dangling").c_str()), 0);
  EXPECT_EQ(writeNewFile(systemFiles(), dir.file("dangling"), "x"), NewFile::exists);
  EXPECT_FALSE(fileExists(dir.file("nowhere")));
}

TEST(DocxNewFile, OfManyCallersAtOnceOneWins) {
  TempDir dir;
  std::vector<std::thread> threads;
  std::atomic<int> won{0};
  for (int i = 0; i < 16; ++i)
    threads.emplace_back([&, i] {
      // Each thread writes 100000 copies of its own letter, so bytes from two writers in one file
      // would be visible in the final comparison.
      if (writeNewFile(systemFiles(), dir.file("one"), std::string(100000, static_cast<char>('a' + i))) ==
          NewFile::written)
        ++won;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(won, 1);
  std::string content = readFile(dir.file("one"));
  EXPECT_EQ(content, std::string(100000, content[0]));
}
