// The Documents folder and the desktop's openers, with recording stand-ins on PATH.
#include "base/desktop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "base/folders.h"
#include "support/api_server.h"
#include "support/host_process.h"
#include "support/temp_dir.h"

namespace {

class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("HOME", home.path().c_str(), 1);
    // A value inherited from the real session would move the place where user-dirs.dirs is looked
    // up away from this home.
    unsetenv("XDG_CONFIG_HOME");
    setenv("PATH", (home.file("bin") + ":" + std::getenv("PATH")).c_str(), 1);
    writeFakes(home.file("bin"));
  }
  // Argument lists the stand-in recorded, waiting until `n` calls are there.
  std::vector<std::vector<std::string>> calls(const std::string& fake, std::size_t n) {
    std::vector<std::vector<std::string>> out;
    // Up to 500 readings 20 ms apart, about ten seconds; after that the calls found so far are
    // returned and the caller's comparison fails.
    for (int i = 0; i < 500; ++i) {
      std::istringstream in(readFile(home.file("bin/" + fake + ".calls")));
      // Starts with one open list. Each "--" line closes a call and opens the next list, so "a",
      // "--" gives {a} and an empty list.
      out.assign(1, {});
      for (std::string line; std::getline(in, line);) {
        if (line == "--") out.emplace_back();
        else out.back().push_back(line);
      }
      // Drops the list after the last "--": it is empty, or holds a call whose recording is not
      // finished yet.
      out.pop_back();
      if (out.size() >= n) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return out;
  }
  TempDir home;
};

// The path of a file:// address, percent-decoded.
std::string pathOfUri(const std::string& uri) {
  std::string out;
  for (std::size_t i = 7; i < uri.size(); ++i) {
    if (uri[i] == '%' && i + 2 < uri.size()) {
      // Two hex digits make one byte: "%20" gives 32, a space. A Hebrew letter comes as two such
      // bytes, which join again in the output.
      out += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += uri[i];
    }
  }
  return out;
}

}  // namespace

TEST_F(Desktop, DocumentsFolderHonoursAMovedFolder) {
  const std::string h = home.path();
  struct Case {
    std::string name;
    std::optional<std::string> userDirs;
    std::string want;
  } cases[] = {
      {"no user-dirs.dirs", std::nullopt, h + "/Documents"},
      {"as the desktop writes it", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/מסמכים שלי\"\n",
       h + "/מסמכים שלי"},
      {"absolute", "XDG_DOCUMENTS_DIR=\"/srv/teacher docs\"\n", "/srv/teacher docs"},
      {"the last line counts", "XDG_DOCUMENTS_DIR=\"$HOME/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/b\"\n", h + "/b"},
      {"escaped quote", "XDG_DOCUMENTS_DIR=\"$HOME/say \\\"hi\\\"\"\n", h + "/say \"hi\""},
      {"commented out", "#XDG_DOCUMENTS_DIR=\"/elsewhere\"\n", h + "/Documents"},
      {"relative", "XDG_DOCUMENTS_DIR=\"Docs\"\n", h + "/Documents"},
      {"$HOME only at the start", "XDG_DOCUMENTS_DIR=\"/data/$HOME/x\"\n", "/data/$HOME/x"},
      {"no variable of another name", "XDG_DOCUMENTS_DIR=\"$HOMEWORK/x\"\n", h + "/Documents"},
      {"unquoted", "XDG_DOCUMENTS_DIR=$HOME/x\n", h + "/Documents"},
  };
  for (const auto& c : cases) {
    // The file of the previous case has to go, or a case without one would read it; removing a
    // missing file is no error.
    std::filesystem::remove(home.file(".config/user-dirs.dirs"));
    if (c.userDirs) writeFile(home.file(".config/user-dirs.dirs"), *c.userDirs);
    EXPECT_EQ(documentsDir(), c.want) << c.name;
  }
  // XDG_CONFIG_HOME decides where user-dirs.dirs is read, and exports follow the moved folder.
  setenv("XDG_CONFIG_HOME", home.file("cfg").c_str(), 1);
  writeFile(home.file("cfg/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"$HOME/D drive/מסמכים\"\n");
  EXPECT_EQ(documentsDir(), h + "/D drive/מסמכים");
  // The call also creates the folder, which the next check relies on.
  EXPECT_EQ(outputDir(defaultAppInfo("1.0.0", "", "")), h + "/D drive/מסמכים/טיקורה");
  EXPECT_TRUE(std::filesystem::is_directory(h + "/D drive/מסמכים/טיקורה"));
}

TEST_F(Desktop, AFileWithSpacesAndHebrewLettersReachesTheOpenerWhole) {
  const std::string path = home.file("מסמכים שלי/רשימת תלמידים 'ג 2'.csv");
  openFile(path);
  // One call with one argument: a path split at its spaces would show up as several.
  EXPECT_EQ(calls("xdg-open", 1), (std::vector<std::vector<std::string>>{{path}}));
}

TEST_F(Desktop, SelectInFolderAsksTheFileManager) {
  const std::string path = home.file("גיבוי \"כיתה\" א'/data 2025.tikora");
  selectInFolder(path);
  auto got = calls("gdbus", 1);
  ASSERT_EQ(got.size(), 1u);
  const auto& argv = got[0];
  // Eight fixed arguments, then the list of items and an empty string in quotes.
  ASSERT_EQ(argv.size(), 10u);
  EXPECT_EQ(std::vector<std::string>(argv.begin(), argv.begin() + 8),
            (std::vector<std::string>{"call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
                                      "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems"}));
  // One array of one file:// address in GVariant text, percent-encoded so no quote breaks it.
  const std::string& items = argv[8];
  ASSERT_TRUE(items.starts_with("['file://") && items.ends_with("']")) << items;
  // Cuts two characters from each end, the bracket and the quote, and leaves the bare address.
  std::string uri = items.substr(2, items.size() - 4);
  EXPECT_EQ(uri.find_first_of("' \""), std::string::npos) << uri;
  EXPECT_EQ(pathOfUri(uri), path);
  EXPECT_EQ(argv[9], "''");
  // Asking for 0 calls returns after the first reading, without waiting: the folder opener was not
  // used as well.
  EXPECT_EQ(calls("xdg-open", 0).size(), 0u);
}

TEST_F(Desktop, WithoutAFileManagerTheFolderOpens) {
  writeFile(home.file("bin/gdbus"), "#!/bin/sh\nexit 1\n", 0755);
  const std::string folder = home.file("גיבויים שלי");
  selectInFolder(folder + "/data 1.tikora");
  EXPECT_EQ(calls("xdg-open", 1), (std::vector<std::vector<std::string>>{{folder}}));
  // Without gdbus at all the same happens.
  std::filesystem::remove(home.file("bin/gdbus"));
  setenv("PATH", home.file("bin").c_str(), 1);
  selectInFolder(folder + "/data 2.tikora");
  // The record grows across both calls, so the second one is awaited as a count of 2 and the first
  // is still in the list.
  EXPECT_EQ(calls("xdg-open", 2), (std::vector<std::vector<std::string>>{{folder}, {folder}}));
}
