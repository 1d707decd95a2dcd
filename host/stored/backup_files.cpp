/*
 * Keeps one copy of the data document per local day and lists or prunes the copies. Writing a
 * backup ends in a prune, and listing reads the same folder afresh, so the folder itself is the
 * only state. Age is judged by file name, which works because zero-padded dates sort as text.
 */
#include "stored/backup_files.h"

#include <algorithm>

#include "base/context.h"
#include "base/folders.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/platform.h"

namespace {
constexpr std::size_t backupsKept = 40;
}  // namespace

std::string backupDir(const AppInfo& app) { return platform::joinPath(configDir(app), "backups"); }

std::string backupPath(const AppInfo& app, std::string_view day) {
  return platform::joinPath(backupDir(app), "data-" + std::string(day) + ".json");
}

void backupData(Context& ctx, std::string_view doc) {
  const std::string path = backupPath(ctx.app, localDay(ctx.clock));
  // The day's first document only; anything already there, or unknown, is left alone.
  if (platform::presence(path) != platform::Presence::absent) return;
  // The result is dropped, so pruning runs even after a failed write.
  writeFileSafe(*ctx.files, path, doc);
  trimBackups(ctx.app);
}

void trimBackups(const AppInfo& app) {
  const std::string dir = backupDir(app);
  std::vector<std::string> names;
  for (auto& e : platform::listFolder(dir)) {
    // What an interrupted write left behind is no day's backup.
    if (e.name.starts_with("data-") && !e.name.ends_with(".tmp")) names.push_back(std::move(e.name));
  }
  if (names.size() <= backupsKept) return;
  std::sort(names.begin(), names.end());
  // Adding on the left avoids an unsigned underflow; with 45 names, i runs from 0 to 4.
  for (std::size_t i = 0; i + backupsKept < names.size(); ++i) platform::removeEntry(platform::joinPath(dir, names[i]));
}

std::vector<Backup> listBackups(const AppInfo& app) {
  std::vector<platform::FolderEntry> entries = platform::listFolder(backupDir(app));
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name > b.name; });
  std::vector<Backup> out;
  for (const auto& e : entries) {
    // Prefix and suffix take 5 characters each: "data-2025-03-09.json" has 20, leaving the 10 of
    // "2025-03-09".
    if (!e.name.starts_with("data-") || !e.name.ends_with(".json") || e.name.size() < 10) continue;
    out.push_back({e.name.substr(5, e.name.size() - 10), e.size});
  }
  return out;
}
