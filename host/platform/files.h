#pragma once
// File-system steps for the storage code, as thin calls into the system. Every function that can
// fail returns 0 or the system's error number; errorText turns that number into the system's text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

std::string errorText(int err);

// Creates dir and every missing parent with the given permission; 0 when dir already is a folder.
int makeDirs(const std::string& dir, unsigned mode);
// Takes every access of other users away from an existing file or folder (never through a
// link); true when it had any. Where files are private by their place, as in a Windows profile,
// it does nothing.
bool makeOwnerOnly(const std::string& path);
// Creates path afresh and opens it for writing: whatever is at that name (a leftover of a crash,
// a link planted there) is removed first, never followed.
int createFile(const std::string& path, unsigned mode, int& fd);
// Creates path and opens it for writing only when nothing is there yet (EEXIST otherwise).
int createNewFile(const std::string& path, unsigned mode, int& fd);
int removeFile(const std::string& path);
// Takes the exclusive advisory lock of a folder, which every process that writes into it takes
// too; the handle releases it in unlockDir.
int lockDir(const std::string& dir, int& handle);
void unlockDir(int handle);
int writeAll(int fd, std::string_view bytes);
// Forces the file's content to the disk.
int syncFile(int fd);
int closeFile(int fd);
// Replaces to with from in one step.
int renameFile(const std::string& from, const std::string& to);
// Forces a folder's entries (a rename into it) to the disk.
int syncDir(const std::string& dir);
// A second name for an existing file; fails when to exists.
int linkFile(const std::string& from, const std::string& to);
int readFile(const std::string& path, std::string& out);

enum class Presence { absent, present, unknown };
// Whether anything (a symbolic link included, dangling or not) is at path.
Presence presence(const std::string& path);

// What identifies one version of a file: replacing it by a rename or writing into it changes this.
struct FileStamp {
  std::uint64_t dev = 0, ino = 0, size = 0;
  std::int64_t mtimeNs = 0, ctimeNs = 0;
  bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> fileStamp(const std::string& path);

struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
// The computer's local calendar time for seconds since 1970 (UTC).
LocalTime localTime(std::int64_t unixSeconds);

}  // namespace platform
