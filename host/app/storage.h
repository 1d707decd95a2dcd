#pragma once
// Where the host keeps its files, and how it replaces them safely.
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// An error text from the file system, or nothing.
using FileError = std::optional<std::string>;

struct Prefs {
  bool accepted = false;
  std::map<std::string, bool> seen;  // dismissed announcement ids
};

// Guards every read and every read-modify-write of prefs.json.
extern std::mutex prefsMu;
// Guards data.json with its daily backup and pruning.
extern std::mutex dataMu;

std::string configDir();
std::string dataPath();
std::string backupDir();
// The program's folder under the user's Documents, created on every call (failures ignored).
std::string outputDir();

Prefs loadPrefs();
// The preferences as JSON: indented by one space per level as prefs.json holds them, or compact;
// seen left out when empty.
std::string encodePrefs(const Prefs& prefs, bool indented);
FileError savePrefs(bool accepted, const std::map<std::string, bool>& seen);

// Replaces the file at path with bytes through a temporary file and a rename.
FileError writeFileSafe(const std::string& path, std::string_view bytes);
// Keeps the 40 newest daily backups.
void trimBackups();

// A file name (without extension) from a text the user typed; fallback when nothing is left.
std::string safeName(std::string_view text, std::string_view fallback);
// dir/base+ext, or dir/"base (n)"+ext for the first n from 2 at which nothing exists.
std::string freePath(const std::string& dir, const std::string& base, const std::string& ext);
// 20 lowercase hexadecimal characters from the system's cryptographic source.
std::string newID();

// The JSON value a stored file holds, without the white space around it; empty optional when the
// file is missing, cannot be read or is not one valid JSON value.
std::optional<std::string> readStored(const std::string& path);

// Stores the data document at dataPath(). A file there that cannot be read or is not valid JSON is
// first kept beside it as "data.json.broken-" + local date and time, so that a damaged or
// hand-edited document can still be rescued. Call with dataMu held.
FileError saveData(std::string_view doc);
// Writes today's backup of doc when nothing exists at its path yet (failures ignored), then
// prunes. Call with dataMu held.
void backupData(std::string_view doc);
// backupDir()/"data-" + day + ".json".
std::string backupPath(std::string_view day);
// The local date of the storage clock as year-month-day, e.g. 2025-03-09.
std::string localDay();

// The clock the storage code reads; tests put their own in place (empty: the system clock).
using StorageClock = std::function<std::chrono::system_clock::time_point()>;
void setStorageClock(StorageClock clock);

// The file steps that safe writing is made of, each returning 0 or the system's error number.
// Tests put their own in place to inject faults: a full disk, a failing flush or rename.
class StorageFiles {
 public:
  virtual ~StorageFiles() = default;
  virtual int makeDirs(const std::string& dir) = 0;
  // Creates or empties path (permission 0644) and opens it for writing.
  virtual int create(const std::string& path, int& fd) = 0;
  virtual int write(int fd, std::string_view bytes) = 0;
  // Forces the file's content to the disk.
  virtual int sync(int fd) = 0;
  virtual int close(int fd) = 0;
  virtual int rename(const std::string& from, const std::string& to) = 0;
  // Forces the folder's entries to the disk, so that a rename survives a power cut.
  virtual int syncDir(const std::string& dir) = 0;
};
// The system's own file steps.
StorageFiles& systemFiles();
// nullptr puts the system's own back. The object must outlive its use.
void setStorageFiles(StorageFiles* files);
