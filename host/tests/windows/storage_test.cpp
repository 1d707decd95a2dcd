// The host's storage on Windows, for a user whose folders have Hebrew names with spaces (the
// system's own folders moved there, as a user whose account name is Hebrew has them).
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>

#include "base/atomic_file.h"
#include "base/export_file.h"
#include "base/folders.h"
#include "stored/backup_files.h"
#include "stored/data_file.h"
#include "stored/prefs_file.h"
#include "platform/fs_path.h"
#include "platform/platform.h"
#include "platform/windows_text.h"
#include "support/test_context.h"
#include "support/temp_dir.h"
#include "windows/moved_folders.h"

namespace {

// The order of the members matters: user is made from root, and moved from user. They are
// destroyed in reverse, so the registry has its old values back before the temporary folder goes.
class WindowsStorage : public ::testing::Test {
 protected:
  TempDir root;
  TestContext ctx;
  const std::string user = root.file("\xD7\x93\xD7\xA0\xD7\x94 \xD7\x9B\xD7\x94\xD7\x9F");  // "דנה כהן"
  MovedFolders moved{user};
};

// Lists a folder through the system's wide calls, apart from the code under test. A folder that
// cannot be listed gives an empty set, the same as one without entries.
std::set<std::string> names(const std::string& dir) {
  std::set<std::string> out;
  WIN32_FIND_DATAW f;
  HANDLE h = FindFirstFileW(platform::widePath(dir + "\\*").c_str(), &f);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    std::string n = platform::narrow(f.cFileName);
    if (n != "." && n != "..") out.insert(n);
  } while (FindNextFileW(h, &f));
  FindClose(h);
  return out;
}

}  // namespace

TEST_F(WindowsStorage, TheFoldersLieInTheUsersOwnFolders) {
  EXPECT_EQ(configDir(ctx.app), user + "\\AppData\\Roaming\\ZorvekTikora");
  EXPECT_EQ(dataPath(ctx.app), configDir(ctx.app) + "\\data.json");
  EXPECT_EQ(backupDir(ctx.app), configDir(ctx.app) + "\\backups");
  const std::string out = user + "\\" + movedDocuments + "\\\xD7\x98\xD7\x99\xD7\xA7\xD7\x95\xD7\xA8\xD7\x94";
  EXPECT_EQ(outputDir(ctx.app), out);
  // The Documents folder was made empty for this test, so its one entry shows that outputDir
  // created the output folder and nothing beside it.
  EXPECT_EQ(names(out + "\\.."), std::set<std::string>{"\xD7\x98\xD7\x99\xD7\xA7\xD7\x95\xD7\xA8\xD7\x94"});
}

TEST_F(WindowsStorage, TheDocumentItsBackupsAndThePreferencesRoundTrip) {
  // Forty older days already kept: today's backup pushes out the oldest, through the folder
  // listing that must read the Hebrew path whole.
  for (int i = 0; i < 40; ++i) {
    char day[16];
    // Spreads the forty files over real dates, 28 to a month: 0 gives 2020-01-01, 27 gives
    // 2020-01-28, 28 gives 2020-02-01 and 39 gives 2020-02-12.
    std::snprintf(day, sizeof day, "2020-%02d-%02d", 1 + i / 28, 1 + i % 28);
    writeFile(backupPath(ctx.app, day), "{}");
  }
  auto days = [&] {
    std::set<std::string> out;
    for (const auto& n : names(backupDir(ctx.app)))
      if (n.rfind("data-", 0) == 0) out.insert(n);
    return out;
  };
  ASSERT_EQ(days().size(), 40u);
  std::lock_guard hold(ctx.dataLock);
  // As the data operation does: the document, then the day's backup.
  for (const char* doc : {"{\"v\":1}", "{\"v\":2}"}) {
    ASSERT_EQ(saveData(ctx, doc), std::nullopt);
    backupData(ctx, doc);
  }
  EXPECT_EQ(readStored(dataPath(ctx.app)), "{\"v\":2}");
  EXPECT_EQ(names(configDir(ctx.app)).count("data.json.tmp"), 0u);
  const auto kept = days();
  // Forty old days and today make 41, and one is dropped. The second document of the loop adds no
  // file, since the day already has its backup.
  EXPECT_EQ(kept.size(), 40u);
  EXPECT_EQ(kept.count("data-2020-01-01.json"), 0u);
  EXPECT_EQ(kept.count("data-" + localDay(ctx.clock) + ".json"), 1u);
  EXPECT_EQ(readStored(backupPath(ctx.app, localDay(ctx.clock))), "{\"v\":1}");  // the day's first document

  ASSERT_EQ(savePrefs(ctx, true, {{"\xD7\x94\xD7\x95\xD7\x93\xD7\xA2\xD7\x94", true}}), std::nullopt);
  Prefs p = loadPrefs(ctx);
  EXPECT_TRUE(p.accepted);
  EXPECT_EQ(p.seen, (std::map<std::string, bool>{{"\xD7\x94\xD7\x95\xD7\x93\xD7\xA2\xD7\x94", true}}));
}

TEST_F(WindowsStorage, FreeNamesAndNewFilesInTheDocumentsFolder) {
  const std::string dir = outputDir(ctx.app);
  const std::string base = "\xD7\x93\xD7\x95\xD7\x97 \xD7\x9B\xD7\x99\xD7\xAA\xD7\x94";  // "דוח כיתה"
  // The bytes are captured by value, so the returned function can outlive this call. claimName
  // runs it on a candidate path, and its result tells whether the name was free.
  auto writing = [](std::string bytes) {
    return [bytes](const std::string& path) { return writeNewFile(systemFiles(), path, bytes); };
  };
  const std::string first = claimName(dir, base, ".csv", writing("a,b")).value_or("");
  EXPECT_EQ(first, dir + "\\" + base + ".csv");
  // A new file never replaces one that is there: the call reports exists and the first content
  // stays.
  EXPECT_EQ(writeNewFile(systemFiles(), first, "c,d"), NewFile::exists);
  EXPECT_EQ(readFile(first), "a,b");
  // The plain name is taken by now, so the number goes between the base and the extension.
  EXPECT_EQ(claimName(dir, base, ".csv", writing("e")), dir + "\\" + base + " (2).csv");
}

TEST_F(WindowsStorage, ConcurrentWritersAndReadersOfOneFileSeeWholeDocuments) {
  const std::string path = configDir(ctx.app) + "\\draft.json";
  // The file must exist before the reader starts, because a read that finds nothing counts as
  // broken.
  ASSERT_EQ(writeFileSafe(*ctx.files, path, "{\"w\":-1}"), std::nullopt);
  std::atomic<bool> stop = false;
  std::atomic<int> broken = 0, failed = 0;
  // A reader as busy as many requests at once: every read sees one whole document.
  std::thread reader([&] {
    while (!stop) {
      auto v = readStored(path);
      // The test of the beginning comes before back(), which must not be called on an empty
      // string; an empty read fails the first test and stops there.
      if (!v || v->rfind("{\"w\":", 0) != 0 || v->back() != '}') ++broken;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::vector<std::thread> writers;
  // Each writer pads its document differently, from 7 bytes for writer 0 to 3007 for writer 3, so
  // a document cut short lacks its closing brace.
  for (int w = 0; w < 4; ++w)
    writers.emplace_back([&, w] {
      for (int i = 0; i < 25; ++i)
        if (writeFileSafe(*ctx.files, path, "{\"w\":" + std::to_string(w) + std::string(1000 * w, ' ') + "}")) ++failed;
    });
  // The writers are joined before stop is set, so the reader stays busy through all hundred
  // writes.
  for (auto& t : writers) t.join();
  stop = true;
  reader.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(broken, 0);
  const auto last = readStored(path);
  ASSERT_TRUE(last);
  // Which writer came last is left to chance, so just the beginning of the document is checked.
  EXPECT_EQ(last->rfind("{\"w\":", 0), 0u);
  EXPECT_EQ(names(configDir(ctx.app)).count("draft.json.tmp"), 0u);
}
