// Edge on Windows, found where a per-user install puts it: the program's windows, and the PDF
// run with the exact switches on paths with Hebrew and spaces, ended at the deadline.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <filesystem>
#include <map>
#include <thread>
#include <utility>

#include "base/browser_windows.h"
#include "base/folders.h"
#include "platform/fs_path.h"
#include "platform/platform.h"
#include "platform/windows_text.h"
#include "print/pdf.h"
#include "support/test_context.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "windows/moved_folders.h"

using namespace std::chrono_literals;

namespace {

// Processes running from the stand-in's file.
int runningStandIns(const std::wstring& exe) {
  int n = 0;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W e{};
  // Process32FirstW fails unless the structure's size is filled in first.
  e.dwSize = sizeof e;
  for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e)) {
    HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, e.th32ProcessID);
    // A process that has ended since the snapshot, or that this user may not open, is left out of
    // the count.
    if (!p) continue;
    wchar_t path[MAX_PATH];
    DWORD size = MAX_PATH;
    // Compared without regard to case, as Windows treats paths.
    if (QueryFullProcessImageNameW(p, 0, path, &size) && _wcsicmp(path, exe.c_str()) == 0) ++n;
    CloseHandle(p);
  }
  CloseHandle(snap);
  return n;
}

class WindowsEdge : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEnvironmentVariableW(L"ProgramFiles(x86)", platform::widen(root.file("none86")).c_str());
    SetEnvironmentVariableW(L"ProgramFiles", platform::widen(root.file("none")).c_str());
    SetEnvironmentVariableW(L"LocalAppData", platform::widen(local).c_str());
  }
  void TearDown() override {
    // A null value deletes the variable, which is how one that did not exist before is restored.
    for (const wchar_t* v : {L"ProgramFiles(x86)", L"ProgramFiles", L"LocalAppData"})
      SetEnvironmentVariableW(v, saved[v].empty() ? nullptr : saved[v].c_str());
  }
  // Installs the stand-in per user, as Edge installs itself without administrator rights.
  void install(const std::string& act) {
    std::filesystem::create_directories(platform::fsPath(edgeFolder));
    // Overwriting lets one test call install() again with another act, as the test of the small
    // file and the stuck run does.
    std::filesystem::copy_file(platform::fsPath(TIKORA_ARGS_RECORDER), platform::fsPath(edge),
                               std::filesystem::copy_options::overwrite_existing);
    writeFile(edgeFolder + "\\act.txt", act);
  }
  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    std::string all = readFile(edgeFolder + "\\calls.bin"), one;
    for (char c : all) {
      if (c) one += c;
      else out.push_back(std::exchange(one, {}));
    }
    return out;
  }

  static std::map<std::wstring, std::wstring> savedVariables() {
    std::map<std::wstring, std::wstring> m;
    for (const wchar_t* v : {L"ProgramFiles(x86)", L"ProgramFiles", L"LocalAppData"}) {
      wchar_t buf[32768];
      DWORD n = GetEnvironmentVariableW(v, buf, 32768);
      // The call returns 0 for a missing variable and the needed size for one that does not fit;
      // both are kept as empty.
      m[v] = std::wstring(buf, n < 32768 ? n : 0);
    }
    return m;
  }
  // Runs while the fixture is being built, before SetUp changes the variables.
  std::map<std::wstring, std::wstring> saved = savedVariables();
  TempDir root;
  TestContext ctx;
  // Members are built in the order they are declared: this path needs root, and the ones below
  // need this one. Moving them would build paths from strings that do not exist yet.
  const std::string user = root.file("\xD7\x93\xD7\xA0\xD7\x94 \xD7\x9B\xD7\x94\xD7\x9F");
  MovedFolders moved{user};
  const std::string local = user + "\\AppData\\Local";
  const std::string edgeFolder = local + "\\Microsoft\\Edge\\Application";
  const std::string edge = edgeFolder + "\\msedge.exe";
  const std::string name = "\xD7\xA9\xD7\x99\xD7\xA2\xD7\x95\xD7\xA8 \xD7\x90";  // "שיעור א"
};

}  // namespace

TEST_F(WindowsEdge, EdgeGetsTheExactSwitchesAndTheFileTakesItsPlace) {
  install("whole");
  ASSERT_EQ(platform::browserPath(), edge);
  const auto target = claimPdf(*ctx.files, outputDir(ctx.app), name);
  ASSERT_TRUE(target);
  EXPECT_EQ(*target, outputDir(ctx.app) + "\\" + name + ".pdf");
  EXPECT_EQ(printPDF(ctx, "http://127.0.0.1:47925/kit?job=abc", *target), std::nullopt);
  // Searching backwards from position 0 can only match at the start, so this tests a prefix.
  EXPECT_EQ(readFile(*target).rfind("%PDF-", 0), 0u);
  EXPECT_EQ(readFile(*target).size(), 700u);
  EXPECT_FALSE(fileExists(pdfTemp(*target)));

  const auto args = calls();
  // Stops the test here on a different count, because the lines below index up to args[8].
  ASSERT_EQ(args.size(), 9u);
  const std::vector<std::string> fixed = {"--headless=new", "--disable-gpu", "--no-first-run", "--no-pdf-header-footer"};
  EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 4), fixed);
  // Each run has a profile of its own inside the local folder's print profile, gone afterwards.
  const std::string profiles = local + "\\ZorvekTikora\\print\\";
  ASSERT_EQ(args[4].rfind("--user-data-dir=" + profiles, 0), 0u) << args[4];
  // Cutting off the switch leaves the profile's path, which must no longer exist once the run is
  // over.
  EXPECT_FALSE(fileExists(args[4].substr(std::string("--user-data-dir=").size())));
  EXPECT_EQ(args[5], "--run-all-compositor-stages-before-draw");
  EXPECT_EQ(args[6], "--virtual-time-budget=8000");
  EXPECT_EQ(args[7], "--print-to-pdf=" + pdfTemp(*target));
  EXPECT_EQ(args[8], "http://127.0.0.1:47925/kit?job=abc");
}

TEST_F(WindowsEdge, ASmallFileOrAStuckRunFailsAndLeavesNoTemporaryFile) {
  install("small");
  auto target = claimPdf(*ctx.files, outputDir(ctx.app), name);
  ASSERT_TRUE(target);
  EXPECT_EQ(printPDF(ctx, "http://127.0.0.1:47925/kit?job=a", *target), std::string(pdfFailed));
  EXPECT_FALSE(fileExists(pdfTemp(*target)));

  install("hang");
  ctx.pdfDeadline = 1500ms;
  target = claimPdf(*ctx.files, outputDir(ctx.app), name + " 2");
  ASSERT_TRUE(target);
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(printPDF(ctx, "http://127.0.0.1:47925/kit?job=b", *target), std::string(pdfFailed));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);  // a guard against hangs
  EXPECT_FALSE(fileExists(pdfTemp(*target)));
  // The deadline must end the browser process itself and not only the wait for it.
  EXPECT_EQ(runningStandIns(platform::widePath(edge)), 0);
  // The count does see a stand-in that runs.
  std::thread hung([&] { platform::runAndWait({edge}, 3000); });
  EXPECT_TRUE(waitUntil([&] { return runningStandIns(platform::widePath(edge)) == 1; }, 2500));
  hung.join();
}

TEST_F(WindowsEdge, AWindowOpensInEdgeWithTheSevenSwitches) {
  install("");
  ASSERT_TRUE(openApp(ctx.app, "http://127.0.0.1:47925/", 1400, 900, true));
  // The window's process is not waited for, so the test polls until all seven arguments have been
  // recorded; the full comparison below then checks their text and order.
  ASSERT_TRUE(waitUntil([&] { return calls().size() == 7; }, 30000));
  const std::vector<std::string> want = {
      "--app=http://127.0.0.1:47925/",
      "--user-data-dir=" + local + "\\ZorvekTikora\\window",
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-features=Translate",
      "--autoplay-policy=no-user-gesture-required",
      "--window-size=1400,900",
  };
  EXPECT_EQ(calls(), want);
}

// Nothing is installed here, so the browser path is empty. Claiming the file still works, and
// printing answers with its own message, not the one for a failed run.
TEST_F(WindowsEdge, WithoutEdgeTheUserIsToldToPrintInstead) {
  const auto target = claimPdf(*ctx.files, outputDir(ctx.app), name);
  ASSERT_TRUE(target);
  EXPECT_EQ(platform::browserPath(), "");
  EXPECT_EQ(printPDF(ctx, "http://127.0.0.1:47925/kit?job=c", *target), std::string(pdfNoBrowser));
}
