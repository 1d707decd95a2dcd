#pragma once
// prefs.json: acceptance of the terms and the dismissed announcements. Every read and every
// read-modify-write of it holds the context's prefsLock.
#include <map>
#include <string>

#include "base/atomic_file.h"

struct Context;
struct AppInfo;

struct Prefs {
  bool accepted = false;
  std::map<std::string, bool> seen;  // dismissed announcement ids
};

std::string prefsPath(const AppInfo& app);
Prefs loadPrefs(const Context& ctx);
// The preferences as JSON: indented by one space per level as prefs.json holds them, or compact;
// seen left out when empty.
std::string encodePrefs(const Prefs& prefs, bool indented);
FileError savePrefs(Context& ctx, bool accepted, const std::map<std::string, bool>& seen);
