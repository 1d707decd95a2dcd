// Starting children: the quoting of their command line, and how a run is waited for and ended.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <filesystem>

#include "platform/fs_path.h"
#include "platform/platform.h"
#include "platform/windows_spawn.h"
#include "platform/windows_text.h"
#include "support/temp_dir.h"
#include "support/wait.h"

using platform::commandLine;
using platform::quoteArgument;

namespace {

// What the system's splitter reads back from a command line.
std::vector<std::wstring> split(const std::wstring& line) {
  int n = 0;
  // The splitter reads the first word by simpler rules, as a program name, so callers put a
  // program in front of the arguments they want to check.
  LPWSTR* parts = CommandLineToArgvW(line.c_str(), &n);
  std::vector<std::wstring> out;
  for (int i = 0; i < n; ++i) out.emplace_back(parts[i]);
  // The array and its strings are one block, so this single call frees both, and the strings must
  // be copied before it.
  LocalFree(parts);
  return out;
}

// Each argument in the file ends with a zero byte, so an empty argument survives as an empty
// string. A tail without its zero is dropped: "a", zero, zero, "b" gives "a" and "". A file read
// while half written therefore gives a shorter list.
std::vector<std::string> recorded(const std::string& file) {
  std::vector<std::string> out;
  std::string all = readFile(file), one;
  for (char c : all) {
    if (c == '\0') {
      out.push_back(one);
      one.clear();
    } else {
      one += c;
    }
  }
  return out;
}

// A process id that cannot be opened counts as ended. One that opens may still have ended, since
// an open handle elsewhere keeps the process object alive, so the wait of zero asks for its state
// without blocking.
bool processEnded(DWORD pid) {
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!h) return true;
  bool ended = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
  CloseHandle(h);
  return ended;
}

// Hard arguments: every one must come back from the child byte for byte.
const std::vector<std::string> hardArguments = {
    "plain",
    "",
    "two words",
    "\ttab",
    "say \"hi\"",
    "\"",
    "trailing\\",
    "trailing space and slash \\",
    "two slashes\\\\",
    "slash before quote\\\"",
    "C:\\Program Files\\x\\",
    "\\\\server\\share",
    "--print-to-pdf=C:\\Users\\\xD7\x93\xD7\xA0\xD7\x99\\\xD7\x98\xD7\x99\xD7\xA7\xD7\x95\xD7\xA8\xD7\x94\\\xD7\xA9\xD7\x99\xD7\xA2\xD7\x95\xD7\xA8 1.pdf.part.pdf",
    "\xD7\xA9\xD7\x9D \"\xD7\x91\xD7\x9E\xD7\xA8\xD7\x9B\xD7\x90\xD7\x95\xD7\xAA\"",
    "a\\\\\"b c",
    "line\nbreak",
};

}  // namespace

TEST(WindowsSpawn, EveryArgumentSplitsBackWhole) {
  for (const auto& a : hardArguments) {
    const std::wstring w = platform::widen(a);
    const auto back = split(L"prog.exe " + quoteArgument(w));
    // Two parts are the program and the one argument; more would mean that a space or quote split
    // it, fewer that an empty argument was lost.
    ASSERT_EQ(back.size(), 2u) << a;
    EXPECT_EQ(back[1], w) << a;
  }
  // All of them on one line, after a program whose path holds spaces.
  std::vector<std::wstring> argv = {L"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe"};
  for (const auto& a : hardArguments) argv.push_back(platform::widen(a));
  EXPECT_EQ(split(commandLine(argv)), argv);
}

TEST(WindowsSpawn, QuotesOnlyWhatNeedsIt) {
  struct Case {
    std::wstring arg, quoted;
  } cases[] = {
      {L"--no-first-run", L"--no-first-run"},
      {L"C:\\x\\", L"C:\\x\\"},  // no quotes around it, so the backslash escapes nothing
      {L"", L"\"\""},
      {L"a b\\", L"\"a b\\\\\""},
      {L"a\"b", L"\"a\\\"b\""},
      {L"a\\\"b", L"\"a\\\\\\\"b\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quoteArgument(c.arg), c.quoted) << platform::narrow(c.arg);
}

// The recorder is a helper program whose first argument picks what it does: "write" stores the
// arguments after the file name and ends with status 7, "sleep" waits, and "spawn" and
// "spawn-exit" start a process of their own and put its id into a file.
class WindowsChild : public ::testing::Test {
 protected:
  TempDir dir;
  std::string recorder = TIKORA_ARGS_RECORDER;
};

TEST_F(WindowsChild, ArgumentsReachTheChildWholeFromAFolderWithHebrewAndSpaces) {
  // The program itself stands in a folder whose name needs quoting.
  const std::string folder = dir.file("\xD7\xAA\xD7\x95\xD7\x9B\xD7\xA0\xD7\x99\xD7\xAA \xD7\xA2\xD7\x9D \xD7\xA8\xD7\x95\xD7\x95\xD7\x97");
  std::filesystem::create_directories(platform::fsPath(folder));
  const std::string program = folder + "\\rec.exe";
  std::filesystem::copy_file(platform::fsPath(recorder), platform::fsPath(program));
  const std::string out = dir.file("\xD7\xA4\xD7\x9C\xD7\x98 1.bin");
  std::vector<std::string> argv = {program, "write", out};
  argv.insert(argv.end(), hardArguments.begin(), hardArguments.end());

  EXPECT_EQ(platform::runAndWait(argv, 30000), 7);
  EXPECT_EQ(recorded(out), hardArguments);

  // The first run's record would satisfy the wait below at once, even if the detached child never
  // ran.
  std::filesystem::remove(platform::fsPath(out));
  ASSERT_TRUE(platform::spawnDetached(argv));
  // A detached start gives no status to wait for, so the file is polled. Comparing the whole list
  // keeps the wait going while the file is missing or half written.
  EXPECT_TRUE(waitUntil([&] { return recorded(out) == hardArguments; }, 30000));
}

// A missing program is told apart from one that ran: false, -1 and notStarted. An empty argument
// list has no program to start and is refused too.
TEST_F(WindowsChild, AProgramThatIsNotThereDoesNotStart) {
  EXPECT_FALSE(platform::spawnDetached({dir.file("missing.exe")}));
  EXPECT_EQ(platform::runAndWait({dir.file("missing.exe")}, 1000), -1);
  EXPECT_EQ(platform::runWithDeadline({dir.file("missing.exe")}, std::chrono::seconds(1)), platform::RunEnd::notStarted);
  EXPECT_FALSE(platform::spawnDetached({}));
}

TEST_F(WindowsChild, TheDeadlineEndsTheRunAndEverythingItStarted) {
  const std::string pidFile = dir.file("pid");
  auto started = std::chrono::steady_clock::now();
  // The time must be long enough for the recorder to start its own child and write the id, as that
  // id is read after the deadline has ended the run.
  auto end = platform::runWithDeadline({recorder, "spawn", pidFile}, std::chrono::milliseconds(1500));
  EXPECT_EQ(end, platform::RunEnd::deadline);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));  // a guard against hangs
  const DWORD grandchild = static_cast<DWORD>(std::stoul(readFile(pidFile)));
  EXPECT_TRUE(waitUntil([&] { return processEnded(grandchild); }, 5000));
}

// The recorder itself ends well before the 30 seconds, so the result is exited; the process it
// started must still not outlive the run.
TEST_F(WindowsChild, AfterANormalEndWhatTheRunLeftBehindIsEnded) {
  const std::string pidFile = dir.file("pid");
  EXPECT_EQ(platform::runWithDeadline({recorder, "spawn-exit", pidFile}, std::chrono::seconds(30)),
            platform::RunEnd::exited);
  const DWORD grandchild = static_cast<DWORD>(std::stoul(readFile(pidFile)));
  EXPECT_TRUE(waitUntil([&] { return processEnded(grandchild); }, 5000));
}

TEST_F(WindowsChild, ARunThatEndsWithAnotherStatusThanZeroFailed) {
  EXPECT_EQ(platform::runWithDeadline({recorder, "sleep", "0"}, std::chrono::seconds(30)), platform::RunEnd::exited);
  EXPECT_EQ(platform::runWithDeadline({recorder, "write", dir.file("out.bin")}, std::chrono::seconds(30)),
            platform::RunEnd::failed);  // "write" ends with status 7
}

TEST_F(WindowsChild, RunAndWaitGivesTheStatusOrMinusOneAtItsTimeLimit) {
  EXPECT_EQ(platform::runAndWait({recorder, "sleep", "0"}, 30000), 0);
  // The same -1 stands for a program that did not start, so a caller of runAndWait cannot tell the
  // two apart.
  EXPECT_EQ(platform::runAndWait({recorder, "sleep", "60000"}, 500), -1);
}

TEST_F(WindowsChild, TheShellOpensAFileWithItsTypesProgramAndGivesItTheNameWhole) {
  // A file type of the test's own, opened by the recorder.
  const std::string out = dir.file("opened.bin");
  // The shell puts the document's path in place of %1. The quotes around it keep a name with
  // spaces as one argument, which the recorder then writes to the file.
  const std::wstring command = L"\"" + platform::widePath(recorder) + L"\" write \"" + platform::widePath(out) + L"\" \"%1\"";
  auto set = [](const std::wstring& key, const std::wstring& value) {
    // A null value name sets the key's default value, and the key is created when missing. The
    // size is in bytes and counts the closing zero.
    return RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, REG_SZ, value.c_str(),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  };
  // The extension names a type, and the type's open command names the program, so both keys are
  // needed before the document is opened.
  ASSERT_EQ(set(L".tikoratest", L"TikoraTest.Document"), ERROR_SUCCESS);
  ASSERT_EQ(set(L"TikoraTest.Document\\shell\\open\\command", command), ERROR_SUCCESS);
  const std::string document = dir.file("\xD7\xA9\xD7\x99\xD7\xA2\xD7\x95\xD7\xA8 \xD7\xA9\xD7\x9C \xD7\x99\xD7\x95\xD7\x9D \xD7\x90.tikoratest");
  writeFile(document, "x");
  platform::openWithDefault(document);
  const bool opened = waitUntil([&] { return !recorded(out).empty(); }, 30000);
  // The keys go before the assertion, which would leave the test early and keep the type
  // registered.
  RegDeleteTreeW(HKEY_CLASSES_ROOT, L"TikoraTest.Document");
  RegDeleteTreeW(HKEY_CLASSES_ROOT, L".tikoratest");
  ASSERT_TRUE(opened);
  EXPECT_EQ(platform::widePath(recorded(out).at(0)), platform::widePath(document));
}

TEST_F(WindowsChild, ProgramsAreFoundOnPathWithOrWithoutTheirExtension) {
  const std::string saved = platform::env("PATH");
  std::filesystem::copy_file(platform::fsPath(recorder), platform::fsPath(dir.file("rec-on-path.exe")));
  // Besides the wanted folder, PATH holds a folder that does not exist, an empty entry and quotes
  // around the last entry, and the search must get past all of these.
  SetEnvironmentVariableW(L"PATH", platform::widen("C:\\nowhere;;\"" + dir.path() + "\"").c_str());
  EXPECT_TRUE(platform::onPath("rec-on-path"));
  EXPECT_TRUE(platform::onPath("rec-on-path.exe"));
  EXPECT_FALSE(platform::onPath("rec-on-path.com"));
  EXPECT_FALSE(platform::onPath("missing"));
  EXPECT_EQ(platform::findProgram("rec-on-path"), platform::widePath(dir.path() + "\\rec-on-path.exe"));
  // PATH belongs to the whole process, so later tests would otherwise search the temporary folder.
  SetEnvironmentVariableW(L"PATH", platform::widen(saved).c_str());
}
