// The Windows platform's view of the user's system: folders, variables, the browser, the clock.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <ctime>
#include <filesystem>
#include <set>

#include "platform/files.h"
#include "platform/fs_path.h"
#include "platform/platform.h"
#include "platform/windows_text.h"
#include "support/temp_dir.h"
#include "windows/moved_folders.h"

namespace {

// Sets a variable for one test and puts the old value back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(platform::widen(name)) {
    // The size query counts the terminating null, and gives 0 when the variable is absent; had_
    // keeps that difference for the destructor.
    DWORD n = GetEnvironmentVariableW(name_.c_str(), nullptr, 0);
    had_ = n > 0;
    if (had_) {
      old_.resize(n);
      // The second call returns the length without the terminating null, so the outer resize trims
      // the extra character that the first one made room for.
      old_.resize(GetEnvironmentVariableW(name_.c_str(), old_.data(), n));
    }
    // A null pointer removes the variable, which lets a test ask for a missing one.
    SetEnvironmentVariableW(name_.c_str(), value ? platform::widen(value).c_str() : nullptr);
  }
  ~ScopedVariable() { SetEnvironmentVariableW(name_.c_str(), had_ ? old_.c_str() : nullptr); }

 private:
  std::wstring name_, old_;
  bool had_ = false;
};

bool absolute(const std::string& p) { return p.size() >= 3 && p[1] == ':' && p[2] == '\\'; }

void touch(const std::string& path) {
  std::filesystem::create_directories(platform::fsPath(path).parent_path());
  writeFile(path, "MZ");
}

}  // namespace

TEST(WindowsSystem, VariablesAreReadAsUtf8) {
  ScopedVariable v("TIKORA_TEST_VALUE", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D");
  EXPECT_EQ(platform::env("TIKORA_TEST_VALUE"), "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D");
  // A second guard on the same name: it is destroyed first and puts v's text back, after which v
  // restores what stood before the test.
  ScopedVariable gone("TIKORA_TEST_VALUE", nullptr);
  EXPECT_EQ(platform::env("TIKORA_TEST_VALUE"), "");
}

TEST(WindowsSystem, TheUsersFoldersAreTheSystemsAbsolutePaths) {
  for (const auto& [name, path] : std::vector<std::pair<const char*, std::string>>{
           {"home", platform::homeDir()},
           {"temp", platform::tempDir()},
           {"config", platform::configBase()},
           {"cache", platform::cacheBase()},
           {"documents", platform::documentsDir()}}) {
    EXPECT_TRUE(absolute(path)) << name << ": " << path;
    EXPECT_NE(path.back(), '\\') << name;
  }
  EXPECT_NE(platform::configBase(), platform::cacheBase());
  EXPECT_EQ(platform::joinPath("C:\\a", "b"), "C:\\a\\b");
  EXPECT_EQ(platform::joinPath("C:\\", "b"), "C:\\b");
  // The cut falls at the last separator of either kind and leaves the others as written. A drive
  // root keeps its backslash, since C: alone would mean the current folder on that drive, and a
  // bare file name has no parent.
  for (const auto& [path, parent] : std::vector<std::pair<std::string, std::string>>{
           {"C:\\a\\b.json", "C:\\a"},
           {"C:\\b.json", "C:\\"},
           {"C:/a/b.json", "C:/a"},
           {"C:\\a/b\\c", "C:\\a/b"},
           {"\\\\server\\share\\x", "\\\\server\\share"},
           {"b.json", ""}})
    EXPECT_EQ(platform::parentDir(path), parent) << path;
}

TEST(WindowsSystem, FoldersTheUserMovedAreHonoured) {
  // Declared before moved, so that the folder outlives it.
  TempDir dir;
  const std::string user = dir.file("\xD7\x93\xD7\xA0\xD7\x94 \xD7\x9B\xD7\x94\xD7\x9F D");
  MovedFolders moved(user);
  EXPECT_EQ(platform::documentsDir(), user + "\\" + movedDocuments);
  EXPECT_EQ(platform::configBase(), user + "\\AppData\\Roaming");
  EXPECT_EQ(platform::cacheBase(), user + "\\AppData\\Local");
}

TEST(WindowsSystem, EdgeIsLookedForInTheThreeProgramFoldersInTurn) {
  TempDir dir;
  const std::string x86 = dir.file("pf86"), pf = dir.file("\xD7\xAA\xD7\x95\xD7\x9B\xD7\xA0\xD7\x99\xD7\x95\xD7\xAA pf"), local = dir.file("local");
  auto edgeIn = [](const std::string& base) { return base + "\\Microsoft\\Edge\\Application\\msedge.exe"; };
  struct Case {
    const char* name;
    std::vector<std::string> installedIn;
    bool x86Set;
    std::string expected;
  } cases[] = {
      {"only per user: found after both program folders", {local}, true, edgeIn(local)},
      {"in every folder: the 32-bit program folder first", {x86, pf, local}, true, edgeIn(x86)},
      {"without the 32-bit variable: the program folder", {x86, pf}, false, edgeIn(pf)},
      {"nowhere", {}, true, ""},
  };
  for (const auto& c : cases) {
    TempDir root;
    // The cases name paths under dir, while each run has its own root, so that files from one case
    // cannot satisfy the next. With dir at C:\t1 and root at C:\t2, C:\t1\pf becomes C:\t2\pf.
    auto moved = [&](const std::string& p) { return root.path() + p.substr(dir.path().size()); };
    for (const auto& base : c.installedIn) touch(edgeIn(moved(base)));
    ScopedVariable a("ProgramFiles(x86)", c.x86Set ? moved(x86).c_str() : nullptr);
    ScopedVariable b("ProgramFiles", moved(pf).c_str());
    ScopedVariable l("LocalAppData", moved(local).c_str());
    // An empty expectation must not go through moved: substr from beyond the end of an empty
    // string throws.
    EXPECT_EQ(platform::browserPath(), c.expected.empty() ? "" : moved(c.expected)) << c.name;
  }
  // One variable set but empty and two missing leave no folder to look in, so no path may come
  // back.
  ScopedVariable a("ProgramFiles(x86)", "");
  ScopedVariable b("ProgramFiles", nullptr);
  ScopedVariable l("LocalAppData", nullptr);
  EXPECT_EQ(platform::browserPath(), "");
  EXPECT_TRUE(platform::browserExtraSwitches().empty());
  EXPECT_TRUE(platform::headlessSwitches().empty());
}

TEST(WindowsSystem, RandomBytesDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string b(24, '\0');
    ASSERT_TRUE(platform::randomBytes(b.data(), b.size()));
    seen.insert(b);
  }
  // A repeated draw would shrink the set, and calls that reported success but left the zeros in
  // place would reduce it to one entry.
  EXPECT_EQ(seen.size(), 50u);
  EXPECT_TRUE(platform::randomBytes(nullptr, 0));
}

TEST(WindowsSystem, LocalTimeAgreesWithTheRuntimesClock) {
  // Moments in both halves of the year, so that a daylight-saving zone shows both its offsets.
  for (std::int64_t t : {std::int64_t{1741521630}, std::int64_t{1752062400}, std::int64_t{0}, std::int64_t{4102444799}}) {
    // The last moment lies beyond a signed 32-bit count of seconds, so a narrowed clock value
    // would show here.
    __time64_t c = t;
    std::tm tm{};
    ASSERT_EQ(_localtime64_s(&tm, &c), 0);
    const auto lt = platform::localTime(t);
    // The runtime counts years from 1900 and months from 0, whereas localTime gives calendar
    // numbers: tm_year 125 and tm_mon 6 must come out as 2025 and 7.
    EXPECT_EQ(lt.year, tm.tm_year + 1900) << t;
    EXPECT_EQ(lt.month, tm.tm_mon + 1) << t;
    EXPECT_EQ(lt.day, tm.tm_mday) << t;
    EXPECT_EQ(lt.hour, tm.tm_hour) << t;
    EXPECT_EQ(lt.minute, tm.tm_min) << t;
    EXPECT_EQ(lt.second, tm.tm_sec) << t;
  }
}

TEST(WindowsSystem, AProfileIsHeldOnlyWhileABrowserKeepsItsLockFileOpen) {
  TempDir profile;
  const std::wstring lock = platform::widen(profile.file("lockfile"));
  EXPECT_FALSE(platform::browserHoldsProfile(profile.path())) << "no lock file";
  // Opened as the browser opens it: others may read it, nobody may write it.
  HANDLE held = CreateFileW(lock.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(platform::browserHoldsProfile(profile.path())) << "a browser keeps it open";
  // Closing the handle leaves the file on disk, so the last check tells a lock file that is held
  // open from one that merely exists.
  CloseHandle(held);
  EXPECT_FALSE(platform::browserHoldsProfile(profile.path())) << "left behind by a browser that is gone";
}
