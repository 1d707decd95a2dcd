#pragma once
// Points the user's roaming, local and Documents folders into a folder of a test's own (as a
// user who moved them, or whose account name is Hebrew, has them), and puts the system's own
// values back at the end.
#include <windows.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs_path.h"
#include "platform/windows_text.h"

// The Documents folder's name below the user's folder: "מסמכים".
inline const std::string movedDocuments = "\xD7\x9E\xD7\xA1\xD7\x9E\xD7\x9B\xD7\x99\xD7\x9D";

inline const char* shellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

class MovedFolders {
 public:
  explicit MovedFolders(const std::string& user) {
    for (const auto& [value, sub] : {std::pair{L"AppData", "AppData\\Roaming"}, std::pair{L"Local AppData", "AppData\\Local"},
                                     std::pair{L"Personal", movedDocuments.c_str()}}) {
      Saved s{value};
      s.size = sizeof s.data;
      RegGetValueW(HKEY_CURRENT_USER, platform::widen(shellFolders).c_str(), value, RRF_RT_ANY | RRF_NOEXPAND, &s.type,
                   s.data, &s.size);
      saved_.push_back(s);
      const std::string folder = user + "\\" + sub;
      std::filesystem::create_directories(platform::fsPath(folder));
      const std::wstring w = platform::widen(folder);
      RegSetKeyValueW(HKEY_CURRENT_USER, platform::widen(shellFolders).c_str(), value, REG_EXPAND_SZ, w.c_str(),
                      static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t)));
    }
  }
  ~MovedFolders() {
    for (auto& s : saved_)
      RegSetKeyValueW(HKEY_CURRENT_USER, platform::widen(shellFolders).c_str(), s.value, s.type, s.data, s.size);
  }

 private:
  struct Saved {
    const wchar_t* value;
    wchar_t data[1024] = {};
    DWORD size = 0, type = REG_EXPAND_SZ;
  };
  std::vector<Saved> saved_;
};

