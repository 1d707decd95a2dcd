// The configuration folder, whole-file replacement and the data document with its rescue copy.
#include "app/storage.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "app/appinfo.h"
#include "app/desktop.h"
#include "json/chars.h"
#include "json/raw.h"
#include "platform/files.h"
#include "platform/platform.h"

std::mutex prefsMu;
std::mutex dataMu;

namespace {

class SystemFiles final : public StorageFiles {
 public:
  int makeDirs(const std::string& dir) override { return platform::makeDirs(dir, 0755); }
  int create(const std::string& path, int& fd) override { return platform::createFile(path, 0644, fd); }
  int write(int fd, std::string_view bytes) override { return platform::writeAll(fd, bytes); }
  int sync(int fd) override { return platform::syncFile(fd); }
  int close(int fd) override { return platform::closeFile(fd); }
  int rename(const std::string& from, const std::string& to) override { return platform::renameFile(from, to); }
  int syncDir(const std::string& dir) override { return platform::syncDir(dir); }
};

std::atomic<StorageFiles*> currentFiles{nullptr};

StorageFiles& files() {
  StorageFiles* f = currentFiles.load();
  return f ? *f : systemFiles();
}

std::mutex clockMu;
StorageClock& clockSlot() {
  static StorageClock clock;
  return clock;
}

std::chrono::system_clock::time_point now() {
  std::lock_guard lock(clockMu);
  return clockSlot() ? clockSlot()() : std::chrono::system_clock::now();
}

platform::LocalTime localNow() {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count();
  return platform::localTime(secs);
}

// One lock per target path, so that two writers of one file never share its ".tmp" file.
// Entries live only while someone holds or waits for them.
class PathLock {
 public:
  explicit PathLock(const std::string& path) {
    {
      std::lock_guard lock(tableMu());
      entry_ = table().try_emplace(path).first;
      ++entry_->second.users;
    }
    entry_->second.mu.lock();
  }
  ~PathLock() {
    entry_->second.mu.unlock();
    std::lock_guard lock(tableMu());
    if (--entry_->second.users == 0) table().erase(entry_);
  }
  PathLock(const PathLock&) = delete;
  PathLock& operator=(const PathLock&) = delete;

 private:
  struct Entry {
    std::mutex mu;
    int users = 0;
  };
  using Table = std::map<std::string, Entry, std::less<>>;
  static std::mutex& tableMu() {
    static std::mutex mu;
    return mu;
  }
  static Table& table() {
    static Table t;
    return t;
  }
  Table::iterator entry_;
};

std::string parentOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string failure(std::string_view op, const std::string& path, int err) {
  return std::string(op) + " " + path + ": " + platform::errorText(err);
}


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

StorageFiles& systemFiles() {
  static SystemFiles f;
  return f;
}

void setStorageFiles(StorageFiles* f) { currentFiles.store(f); }

void setStorageClock(StorageClock clock) {
  std::lock_guard lock(clockMu);
  clockSlot() = std::move(clock);
}

std::string configDir() { return platform::joinPath(platform::configBase(), appInfo().ID); }
std::string dataPath() { return platform::joinPath(configDir(), "data.json"); }
std::string backupDir() { return platform::joinPath(configDir(), "backups"); }

std::string outputDir() {
  std::string dir = platform::joinPath(documentsDir(), appInfo().Folder);
  platform::makeDirs(dir, 0755);
  return dir;
}

FileError writeFileSafe(const std::string& path, std::string_view bytes) {
  StorageFiles& fs = files();
  PathLock lock(path);
  const std::string dir = parentOf(path);
  if (int err = fs.makeDirs(dir)) return failure("mkdir", dir, err);
  const std::string tmp = path + ".tmp";
  int fd = -1;
  if (int err = fs.create(tmp, fd)) return failure("open", tmp, err);
  std::string_view op = "write";
  int err = fs.write(fd, bytes);
  // The content must be on the disk before the new name points at it: after a power cut the
  // file is then either the old one or the new one, never an empty one.
  if (!err) {
    op = "sync";
    err = fs.sync(fd);
  }
  int closed = fs.close(fd);
  if (!err && closed) {
    op = "close";
    err = closed;
  }
  if (err) return failure(op, tmp, err);
  if (int e = fs.rename(tmp, path)) return "rename " + tmp + " " + path + ": " + platform::errorText(e);
  if (int e = fs.syncDir(dir)) return failure("sync", dir.empty() ? std::string(".") : dir, e);
  return std::nullopt;
}

std::optional<std::string> readStored(const std::string& path) {
  std::string text;
  if (platform::readFile(path, text) != 0) return std::nullopt;
  auto value = json::firstValue(text);
  if (!value) return std::nullopt;
  std::size_t end = static_cast<std::size_t>(value->data() - text.data()) + value->size();
  for (std::size_t i = end; i < text.size(); ++i)
    if (!json::isSpace(text[i])) return std::nullopt;
  std::size_t start = static_cast<std::size_t>(value->data() - text.data());
  if (start == 0 && end == text.size()) return text;
  return text.substr(start, end - start);
}

FileError saveData(std::string_view doc) {
  const std::string path = dataPath();
  keepIfBroken(path);
  FileError err = writeFileSafe(path, doc);
  savedData = err ? std::nullopt : platform::fileStamp(path);
  return err;
}

std::string localDay() {
  platform::LocalTime t = localNow();
  char day[48];
  std::snprintf(day, sizeof day, "%04d-%02d-%02d", t.year, t.month, t.day);
  return day;
}
