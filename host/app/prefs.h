#pragma once
// The preferences file: acceptance of the terms and the dismissed announcements.
#include <map>
#include <mutex>
#include <string>

#include "app/storage_files.h"

struct Prefs {
  bool accepted = false;
  std::map<std::string, bool> seen;  // dismissed announcement ids
};

// Guards every read and every read-modify-write of prefs.json.
extern std::mutex prefsMu;

Prefs loadPrefs();
// The preferences as JSON: indented by one space per level as prefs.json holds them, or compact;
// seen left out when empty.
std::string encodePrefs(const Prefs& prefs, bool indented);
FileError savePrefs(bool accepted, const std::map<std::string, bool>& seen);
