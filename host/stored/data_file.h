#pragma once
// data.json, the classroom's data document, with its rescue copy. Its writes and its daily
// backup hold the context's dataLock.
#include <optional>
#include <string>
#include <string_view>

#include "base/atomic_file.h"

struct Context;
struct AppInfo;

std::string dataPath(const AppInfo& app);
// The stored document's JSON text, or nothing.
std::optional<std::string> readData(const AppInfo& app);

// The revision of a stored document: a hash of its text, so it needs no file of its own and
// stays the same across restarts of the host. A missing or broken document counts as "null".
std::string revisionOf(std::string_view doc);
// The revision of the document at dataPath() now.
std::string dataRevision(const AppInfo& app);

// What became of a save of the data document.
struct DataSave {
  // The new document is in place, even when an error is returned.
  bool replaced = false;
  // Refused, since the document it was based on is no longer the stored one.
  bool stale = false;
  // The stored document's revision afterwards: the new one's, or the one that made it stale.
  std::string revision;
};

// Stores the data document at dataPath(). With basedOn, only while the stored document still has
// that revision, tested under the folder's lock that every writer of the file takes. A file there
// that cannot be read or is not valid JSON is first kept beside it as "data.json.broken-" + local
// date and time, so that a damaged or hand-edited document can still be rescued. Call with the
// context's dataLock held.
FileError saveData(Context& ctx, std::string_view doc, DataSave* out = nullptr,
                   const std::optional<std::string>& basedOn = std::nullopt);
