#pragma once
// backups/data-<day>.json: the data document's first version of each day, the newest 40 kept.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Context;
struct AppInfo;

std::string backupDir(const AppInfo& app);
// backupDir()/"data-" + day + ".json".
std::string backupPath(const AppInfo& app, std::string_view day);
// Writes today's backup of doc when nothing exists at its path yet (failures ignored), then
// prunes. Call with the context's dataLock held.
void backupData(Context& ctx, std::string_view doc);
// Keeps the 40 newest daily backups; temporary files of interrupted writes are no backups.
void trimBackups(const AppInfo& app);

struct Backup {
  std::string day;
  std::uint64_t size = 0;
};
// The stored backups, the newest day first.
std::vector<Backup> listBackups(const AppInfo& app);
