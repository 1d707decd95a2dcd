// Linux file-system steps for the storage code.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>

namespace platform {

namespace {

// Retries a call that a signal interrupted.
template <typename F>
auto retry(F f) {
  decltype(f()) r;
  do r = f();
  while (r < 0 && errno == EINTR);
  return r;
}

int mkdirOne(const std::string& dir, unsigned mode) {
  if (mkdir(dir.c_str(), static_cast<mode_t>(mode)) == 0) return 0;
  int err = errno;
  struct stat st;
  // Someone else may have made it in the meantime; anything else there is an error.
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  return err;
}

}  // namespace

std::string errorText(int err) { return std::generic_category().message(err); }

int makeDirs(const std::string& dir, unsigned mode) {
  if (dir.empty()) return 0;
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  // Every prefix ending before a separator, shortest first; the whole path last.
  for (std::size_t at = dir.find('/', 1); at != std::string::npos; at = dir.find('/', at + 1)) {
    if (dir[at - 1] == '/') continue;
    std::string part = dir.substr(0, at);
    if (stat(part.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return ENOTDIR;
      continue;
    }
    if (int err = mkdirOne(part, mode)) return err;
  }
  return mkdirOne(dir, mode);
}

bool makeOwnerOnly(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode) || (st.st_mode & 077) == 0) return false;
  return chmod(path.c_str(), st.st_mode & 07700) == 0;
}

int createNewFile(const std::string& path, unsigned mode, int& fd) {
  fd = retry([&] {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
  });
  return fd < 0 ? errno : 0;
}

int createFile(const std::string& path, unsigned mode, int& fd) {
  int err = createNewFile(path, mode, fd);
  if (err != EEXIST) return err;
  if (::unlink(path.c_str()) < 0 && errno != ENOENT) return errno;
  return createNewFile(path, mode, fd);
}

int removeFile(const std::string& path) { return ::unlink(path.c_str()) < 0 ? errno : 0; }

int lockDir(const std::string& dir, int& handle) {
  handle = retry([&] { return open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (handle < 0) return errno;
  if (retry([&] { return flock(handle, LOCK_EX); }) < 0) {
    int err = errno;
    // A file system without locks still takes the write; only a real failure refuses it.
    if (err == ENOLCK || err == EINVAL || err == ENOTSUP) return 0;
    ::close(handle);
    return err;
  }
  return 0;
}

void unlockDir(int handle) { ::close(handle); }

int writeAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = retry([&] { return ::write(fd, p, left); });
    if (n < 0) return errno;
    if (n == 0) return EIO;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

int syncFile(int fd) { return retry([&] { return fsync(fd); }) < 0 ? errno : 0; }

int closeFile(int fd) {
  // close is not retried on EINTR: on Linux the descriptor is gone either way.
  return ::close(fd) < 0 && errno != EINTR ? errno : 0;
}

int renameFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) < 0 ? errno : 0;
}

int syncDir(const std::string& dir) {
  int fd = retry([&] { return open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return errno;
  int err = retry([&] { return fsync(fd); }) < 0 ? errno : 0;
  ::close(fd);
  // Some file systems cannot flush a folder at all; there is nothing more to be done there.
  return err == EINVAL || err == ENOTSUP ? 0 : err;
}

int linkFile(const std::string& from, const std::string& to) {
  return ::link(from.c_str(), to.c_str()) < 0 ? errno : 0;
}

int readFile(const std::string& path, std::string& out) {
  out.clear();
  int fd = retry([&] { return open(path.c_str(), O_RDONLY | O_CLOEXEC); });
  if (fd < 0) return errno;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  int err = 0;
  char buf[65536];
  for (;;) {
    ssize_t n = retry([&] { return ::read(fd, buf, sizeof buf); });
    if (n < 0) {
      err = errno;
      break;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (err) out.clear();
  return err;
}

Presence presence(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) return Presence::present;
  return errno == ENOENT ? Presence::absent : Presence::unknown;
}

std::optional<FileStamp> fileStamp(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  FileStamp s;
  s.dev = static_cast<std::uint64_t>(st.st_dev);
  s.ino = static_cast<std::uint64_t>(st.st_ino);
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.ctimeNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return s;
}

LocalTime localTime(std::int64_t unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  tzset();  // follows a change of the computer's time zone while the host runs
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace platform
