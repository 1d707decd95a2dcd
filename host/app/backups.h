#pragma once
// The data document and its daily backups.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/storage_files.h"

// Guards data.json with its daily backup and pruning.
extern std::mutex dataMu;

// The revision of a stored document: a hash of its text, so it needs no file of its own and
// stays the same across restarts of the host. A missing or broken document counts as "null".
std::string revisionOf(std::string_view doc);
// The revision of the document at dataPath() now.
std::string dataRevision();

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
// date and time, so that a damaged or hand-edited document can still be rescued. Call with dataMu
// held.
FileError saveData(std::string_view doc, DataSave* out = nullptr, const std::optional<std::string>& basedOn = std::nullopt);
// Writes today's backup of doc when nothing exists at its path yet (failures ignored), then
// prunes. Call with dataMu held.
void backupData(std::string_view doc);
// backupDir()/"data-" + day + ".json".
std::string backupPath(std::string_view day);
// Keeps the 40 newest daily backups; temporary files of interrupted writes are no backups.
void trimBackups();
