#pragma once
// The data document and its daily backups.
#include <mutex>
#include <string>
#include <string_view>

#include "app/storage_files.h"

// Guards data.json with its daily backup and pruning.
extern std::mutex dataMu;

// Stores the data document at dataPath(). A file there that cannot be read or is not valid JSON is
// first kept beside it as "data.json.broken-" + local date and time, so that a damaged or
// hand-edited document can still be rescued. replaced tells whether the new document is in place
// even though an error is returned. Call with dataMu held.
FileError saveData(std::string_view doc, bool* replaced = nullptr);
// Writes today's backup of doc when nothing exists at its path yet (failures ignored), then
// prunes. Call with dataMu held.
void backupData(std::string_view doc);
// backupDir()/"data-" + day + ".json".
std::string backupPath(std::string_view day);
// Keeps the 40 newest daily backups; temporary files of interrupted writes are no backups.
void trimBackups();
