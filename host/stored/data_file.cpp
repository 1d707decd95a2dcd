#include "stored/data_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "base/context.h"
#include "base/folders.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {

// Keeps a data.json that cannot be read or is not valid JSON under a name of its own.
void keepIfBroken(const Context& ctx, const std::string& path) {
  if (platform::presence(path) != platform::Presence::present) return;
  auto stamp = platform::fileStamp(path);
  if (stamp && ctx.savedData && *stamp == *ctx.savedData) return;
  if (readStored(path)) return;
  platform::LocalTime t = localNow(ctx.clock);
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

std::string dataPath(const AppInfo& app) { return platform::joinPath(configDir(app), "data.json"); }

std::optional<std::string> readData(const AppInfo& app) { return readStored(dataPath(app)); }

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

std::string dataRevision(const AppInfo& app) { return revisionOf(readData(app).value_or("null")); }

FileError saveData(Context& ctx, std::string_view doc, DataSave* out, const std::optional<std::string>& basedOn) {
  DataSave result;
  const std::string path = dataPath(ctx.app);
  keepIfBroken(ctx, path);
  WriteCheck check;
  if (basedOn) {
    check = [&]() -> FileError {
      std::string now = dataRevision(ctx.app);
      if (now == *basedOn) return std::nullopt;
      result.stale = true;
      result.revision = std::move(now);
      return "stale";
    };
  }
  FileError err = writeFileSafe(*ctx.files, path, doc, &result.replaced, check);
  ctx.savedData = result.replaced ? platform::fileStamp(path) : std::nullopt;
  if (result.replaced) result.revision = revisionOf(doc);
  if (out) *out = std::move(result);
  return err;
}
