// Whole-file replacement, the creation of new files and the reading of stored ones.
#include "base/atomic_file.h"

#include <cerrno>

#include "json/chars.h"
#include "json/raw.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/platform.h"

namespace {

class SystemFiles final : public StorageFiles {
 public:
  int makeDirs(const std::string& dir) override {
    if (int err = platform::makeDirs(dir, 0700)) return err;
    // The stored files hold pupils' names: only their user may read them. A folder an older
    // version left open is closed with everything in it, the backups it wrote included; once
    // closed, it costs one look per save.
    platform::makeTreeOwnerOnly(dir);
    return 0;
  }
  int create(const std::string& path, int& fd) override { return platform::createFile(path, 0600, fd); }
  int write(int fd, std::string_view bytes) override { return platform::writeAll(fd, bytes); }
  int sync(int fd) override { return platform::syncFile(fd); }
  int close(int fd) override { return platform::closeFile(fd); }
  int rename(const std::string& from, const std::string& to) override { return platform::renameFile(from, to); }
  int syncDir(const std::string& dir) override { return platform::syncDir(dir); }
};

// Holds a folder's lock from construction to destruction.
class DirLock {
 public:
  DirLock(StorageFiles& fs, const std::string& dir) : fs_(fs) { err_ = fs.lockDir(dir, handle_); }
  ~DirLock() {
    if (!err_) fs_.unlockDir(handle_);
  }
  DirLock(const DirLock&) = delete;
  DirLock& operator=(const DirLock&) = delete;
  int error() const { return err_; }

 private:
  StorageFiles& fs_;
  int handle_ = -1;
  int err_ = 0;
};

std::string failure(std::string_view op, const std::string& path, int err) {
  return std::string(op) + " " + path + ": " + platform::errorText(err);
}

}  // namespace

int StorageFiles::remove(const std::string& path) { return platform::removeFile(path); }
int StorageFiles::createNew(const std::string& path, int& fd) { return platform::createNewFile(path, 0644, fd); }
int StorageFiles::lockDir(const std::string& dir, int& handle) { return platform::lockDir(dir, handle); }
void StorageFiles::unlockDir(int handle) { platform::unlockDir(handle); }

StorageFiles& systemFiles() {
  static SystemFiles f;
  return f;
}

FileError writeFileSafe(StorageFiles& fs, const std::string& path, std::string_view bytes, bool* replaced,
                        const WriteCheck& check) {
  if (replaced) *replaced = false;
  const std::string dir = platform::parentDir(path);
  if (int err = fs.makeDirs(dir)) return failure("mkdir", dir, err);
  // Every writer of this folder, in any process, takes its lock: they share the ".tmp" names.
  DirLock lock(fs, dir);
  if (int err = lock.error()) return failure("lock", dir.empty() ? std::string(".") : dir, err);
  if (check)
    if (FileError refused = check()) return refused;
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
  if (!err) {
    op = "rename";
    err = fs.rename(tmp, path);
  }
  if (err) {
    // A partial temporary file would keep a full disk full.
    fs.remove(tmp);
    if (op == "rename") return "rename " + tmp + " " + path + ": " + platform::errorText(err);
    return failure(op, tmp, err);
  }
  if (replaced) *replaced = true;
  if (int e = fs.syncDir(dir)) return failure("sync", dir.empty() ? std::string(".") : dir, e);
  return std::nullopt;
}

NewFile writeNewFile(StorageFiles& fs, const std::string& path, std::string_view bytes) {
  int fd = -1;
  if (int err = fs.createNew(path, fd)) return err == EEXIST ? NewFile::exists : NewFile::failed;
  int err = fs.write(fd, bytes);
  if (int closed = fs.close(fd); !err) err = closed;
  if (!err) return NewFile::written;
  fs.remove(path);
  return NewFile::failed;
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
