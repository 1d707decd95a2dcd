// Windows file-system steps for the storage code: UTF-16 paths at every call. Errors are the
// system's error codes, kept apart from the C library's numbers by an offset; only "exists",
// which callers test for, is given as EEXIST.
#include "platform/files.h"

#include <windows.h>

#include <cerrno>
#include <ctime>
#include <thread>

#include "platform/windows_text.h"

namespace platform {

namespace {

constexpr int systemError = 0x10000;

int fromSystem(DWORD code) {
  if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return EEXIST;
  return code == 0 ? systemError + ERROR_GEN_FAILURE : systemError + static_cast<int>(code);
}
int lastError() { return fromSystem(GetLastError()); }

// The system's handles fit in 32 bits (so that 32-bit processes can share them); the storage
// code carries them as ints.
int toFd(HANDLE h) { return static_cast<int>(reinterpret_cast<std::intptr_t>(h)); }
HANDLE toHandle(int fd) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd)); }

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The file whose lock stands for its folder's: hidden, empty, left in place.
std::string lockPath(const std::string& dir) {
  std::string p = dir.empty() ? std::string(".") : dir;
  if (p.back() != '\\' && p.back() != '/') p += '\\';
  return p + ".lock";
}

DWORD attributes(const std::string& path) { return GetFileAttributesW(widePath(path).c_str()); }

// Opens with every sharing mode, so that a reader never keeps a writer from replacing the file.
HANDLE openShared(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags) {
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     disposition, flags, nullptr);
}

int mkdirOne(const std::wstring& dir) {
  if (CreateDirectoryW(dir.c_str(), nullptr)) return 0;
  DWORD err = GetLastError();
  // Someone else may have made it in the meantime; anything else there is an error.
  DWORD a = GetFileAttributesW(dir.c_str());
  if (a != INVALID_FILE_ATTRIBUTES) return (a & FILE_ATTRIBUTE_DIRECTORY) ? 0 : systemError + ERROR_DIRECTORY;
  return fromSystem(err);
}

// Where the parts of a path that can be created begin: past "C:\", "\\server\share\" or "\\?\C:\".
std::size_t firstCreatable(const std::wstring& p) {
  std::size_t start = 0;
  if (p.rfind(L"\\\\?\\", 0) == 0) start = 4;
  if (p.size() >= start + 2 && p[start + 1] == L':') return start + 2;
  if (start == 0 && p.size() >= 2 && isSeparator(p[0]) && isSeparator(p[1])) {
    std::size_t server = p.find(L'\\', 2);
    if (server == std::wstring::npos) return p.size();
    std::size_t share = p.find(L'\\', server + 1);
    return share == std::wstring::npos ? p.size() : share;
  }
  return start;
}

}  // namespace

std::string errorText(int err) {
  DWORD code = err >= systemError ? static_cast<DWORD>(err - systemError) : err == EEXIST ? ERROR_FILE_EXISTS : 0;
  if (code == 0) return std::generic_category().message(err);
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text;
  if (n && buf) text = narrow(std::wstring_view(buf, n));
  if (buf) LocalFree(buf);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  return text.empty() ? "error " + std::to_string(code) : text;
}

int makeDirs(const std::string& dir, unsigned) {
  if (dir.empty()) return 0;
  const std::wstring p = widePath(dir);
  DWORD a = GetFileAttributesW(p.c_str());
  if (a != INVALID_FILE_ATTRIBUTES) return (a & FILE_ATTRIBUTE_DIRECTORY) ? 0 : systemError + ERROR_DIRECTORY;
  // Every prefix ending before a separator, shortest first; the whole path last.
  for (std::size_t at = p.find(L'\\', firstCreatable(p) + 1); at != std::wstring::npos; at = p.find(L'\\', at + 1)) {
    if (p[at - 1] == L'\\') continue;
    const std::wstring part = p.substr(0, at);
    a = GetFileAttributesW(part.c_str());
    if (a != INVALID_FILE_ATTRIBUTES) {
      if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return systemError + ERROR_DIRECTORY;
      continue;
    }
    if (int err = mkdirOne(part)) return err;
  }
  return mkdirOne(p);
}

bool makeOwnerOnly(const std::string&) { return false; }

int createNewFile(const std::string& path, unsigned, int& fd) {
  // CREATE_NEW never follows a link that stands at the name: it fails as for any other entry.
  HANDLE h = CreateFileW(widePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    fd = -1;
    return lastError();
  }
  fd = toFd(h);
  return 0;
}

int createFile(const std::string& path, unsigned mode, int& fd) {
  int err = createNewFile(path, mode, fd);
  if (err != EEXIST) return err;
  // Removes the entry itself (a link, not what it points to).
  if (!DeleteFileW(widePath(path).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) return lastError();
  return createNewFile(path, mode, fd);
}

int removeFile(const std::string& path) { return DeleteFileW(widePath(path).c_str()) ? 0 : lastError(); }

int lockDir(const std::string& dir, int& handle) {
  // Byte-range locks belong to files, so the folder's lock is a lock on one file kept in it.
  const std::wstring path = widePath(lockPath(dir));
  HANDLE h = openShared(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN);
  if (h == INVALID_HANDLE_VALUE) return lastError();
  OVERLAPPED at{};
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
    int err = lastError();
    CloseHandle(h);
    return err;
  }
  handle = toFd(h);
  return 0;
}

void unlockDir(int handle) {
  HANDLE h = toHandle(handle);
  OVERLAPPED at{};
  UnlockFileEx(h, 0, 1, 0, &at);
  CloseHandle(h);
}

int writeAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left), done = 0;
    if (!WriteFile(toHandle(fd), p, chunk, &done, nullptr)) return lastError();
    if (done == 0) return systemError + ERROR_WRITE_FAULT;
    p += done;
    left -= done;
  }
  return 0;
}

int syncFile(int fd) { return FlushFileBuffers(toHandle(fd)) ? 0 : lastError(); }

int closeFile(int fd) { return CloseHandle(toHandle(fd)) ? 0 : lastError(); }

int renameFile(const std::string& from, const std::string& to) {
  const std::wstring f = widePath(from), t = widePath(to);
  // While anyone has the target open (a request reading it, a virus scanner, the indexer) the
  // system refuses to replace it; readers let go within moments, so tries go on for a second.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  for (;;) {
    if (MoveFileExW(f.c_str(), t.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    DWORD err = GetLastError();
    if ((err != ERROR_ACCESS_DENIED && err != ERROR_SHARING_VIOLATION) || std::chrono::steady_clock::now() >= until)
      return fromSystem(err);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The rename itself is written through; a folder has no flush of its own here.
int syncDir(const std::string&) { return 0; }

int linkFile(const std::string& from, const std::string& to) {
  return CreateHardLinkW(widePath(to).c_str(), widePath(from).c_str(), nullptr) ? 0 : lastError();
}

int readFile(const std::string& path, std::string& out) {
  out.clear();
  HANDLE h = openShared(widePath(path), GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) return lastError();
  LARGE_INTEGER size{};
  if (GetFileSizeEx(h, &size) && size.QuadPart > 0) out.reserve(static_cast<std::size_t>(size.QuadPart));
  int err = 0;
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h, buf, sizeof buf, &n, nullptr)) {
      err = lastError();
      break;
    }
    if (n == 0) break;
    out.append(buf, n);
  }
  CloseHandle(h);
  if (err) out.clear();
  return err;
}

Presence presence(const std::string& path) {
  if (attributes(path) != INVALID_FILE_ATTRIBUTES) return Presence::present;
  DWORD err = GetLastError();
  if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return Presence::absent;
  // A dangling link has no attributes to follow to, yet its entry is there.
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(widePath(path).c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    FindClose(h);
    return Presence::present;
  }
  return Presence::unknown;
}

std::optional<FileStamp> fileStamp(const std::string& path) {
  HANDLE h = openShared(widePath(path), FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basic{};
  bool ok = GetFileInformationByHandle(h, &info) && GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic);
  CloseHandle(h);
  if (!ok) return std::nullopt;
  FileStamp s;
  s.dev = info.dwVolumeSerialNumber;
  s.ino = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  s.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  // The system counts in 100-nanosecond steps.
  s.mtimeNs = basic.LastWriteTime.QuadPart * 100;
  s.ctimeNs = basic.ChangeTime.QuadPart * 100;
  return s;
}

LocalTime localTime(std::int64_t unixSeconds) {
  // Seconds since 1970 to the system's 100-nanosecond steps since 1601, then through the
  // computer's current time zone and its daylight-saving rules.
  ULARGE_INTEGER t;
  t.QuadPart = static_cast<ULONGLONG>(unixSeconds + 11644473600LL) * 10000000ULL;
  FILETIME utc{t.LowPart, t.HighPart};
  SYSTEMTIME u{}, local{};
  LocalTime out;
  if (!FileTimeToSystemTime(&utc, &u) || !SystemTimeToTzSpecificLocalTime(nullptr, &u, &local)) return out;
  return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

}  // namespace platform
