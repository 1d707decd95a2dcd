// The file steps of the storage code on Windows: Hebrew names, replacing, creating anew, locking.
#include <gtest/gtest.h>

#include <windows.h>

#include <cerrno>
#include <future>
#include <thread>

#include "platform/files.h"
#include "platform/platform.h"
#include "platform/windows_text.h"
#include "support/temp_dir.h"

namespace {

// Spelled as UTF-8 bytes, so the name does not depend on the encoding in which the compiler reads
// this source.
const std::string hebrewName = "\xD7\x9E\xD7\xA2\xD7\xA8\xD7\x9B\xD7\xAA \xD7\xA9\xD7\x99\xD7\xA2\xD7\x95\xD7\xA8 1";  // "מערכת שיעור 1"

// Takes a new file through the whole sequence of create, write, sync and close, and returns the
// first error or 0. The path must not exist yet.
int writeNew(const std::string& path, std::string_view bytes) {
  int fd = -1;
  // Nothing was opened when this fails, so there is no descriptor to close.
  if (int err = platform::createNewFile(path, 0644, fd)) return err;
  int err = platform::writeAll(fd, bytes);
  if (!err) err = platform::syncFile(fd);
  // Closed even after a failed write, since an open descriptor could get in the way of the later
  // rename or of removing the folder. The write's error takes precedence over one from closing.
  int closed = platform::closeFile(fd);
  return err ? err : closed;
}

// The marker matches no content used in these tests, so a failed read shows up in the comparison
// instead of passing for an empty file.
std::string contentOf(const std::string& path) {
  std::string out;
  return platform::readFile(path, out) == 0 ? out : "<unreadable>";
}

}  // namespace

TEST(WindowsFiles, HebrewNamesWithSpacesSurviveEveryStep) {
  TempDir dir;
  // The name is used for two levels, so makeDirs has to create a missing parent as well.
  const std::string folder = platform::joinPath(platform::joinPath(dir.path(), hebrewName), hebrewName);
  ASSERT_EQ(platform::makeDirs(folder, 0755), 0);
  EXPECT_EQ(platform::makeDirs(folder, 0755), 0);  // already there

  const std::string tmp = platform::joinPath(folder, "data.json.tmp");
  const std::string target = platform::joinPath(folder, hebrewName + ".json");
  ASSERT_EQ(writeNew(tmp, "{\"v\":1}"), 0);
  EXPECT_EQ(platform::presence(tmp), platform::Presence::present);
  EXPECT_EQ(platform::presence(target), platform::Presence::absent);
  ASSERT_EQ(platform::renameFile(tmp, target), 0);
  EXPECT_EQ(contentOf(target), "{\"v\":1}");
  EXPECT_EQ(platform::presence(tmp), platform::Presence::absent);

  // The system itself sees the name as the program wrote it.
  WIN32_FIND_DATAW found;
  // Asks Windows directly, without the platform layer's own reading of names. After the rename the
  // target is the only file left in the folder, so the first match has to be it.
  HANDLE h = FindFirstFileW(platform::widePath(platform::joinPath(folder, "*.json")).c_str(), &found);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(platform::narrow(found.cFileName), hebrewName + ".json");
  FindClose(h);

  EXPECT_EQ(platform::removeFile(target), 0);
  EXPECT_EQ(platform::presence(target), platform::Presence::absent);
}

TEST(WindowsFiles, ARenameReplacesTheTargetOnceAReaderLetsGo) {
  TempDir dir;
  const std::string target = dir.file("data.json"), tmp = dir.file("data.json.tmp");
  ASSERT_EQ(writeNew(target, "old"), 0);
  const auto before = platform::fileStamp(target);
  ASSERT_TRUE(before);
  // A reader in the middle of its read (another request's, a scanner's) that ends a moment later.
  HANDLE reader = CreateFileW(platform::widePath(target).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  ASSERT_EQ(writeNew(tmp, "new and longer"), 0);
  // Lets go of the file after 60 ms, while renameFile is already at work on the main thread. The
  // rename has to succeed whether it replaces the open file or waits for the reader.
  std::thread done([reader] {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    CloseHandle(reader);
  });
  EXPECT_EQ(platform::renameFile(tmp, target), 0);
  // Joined before any later assertion can leave the test, since destroying a thread that is still
  // joinable ends the program.
  done.join();
  EXPECT_EQ(contentOf(target), "new and longer");
  const auto after = platform::fileStamp(target);
  ASSERT_TRUE(after);
  EXPECT_NE(*before, *after);
  // The length of "new and longer", against 3 for "old", so the stamp must describe the file that
  // was moved in.
  EXPECT_EQ(after->size, 14u);
}

TEST(WindowsFiles, CreatingNewFailsWithExistsWhileCreatingAfreshReplaces) {
  TempDir dir;
  const std::string path = dir.file(hebrewName + ".csv");
  ASSERT_EQ(writeNew(path, "first"), 0);
  int fd = -1;
  // The refusal must also leave the existing file alone, which the next line checks.
  EXPECT_EQ(platform::createNewFile(path, 0644, fd), EEXIST);
  EXPECT_EQ(contentOf(path), "first");

  // Unlike createNewFile, this accepts an existing path and starts it empty: "second" stands
  // alone, with nothing of "first" left.
  ASSERT_EQ(platform::createFile(path, 0644, fd), 0);
  ASSERT_EQ(platform::writeAll(fd, "second"), 0);
  ASSERT_EQ(platform::closeFile(fd), 0);
  EXPECT_EQ(contentOf(path), "second");

  // A second name for a file fails when that name is taken.
  EXPECT_EQ(platform::linkFile(path, dir.file("kept.csv")), 0);
  EXPECT_EQ(contentOf(dir.file("kept.csv")), "second");
  // Now that kept.csv exists, the same call has to report it and not replace it.
  EXPECT_EQ(platform::linkFile(path, dir.file("kept.csv")), EEXIST);
}

TEST(WindowsFiles, FailuresGiveTheSystemsOwnText) {
  TempDir dir;
  // Starts with text in it to show that a failed read empties the string and leaves nothing of an
  // earlier result.
  std::string out = "left over";
  const int missing = platform::readFile(dir.file("missing.json"), out);
  EXPECT_NE(missing, 0);
  EXPECT_EQ(out, "");
  EXPECT_FALSE(platform::errorText(missing).empty());
  // Two different errors must give two texts, which one fixed message for everything would not.
  EXPECT_NE(platform::errorText(missing), platform::errorText(EEXIST));
  EXPECT_FALSE(platform::errorText(EEXIST).empty());

  // A folder cannot be made where a file stands, nor below one.
  ASSERT_EQ(writeNew(dir.file("file"), "x"), 0);
  EXPECT_NE(platform::makeDirs(dir.file("file"), 0755), 0);
  EXPECT_NE(platform::makeDirs(dir.file("file/below"), 0755), 0);
  EXPECT_NE(platform::renameFile(dir.file("missing"), dir.file("other")), 0);
  // A missing parent folder counts as absence too, not as a failure to find out.
  EXPECT_EQ(platform::presence(dir.file("missing/below")), platform::Presence::absent);
  EXPECT_FALSE(platform::fileStamp(dir.file("missing")));
}

TEST(WindowsFiles, LongPathsWork) {
  TempDir dir;
  std::string folder = dir.path();
  // Six parts of 50 letters, from a to f, make 300 characters before separators and the temporary
  // folder. That is beyond the classic limit of 260 for a whole path, while each part stays below
  // the 255 allowed for one name.
  for (int i = 0; i < 6; ++i) folder = platform::joinPath(folder, std::string(50, static_cast<char>('a' + i)));
  ASSERT_GT(folder.size(), 300u);
  ASSERT_EQ(platform::makeDirs(folder, 0755), 0);
  const std::string path = platform::joinPath(folder, "data.json");
  ASSERT_EQ(writeNew(path + ".tmp", "long"), 0);
  ASSERT_EQ(platform::renameFile(path + ".tmp", path), 0);
  EXPECT_EQ(contentOf(path), "long");
  EXPECT_EQ(platform::removeFile(path), 0);
}

// Both lockers are threads of one process, so the lock has to work between two handles and not
// just between processes.
TEST(WindowsFiles, TheFolderLockHoldsOffASecondWriterUntilReleased) {
  TempDir dir;
  int first = -1;
  ASSERT_EQ(platform::lockDir(dir.path(), first), 0);
  std::promise<void> taken;
  auto secondTook = taken.get_future();
  std::thread second([&] {
    int h = -1;
    // If locking fails, the promise is never kept and the wait below runs out, so the test fails
    // without hanging.
    if (platform::lockDir(dir.path(), h) == 0) {
      taken.set_value();
      platform::unlockDir(h);
    }
  });
  // Still waiting after 300 ms means that the second thread is held up in lockDir; the release
  // that follows is what lets it through.
  EXPECT_EQ(secondTook.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  platform::unlockDir(first);
  EXPECT_EQ(secondTook.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  second.join();
  // The lock's file is hidden from the folder's view in Explorer.
  DWORD a = GetFileAttributesW(platform::widePath(dir.file(".lock")).c_str());
  ASSERT_NE(a, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(a & FILE_ATTRIBUTE_HIDDEN);
}
