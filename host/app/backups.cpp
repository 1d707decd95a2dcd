// The data document with its rescue copy, and its daily backups: one a day, the newest 40 kept.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/storage.h"
#include "platform/files.h"
#include "platform/fs_path.h"
#include "platform/platform.h"

std::mutex dataMu;

namespace {

constexpr std::size_t backupsKept = 40;

// The version of data.json this process stored last; a file that still carries it is whole.
// Guarded by dataMu.
std::optional<platform::FileStamp> savedData;

// Keeps a data.json that cannot be read or is not valid JSON under a name of its own.
void keepIfBroken(const std::string& path) {
  if (platform::presence(path) != platform::Presence::present) return;
  auto stamp = platform::fileStamp(path);
  if (stamp && savedData && *stamp == *savedData) return;
  if (readStored(path)) return;
  platform::LocalTime t = localNow();
  char when[96];
  std::snprintf(when, sizeof when, "%04d-%02d-%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  const std::string base = path + ".broken-" + when;
  // A second name leaves data.json itself in place should the save then fail; where the file
  // system has no hard links, the file is moved aside instead.
  for (int n = 1; n <= 100; ++n) {
    std::string kept = n == 1 ? base : base + "-" + std::to_string(n);
    int err = platform::linkFile(path, kept);
    if (err == 0) return;
    if (err == EEXIST) continue;
    if (platform::presence(kept) == platform::Presence::absent) platform::renameFile(path, kept);
    return;
  }
}

}  // namespace

std::string revisionOf(std::string_view doc) {
  // 64-bit FNV-1a: the revision only has to tell documents apart, not resist a forger.
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : doc) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

std::string dataRevision() { return revisionOf(readStored(dataPath()).value_or("null")); }

FileError saveData(std::string_view doc, DataSave* out, const std::optional<std::string>& basedOn) {
  DataSave result;
  const std::string path = dataPath();
  keepIfBroken(path);
  WriteCheck check;
  if (basedOn) {
    check = [&]() -> FileError {
      std::string now = dataRevision();
      if (now == *basedOn) return std::nullopt;
      result.stale = true;
      result.revision = std::move(now);
      return "stale";
    };
  }
  FileError err = writeFileSafe(path, doc, &result.replaced, check);
  savedData = result.replaced ? platform::fileStamp(path) : std::nullopt;
  if (result.replaced) result.revision = revisionOf(doc);
  if (out) *out = std::move(result);
  return err;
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
  for (fs::directory_iterator it(platform::fsPath(dir), ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = platform::pathText(it->path().filename());
    // What an interrupted write left behind is no day's backup.
    if (name.starts_with("data-") && !name.ends_with(".tmp")) names.push_back(std::move(name));
  }
  if (names.size() <= backupsKept) return;
  std::sort(names.begin(), names.end());
  for (std::size_t i = 0; i + backupsKept < names.size(); ++i) {
    std::error_code ignored;
    fs::remove(platform::fsPath(platform::joinPath(dir, names[i])), ignored);
  }
}
