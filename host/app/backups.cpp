// The daily backups of the data document: one a day, the newest 40 kept.
#include <algorithm>
#include <filesystem>
#include <vector>

#include "app/storage.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {
constexpr std::size_t backupsKept = 40;
}

std::string backupPath(std::string_view day) {
  return platform::joinPath(backupDir(), "data-" + std::string(day) + ".json");
}

void backupData(std::string_view doc) {
  const std::string path = backupPath(localDay());
  // The day's first document only; anything already there, or unknown, is left alone.
  if (platform::presence(path) != platform::Presence::absent) return;
  writeFileSafe(path, doc);
  trimBackups();
}

void trimBackups() {
  namespace fs = std::filesystem;
  const std::string dir = backupDir();
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.starts_with("data-")) names.push_back(std::move(name));
  }
  if (names.size() <= backupsKept) return;
  std::sort(names.begin(), names.end());
  for (std::size_t i = 0; i + backupsKept < names.size(); ++i) {
    std::error_code ignored;
    fs::remove(platform::joinPath(dir, names[i]), ignored);
  }
}
