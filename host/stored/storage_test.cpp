/*
 * Exercises file naming, safe replacement, stored JSON, preferences, backups, ids and local dates
 * against a real temporary folder. Most tests walk a table of cases and attach the case to the
 * failure message. Storage tests share a fixture that redirects the configuration folder, and some
 * swap the context's file operations for a double that fails at a chosen step or records the
 * calls. Because environment variables and the umask belong to the whole process, these tests must
 * not run side by side in one process.
 */
#include "base/atomic_file.h"
#include "base/export_file.h"
#include "base/file_names.h"
#include "base/folders.h"
#include "stored/backup_files.h"
#include "stored/prefs_file.h"
#include "support/test_context.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "support/api_server.h"
#include "support/faulty_files.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A configuration folder of its own for each test.
class Storage : public ::testing::Test {
 protected:
  // Points both variables into the temporary folder before each test body. They stay set after the
  // test, until the next fixture overwrites them.
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", home.file(".config").c_str(), 1);
    setenv("HOME", home.path().c_str(), 1);
  }
  // Declared before ctx, so the folder is destroyed after the context that works in it.
  TempDir home;
  TestContext ctx;
};

// The creation step handed to claimName: a name counts as claimed once an empty file could be made
// there.
NewFile createEmpty(const std::string& path) { return writeNewFile(systemFiles(), path, ""); }

std::chrono::system_clock::time_point at(std::time_t unixSeconds) {
  return std::chrono::system_clock::from_time_t(unixSeconds);
}

}  // namespace

TEST(SafeName, Cases) {
  // Each of these letters takes two bytes in UTF-8, so 70 of them are 140 bytes. The expected 60
  // letters, 120 bytes, show that the limit counts characters and does not split one.
  const std::string heb70 = [] {
    std::string s;
    for (int i = 0; i < 70; ++i) s += "א";
    return s;
  }();
  std::string heb60;
  for (int i = 0; i < 60; ++i) heb60 += "א";
  // A run of separators, control characters and white space becomes one space, the ends are
  // trimmed, and what is left is cut to 60 characters. With 59 x's followed by " y", the cut falls
  // after the space, which therefore stays.
  struct Case {
    std::string text, want;
  } cases[] = {
      {" a<b>c:d ", "a b c d"},
      {"a<>:b", "a b"},
      {"...", "F"},
      {"     ", "F"},
      {"???", "F"},
      {"", "F"},
      {"name. . ..  ", "name"},
      {"report.final...", "report.final"},
      {"  two   words\there\n", "two words here"},
      {"a\x01\x1f" "b", "a b"},
      {"path/to\\file|x?y*z\"q", "path to file x y z q"},
      {"no\xc2\xa0" "break\xe3\x80\x80" "wide\xe2\x80\x83" "em", "no break wide em"},
      {"\xe2\x80\x8b", "\xe2\x80\x8b"},  // a zero-width space is no white space
      {heb70, heb60},
      {std::string(59, 'x') + " y", std::string(59, 'x') + " "},  // cut after the trim
      {std::string(59, 'x') + ".y", std::string(59, 'x') + "."},
      {"\xff\xfe" "a", "\xff\xfe" "a"},  // stray bytes count as characters and are kept
      {std::string(70, '\xff'), std::string(60, '\xff')},
      {"שיעור: חשבון / כיתה ג׳", "שיעור חשבון כיתה ג׳"},
  };
  for (const auto& c : cases) EXPECT_EQ(safeName(c.text, "F"), c.want) << c.text;
}

TEST(SafeName, WindowsDeviceNamesGiveTheFallback) {
  // The device name is compared without regard to case, after cleaning and up to the first dot, so
  // "Aux .txt" is refused while "x.nul" passes. COM and LPT need exactly one digit after them,
  // superscripts included, which lets "COM10" through.
  struct Case {
    std::string text, want;
  } cases[] = {
      {"NUL", "F"},
      {"con", "F"},
      {"Prn", "F"},
      {"aUx", "F"},
      {"CONIN$", "F"},
      {"conout$", "F"},
      {"COM1", "F"},
      {"com9", "F"},
      {"LPT1", "F"},
      {"lpt9", "F"},
      {"COM0", "F"},
      {"LPT\xc2\xb9", "F"},  // superscript one
      {"COM\xc2\xb3", "F"},
      {"nul.csv", "F"},
      {"NUL.tar.gz", "F"},
      {"con...", "F"},
      {"con . . ", "F"},
      {"Aux .txt", "F"},
      {"PRN  .  docx", "F"},
      {" nul ", "F"},
      {"con:", "F"},  // the colon is a separator, so what is left is the device
      {"<NUL>", "F"},
      {"nul\xc2\xa0", "F"},  // white space of any kind is trimmed
      // Close to a device name, but a file name.
      {"NULL", "NULL"},
      {"CON1", "CON1"},
      {"COM10", "COM10"},
      {"LPT", "LPT"},
      {"COM", "COM"},
      {"COM\xc2\xb4", "COM\xc2\xb4"},
      {"conin", "conin"},
      {"con-1", "con-1"},
      {"my nul", "my nul"},
      {"nul x", "nul x"},
      {"x.nul", "x.nul"},
      {".con", ".con"},
      {"\xd7\xa0ul", "\xd7\xa0ul"},
  };
  for (const auto& c : cases) EXPECT_EQ(safeName(c.text, "F"), c.want) << c.text;
}

// Huge input made up of nothing but removable characters must still end in the fallback.
TEST(SafeName, TenMebibytesOfBadCharactersGiveTheFallback) {
  std::string bad;
  bad.reserve(10 << 20);
  const std::string pattern = "<>:\"/\\|?*\x01\t .";
  while (bad.size() < (10u << 20)) bad += pattern;
  EXPECT_EQ(safeName(bad, "טיקורה"), "טיקורה");
  std::string separators(10 << 20, '?');
  // The two letters sit after ten mebibytes of separators, so a cut to 60 characters made before
  // cleaning would lose them.
  std::string mixed = separators + "ok" + separators;
  EXPECT_EQ(safeName(mixed, "טיקורה"), "ok");
}

TEST_F(Storage, ExportNamesSkipEveryTakenName) {
  // Numbering starts at 2 and takes the first free number, but only when the plain name is taken:
  // "x (2).csv" alone leaves "x.csv" available. The extension belongs to the name, so "x.csv" does
  // not block "x.tikora".
  struct Case {
    std::vector<std::string> present;
    std::string base, ext, want;
  } cases[] = {
      {{}, "x", ".csv", "x.csv"},
      {{"x.csv", "x (2).csv"}, "x", ".csv", "x (3).csv"},
      {{"x (2).csv"}, "x", ".csv", "x.csv"},
      {{"x.csv"}, "x", ".tikora", "x.tikora"},
      {{"דוח.csv", "דוח (2).csv", "דוח (3).csv"}, "דוח", ".csv", "דוח (4).csv"},
      {{"x.csv/"}, "x", ".csv", "x (2).csv"},  // a folder of that name is taken too
  };
  for (const auto& c : cases) {
    // A new folder for each case, since claiming a name creates a file that would occupy it in the
    // next one.
    TempDir dir;
    for (const auto& p : c.present) {
      // A trailing slash in the table asks for a folder instead of an empty file.
      if (p.back() == '/') fs::create_directories(dir.file(p));
      else writeFile(dir.file(p), "");
    }
    EXPECT_EQ(claimName(dir.path(), c.base, c.ext, createEmpty), dir.file(c.want)) << c.want;
  }
  // A dangling link still occupies its name.
  TempDir dir;
  // The target does not exist, so a check that follows the link would wrongly report the name as
  // free.
  fs::create_symlink(dir.file("nowhere"), dir.file("l.csv"));
  EXPECT_EQ(claimName(dir.path(), "l", ".csv", createEmpty), dir.file("l (2).csv"));
}

TEST_F(Storage, TrimBackupsKeepsTheFortyGreatestNames) {
  auto days = [](int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) {
      char name[32];
      // Months of 28 days keep the dates valid and the names ascending. For i = 40 this gives
      // month 1 + 40 / 28 = 2 and day 1 + 40 % 28 = 13, so the 41st name is
      // "data-2025-02-13.json".
      std::snprintf(name, sizeof name, "data-2025-%02d-%02d.json", 1 + i / 28, 1 + i % 28);
      v.push_back(name);
    }
    return v;
  };
  // Takes the list by value, so the extra names go into a copy.
  auto with = [](std::vector<std::string> v, std::vector<std::string> more) {
    v.insert(v.end(), more.begin(), more.end());
    return v;
  };
  // "data-old.txt" sorts after the dated names because 'o' is greater than '2'. It fills one of
  // the forty places, and the oldest day goes instead. A ".tmp" name fills none, so 40 days beside
  // one lose nothing.
  struct Case {
    std::string name;
    std::vector<std::string> entries;
    std::vector<std::string> deleted;
  } cases[] = {
      {"41 days", days(41), {"data-2025-01-01.json"}},
      {"40 days", days(40), {}},
      {"45 days", days(45), {"data-2025-01-01.json", "data-2025-01-02.json", "data-2025-01-03.json",
                            "data-2025-01-04.json", "data-2025-01-05.json"}},
      {"data-old.txt counts", with(days(40), {"data-old.txt"}), {"data-2025-01-01.json"}},
      {"a crash's .tmp is no backup", with(days(40), {"data-2025-02-12.json.tmp"}), {}},
      {"nor does it push out the oldest", with(days(41), {"data-2025-02-13.json.tmp"}), {"data-2025-01-01.json"}},
      {"other names do not count", with(days(40), {"notes.txt", "Data-2024-01-01.json", "backup-data-1"}), {}},
  };
  for (const auto& c : cases) {
    // Survivors of the previous case would otherwise count toward the forty.
    fs::remove_all(backupDir(ctx.app));
    for (const auto& e : c.entries) writeFile(backupDir(ctx.app) + "/" + e, "{}");
    trimBackups(ctx.app);
    std::set<std::string> gone;
    // Checks each name that was put in, so both a missing deletion and one too many show up as a
    // difference between the sets.
    for (const auto& e : c.entries)
      if (!fileExists(backupDir(ctx.app) + "/" + e)) gone.insert(e);
    EXPECT_EQ(gone, std::set<std::string>(c.deleted.begin(), c.deleted.end())) << c.name;
  }
  fs::remove_all(backupDir(ctx.app));
  trimBackups(ctx.app);  // a missing folder is an empty list
  // Pruning must not create the folder as a side effect either.
  EXPECT_FALSE(fileExists(backupDir(ctx.app)));
}

TEST_F(Storage, PrefsFileIsByteExact) {
  // Keys come out in byte order: "B0" precedes "a1" because capitals have lower codes, and the
  // Hebrew key follows the Latin one. An empty map leaves no "seen" member at all.
  struct Case {
    bool accepted;
    std::map<std::string, bool> seen;
    std::string want;
  } cases[] = {
      {false, {}, "{\n \"accepted\": false\n}"},
      {true, {}, "{\n \"accepted\": true\n}"},
      {true, {{"b2", true}, {"a1", true}, {"B0", false}},
       "{\n \"accepted\": true,\n \"seen\": {\n  \"B0\": false,\n  \"a1\": true,\n  \"b2\": true\n }\n}"},
      {false, {{"הודעה", true}, {"q\"x", true}}, "{\n \"accepted\": false,\n \"seen\": {\n  \"q\\\"x\": true,\n  \"הודעה\": true\n }\n}"},
  };
  const std::string path = configDir(ctx.app) + "/prefs.json";
  for (const auto& c : cases) {
    ASSERT_EQ(savePrefs(ctx, c.accepted, c.seen), std::nullopt);
    EXPECT_EQ(readFile(path), c.want);
    // Reading back what was just written ties the encoder to the loader, including the escaped
    // quote and the false entry.
    Prefs back = loadPrefs(ctx);
    EXPECT_EQ(back.accepted, c.accepted);
    EXPECT_EQ(back.seen, c.seen);
  }
}

TEST_F(Storage, LoadPrefsSkipsWhatItCannotRead) {
  using Seen = std::map<std::string, bool>;
  // An empty optional stands for no file, which is a different case from an empty file. Damage to
  // the document as a whole, such as trailing text or a missing brace, gives the defaults even if
  // "accepted" could be made out, whereas a bad member costs only itself.
  struct Case {
    std::optional<std::string> file;
    bool accepted;
    Seen seen;
  } cases[] = {
      {std::nullopt, false, {}},
      {"{\"accepted\":true}", true, {}},
      {"{\"accepted\":\"yes\",\"seen\":{\"a\":true}}", false, {{"a", true}}},
      {"{\"ACCEPTED\":true,\"Seen\":{\"a\":true}}", true, {{"a", true}}},
      {"{\"accepted\":true,\"seen\":{\"a\":true,\"b\":\"no\",\"c\":false}}", true, {{"a", true}, {"c", false}}},
      {"{\"accepted\":true,\"seen\":[\"a\"]}", true, {}},
      {"{\"accepted\":null,\"seen\":null}", false, {}},
      {"not json", false, {}},
      {"{\"accepted\":true} and more", false, {}},
      {"{\"accepted\":true", false, {}},
      {"[true]", false, {}},
      {"", false, {}},
      {"\n {\"accepted\": true}\n", true, {}},
  };
  const std::string path = configDir(ctx.app) + "/prefs.json";
  for (const auto& c : cases) {
    // Removing a path that does not exist is no error, so the first case needs no special
    // treatment.
    fs::remove(path);
    if (c.file) writeFile(path, *c.file);
    Prefs p = loadPrefs(ctx);
    EXPECT_EQ(p.accepted, c.accepted) << c.file.value_or("(missing)");
    EXPECT_EQ(p.seen, c.seen) << c.file.value_or("(missing)");
  }
}

TEST_F(Storage, WriteFileSafeMakesFoldersAndReplacesWhole) {
  // Under this mask, ordinary creation modes would give 0644 and 0755. The 0600 and 0700 expected
  // below therefore have to come from the modes the writer asks for.
  umask(022);
  const std::string path = home.file("a/b/c/doc.json");
  ASSERT_EQ(writeFileSafe(*ctx.files, path, "first, longer content"), std::nullopt);
  EXPECT_EQ(readFile(path), "first, longer content");
  // Shorter than the first document, so any remainder of the old content would show.
  ASSERT_EQ(writeFileSafe(*ctx.files, path, "2nd"), std::nullopt);
  EXPECT_EQ(readFile(path), "2nd");
  ASSERT_EQ(writeFileSafe(*ctx.files, path, ""), std::nullopt);
  EXPECT_EQ(readFile(path), "");
  EXPECT_FALSE(fileExists(path + ".tmp"));
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0600));
  EXPECT_EQ(fs::status(home.file("a/b")).permissions(), fs::perms(0700));
  // A leftover ".tmp" of a crash is simply replaced.
  writeFile(path + ".tmp", "half a docu");
  ASSERT_EQ(writeFileSafe(*ctx.files, path, "third"), std::nullopt);
  EXPECT_EQ(readFile(path), "third");
  EXPECT_FALSE(fileExists(path + ".tmp"));
}

TEST_F(Storage, WriteFileSafeReportsTheSystemsErrorAndKeepsTheOldFile) {
  const std::string path = home.file("cfg/data.json");
  const std::string tmp = path + ".tmp";
  // One case for each step up to and including the rename. The expected text names the operation,
  // its path or paths and the system's message for the error code.
  struct Case {
    std::string step;
    int err;
    std::string want;
  } cases[] = {
      {"makeDirs", EACCES, "mkdir " + home.file("cfg") + ": Permission denied"},
      {"create", EROFS, "open " + tmp + ": Read-only file system"},
      {"write", ENOSPC, "write " + tmp + ": No space left on device"},
      {"sync", EIO, "sync " + tmp + ": Input/output error"},
      {"close", EDQUOT, "close " + tmp + ": Disk quota exceeded"},
      {"rename", EXDEV, "rename " + tmp + " " + path + ": Invalid cross-device link"},
  };
  for (const auto& c : cases) {
    fs::remove(tmp);
    // Written with the working file operations, so that there is an old document to lose before
    // the fault is switched on.
    ASSERT_EQ(writeFileSafe(*ctx.files, path, "{\"old\":true}"), std::nullopt);
    FaultyFiles faulty(c.step, c.err);
    ctx.files = &faulty;
    EXPECT_EQ(writeFileSafe(*ctx.files, path, std::string(100000, 'n')), c.want) << c.step;
    // The context holds only a pointer to faulty, which dies at the end of this pass, so the real
    // operations go back in before the next one.
    ctx.files = &systemFiles();
    EXPECT_EQ(readFile(path), "{\"old\":true}") << c.step;
    // A partial temporary file would keep a full disk full.
    EXPECT_FALSE(fileExists(tmp)) << c.step;
  }
  // The folder flush comes after the rename: the new file is in place, yet the caller learns
  // that it may not survive a power cut.
  FaultyFiles faulty("syncDir", EIO);
  // Only the flush of the folder fails here, so an error and replaced == true come back together.
  // A caller must not take the error alone to mean that the old document is still there.
  ctx.files = &faulty;
  bool replaced = false;
  EXPECT_EQ(writeFileSafe(*ctx.files, path, "new", &replaced), "sync " + home.file("cfg") + ": Input/output error");
  EXPECT_TRUE(replaced);
  EXPECT_EQ(readFile(path), "new");
  FaultyFiles failedWrite("write", ENOSPC);
  ctx.files = &failedWrite;
  // The flag is still true from the call before, so this also proves that a failed write resets
  // it.
  EXPECT_TRUE(writeFileSafe(*ctx.files, path, "newer", &replaced));
  EXPECT_FALSE(replaced);
}

TEST_F(Storage, TheTemporaryFileIsCreatedAfreshNeverThroughALink) {
  const std::string path = home.file("cfg/prefs.json");
  const std::string victim = home.file("victim");
  writeFile(victim, "someone else's file");
  fs::create_directories(home.file("cfg"));
  // Each plant puts something different at the temporary path. Opening that path and truncating it
  // would overwrite the victim through either kind of link, or create the dangling link's target.
  struct Case {
    std::string what;
    std::function<void()> plant;
  } cases[] = {
      {"a link to another file", [&] { fs::create_symlink(victim, path + ".tmp"); }},
      {"a dangling link", [&] { fs::create_symlink(home.file("nowhere"), path + ".tmp"); }},
      {"a hard link to another file", [&] { fs::create_hard_link(victim, path + ".tmp"); }},
      {"a leftover of a crash", [&] { writeFile(path + ".tmp", "half a docu"); }},
  };
  for (const auto& c : cases) {
    // Works for every case because the write before it has left the temporary name free again.
    c.plant();
    ASSERT_EQ(writeFileSafe(*ctx.files, path, "{}"), std::nullopt) << c.what;
    EXPECT_EQ(readFile(path), "{}") << c.what;
    EXPECT_EQ(readFile(victim), "someone else's file") << c.what;
    EXPECT_FALSE(fileExists(home.file("nowhere"))) << c.what;
    // symlink_status looks at the link itself; a plain existence check would follow a dangling
    // link left behind and report nothing there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path + ".tmp"))) << c.what;
  }
}

TEST_F(Storage, WriteFileSafeFlushesTheFileBeforeTheRenameAndTheFolderAfterIt) {
  const std::string path = home.file("cfg/prefs.json");
  // No step has an empty name, so nothing fails and the double serves only as a recorder.
  FaultyFiles recording("", 0);
  ctx.files = &recording;
  ASSERT_EQ(writeFileSafe(*ctx.files, path, "{}"), std::nullopt);
  // The data has to reach the disk before the rename, or a power cut could leave the final name on
  // incomplete content. The folder flush then makes the rename itself durable.
  std::vector<std::string> want = {
      "makeDirs " + home.file("cfg"), "create " + path + ".tmp", "write", "sync", "close",
      "rename " + path + ".tmp " + path, "syncDir " + home.file("cfg"),
  };
  EXPECT_EQ(recording.log, want);
}

TEST_F(Storage, ConcurrentWritersOfOnePathLeaveOneWholeDocument) {
  const std::string path = home.file("cfg/draft.json");
  constexpr int writers = 8, rounds = 25;
  // Each writer has its own letter and length, from 200000 padding characters for writer 0 to
  // 207000 for writer 7. A mix of two documents, or a short one over the rest of a long one, thus
  // matches no valid text.
  auto doc = [](int w, int r) { return "{\"w\":" + std::to_string(w) + ",\"r\":" + std::to_string(r) + ",\"pad\":\"" + std::string(200000 + 1000 * w, static_cast<char>('a' + w)) + "\"}"; };
  // All 8 * 25 = 200 possible documents, built before the threads start, so that they only read
  // the set and need no lock for it.
  std::set<std::string> all;
  for (int w = 0; w < writers; ++w)
    for (int r = 0; r < rounds; ++r) all.insert(doc(w, r));
  // Gives the reader a whole document from its first pass; a missing file would count as torn.
  ASSERT_EQ(writeFileSafe(*ctx.files, path, doc(0, 0)), std::nullopt);
  std::atomic<bool> done{false};
  std::atomic<int> failures{0}, torn{0};
  // Reads without pause while the writers run, as a half-written file would be visible only for a
  // moment.
  std::thread reader([&] {
    while (!done) {
      std::string seen = readFile(path);
      if (!all.count(seen)) ++torn;
    }
  });
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w)
    threads.emplace_back([&, w] {
      for (int r = 0; r < rounds; ++r)
        if (writeFileSafe(*ctx.files, path, doc(w, r))) ++failures;
    });
  // The writers are joined before done is set, so the reader keeps watching through the last
  // replacement.
  for (auto& t : threads) t.join();
  done = true;
  reader.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(torn, 0);
  EXPECT_TRUE(all.count(readFile(path)));
}

TEST_F(Storage, ReadStoredWantsOneWholeValue) {
  // White space around the value is dropped while the spacing inside it is kept, so the text comes
  // back as written and is not re-encoded. Any JSON value will do, even a bare null, but a second
  // value, trailing text or a byte order mark makes the whole file unreadable.
  struct Case {
    std::optional<std::string> file;
    std::optional<std::string> want;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"{\"a\": [1, 2]}", "{\"a\": [1, 2]}"},
      {"\n\t {\"a\":1} \r\n", "{\"a\":1}"},
      {"null", "null"},
      {"\"text\"", "\"text\""},
      {"-0.5e3", "-0.5e3"},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"{} {}", std::nullopt},
      {"{\"a\":1", std::nullopt},
      {"{\"a\":1}x", std::nullopt},
      {"\xef\xbb\xbf{}", std::nullopt},
  };
  const std::string path = home.file("f.json");
  for (const auto& c : cases) {
    fs::remove(path);
    if (c.file) writeFile(path, *c.file);
    EXPECT_EQ(readStored(path), c.want) << c.file.value_or("(missing)");
  }
  fs::remove(path);
  fs::create_directory(path);  // a folder in its place cannot be read
  EXPECT_EQ(readStored(path), std::nullopt);
}

TEST(NewID, TwentyLowercaseHexDigitsNeverRepeated) {
  // The set drops duplicates, so its final size equals the number of rounds only if no id came
  // twice.
  std::set<std::string> ids;
  for (int i = 0; i < 2000; ++i) {
    std::string id = newID();
    ASSERT_EQ(id.size(), 20u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 2000u);
}

TEST_F(Storage, LocalDayFollowsTheLocalDateOfTheClock) {
  // The first two instants are one second apart on either side of midnight in Jerusalem. At the
  // second one it is 22:00 in UTC, so the same moment still belongs to March 9 there and in New
  // York. The last pair does the same for the turn of the year.
  struct Case {
    const char* tz;
    std::time_t when;
    std::string want;
  } cases[] = {
      {"Asia/Jerusalem", 1741557599, "2025-03-09"},  // 2025-03-09 21:59:59 UTC, 23:59:59 there
      {"Asia/Jerusalem", 1741557600, "2025-03-10"},
      {"UTC", 1741557600, "2025-03-09"},
      {"America/New_York", 1741557600, "2025-03-09"},
      {"UTC", 946684799, "1999-12-31"},
      {"UTC", 946684800, "2000-01-01"},
  };
  for (const auto& c : cases) {
    setenv("TZ", c.tz, 1);
    // The time is copied into the clock, which therefore does not depend on the loop variable
    // after this pass.
    ctx.clock = [t = c.when] { return at(t); };
    EXPECT_EQ(localDay(ctx.clock), c.want) << c.tz << " " << c.when;
    // The backup's name must carry the local date too, or a save shortly after midnight would be
    // filed under the day before.
    EXPECT_EQ(backupPath(ctx.app, localDay(ctx.clock)), configDir(ctx.app) + "/backups/data-" + c.want + ".json");
  }
}
