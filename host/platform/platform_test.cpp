// The Linux platform layer against stand-in desktop programs that record their arguments.
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "support/host_process.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace {
// PATH holds only a folder of recording stand-ins.
struct FakeDesktop {
  TempDir dir;
  FakeDesktop(std::initializer_list<const char*> names) {
    writeFakes(dir.path());
    for (const char* n : names) writeFile(dir.file(n), readFile(dir.file("chromium")), 0755);
    // Replaces PATH for the whole test process, and the old value is not put back.
    setenv("PATH", dir.path().c_str(), 1);
  }
  // The tests read an empty result as "this program was not started".
  std::string calls(const std::string& name) const { return readFile(dir.file(name + ".calls")); }
};

}  // namespace

TEST(Platform, MessageBoxUsesTheFirstDialogProgramWithTitleAndText) {
  FakeDesktop fake({"zenity", "kdialog", "xmessage"});
  setenv("DISPLAY", ":99", 1);
  platform::messageBox("טיקורה", "התוכנה לא הצליחה להיפתח.");
  // The record holds one argument per line and closes with "--", so an exact match also rules out
  // a second call.
  EXPECT_EQ(fake.calls("zenity"), "--info\n--no-markup\n--title\nטיקורה\n--text\nהתוכנה לא הצליחה להיפתח.\n--\n");
  EXPECT_EQ(fake.calls("kdialog"), "");
}

TEST(Platform, MessageBoxWithoutADesktopWritesToStandardError) {
  FakeDesktop fake({"zenity"});
  // With zenity still on PATH, only the missing display can cause the fallback to standard error.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  testing::internal::CaptureStderr();
  platform::messageBox("טיקורה", "שגיאה");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "טיקורה: שגיאה\n");
  EXPECT_EQ(fake.calls("zenity"), "");
}

TEST(Platform, OpenWithDefaultPassesTheTargetWholeAsOneArgument) {
  FakeDesktop fake({});
  // Spaces, a semicolon, a command substitution and quotes: a shell or any word splitting on the
  // way would change the recorded line.
  const std::string path = "/tmp/תיקייה עם רווחים/קובץ; $(rm -rf ~) 'x'.csv";
  platform::openWithDefault(path);
  // The opener is not waited for, so its record is polled for.
  ASSERT_TRUE(waitUntil([&] { return !fake.calls("xdg-open").empty(); }, 5000));
  EXPECT_EQ(fake.calls("xdg-open"), path + "\n--\n");
}

TEST(Platform, SpawnReportsAProgramThatIsNotThere) {
  FakeDesktop fake({});
  EXPECT_FALSE(platform::spawnDetached({"no-such-program"}));
  EXPECT_FALSE(platform::spawnDetached({}));
  EXPECT_EQ(platform::runAndWait({"no-such-program"}, 1000), -1);
}

TEST(Platform, BrowserSearchFollowsTheNamesInOrder) {
  FakeDesktop fake({"google-chrome", "chromium-browser"});
  // chromium is there without being listed, since the fixture makes it. Removing the winner each
  // time shows the order: chromium, then chromium-browser ahead of google-chrome.
  EXPECT_EQ(platform::browserPath(), fake.dir.file("chromium"));
  std::remove(fake.dir.file("chromium").c_str());
  EXPECT_EQ(platform::browserPath(), fake.dir.file("chromium-browser"));
  std::remove(fake.dir.file("chromium-browser").c_str());
  std::remove(fake.dir.file("google-chrome").c_str());
  EXPECT_EQ(platform::browserPath(), "");
}

TEST(Platform, FoldersFollowTheXdgVariablesAndHome) {
  TempDir home;
  setenv("HOME", home.path().c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(platform::configBase(), home.file(".config"));
  EXPECT_EQ(platform::cacheBase(), home.file(".cache"));
  setenv("XDG_CONFIG_HOME", "/elsewhere/config", 1);
  // The XDG rules accept absolute paths only, so this value must count as unset and give .cache
  // under HOME.
  setenv("XDG_CACHE_HOME", "relative/ignored", 1);
  EXPECT_EQ(platform::configBase(), "/elsewhere/config");
  EXPECT_EQ(platform::cacheBase(), home.file(".cache"));
}

TEST(Platform, WithoutAHomeTheFoldersAreTheUsersOwnNeverASharedOne) {
  // The shared temporary folder, where another user could have made any fixed name first.
  TempDir shared;
  // A fallback to the temporary folder would now show as a path beginning with shared.
  setenv("TMPDIR", shared.path().c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_CACHE_HOME");
  passwd* pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  // Copied at once, because getpwuid returns storage that a later call may overwrite.
  const std::string own = pw->pw_dir;
  for (const char* home : {static_cast<const char*>(nullptr), "", "relative/home", "."}) {
    const std::string what = home ? std::string("HOME=") + home : "no HOME";
    if (home) setenv("HOME", home, 1);
    else unsetenv("HOME");
    EXPECT_EQ(platform::homeDir(), own) << what;
    EXPECT_EQ(platform::configBase(), own + "/.config") << what;
    EXPECT_EQ(platform::cacheBase(), own + "/.cache") << what;
    // The user's own settings may move this folder, so only its being absolute and outside the
    // shared folder is checked.
    const std::string docs = platform::documentsDir();
    ASSERT_FALSE(docs.empty()) << what;
    EXPECT_EQ(docs.front(), '/') << what << ": " << docs;
    EXPECT_FALSE(docs.starts_with(shared.path())) << what << ": " << docs;
  }
  unsetenv("TMPDIR");
}

TEST(Platform, AProfileIsHeldOnlyWhileItsLockNamesALiveBrowserOfThisComputer) {
  // The last byte stays zero, as a cut-off host name may come back without a terminator.
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  // A process that has ended: its number is free.
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  // Until it is reaped, an ended child keeps its process number and could still pass for alive.
  waitpid(gone, nullptr, 0);
  struct Case {
    const char* what;
    std::string lock;  // empty: no lock at all
    bool held;
  } cases[] = {
      {"no lock", "", false},
      {"a live browser of this computer", std::string(host) + "-" + std::to_string(getpid()), true},
      {"a browser that has ended", std::string(host) + "-" + std::to_string(gone), false},
      {"a browser of another computer", std::string("elsewhere-") + std::to_string(gone), true},
      {"a lock that names no process", std::string(host) + "-x", true},
  };
  for (const auto& c : cases) {
    TempDir profile;
    if (!c.lock.empty()) {
      // The lock is a symbolic link whose target text is the data, host name, dash, process
      // number, as in "pc-4321"; nothing needs to exist at that target.
      ASSERT_EQ(symlink(c.lock.c_str(), profile.file("SingletonLock").c_str()), 0);
    }
    // The ended process's number gives false under this host name but true under "elsewhere",
    // where it cannot be checked from here.
    EXPECT_EQ(platform::browserHoldsProfile(profile.path()), c.held) << c.what;
  }
}
