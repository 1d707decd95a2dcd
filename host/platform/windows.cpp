// Windows implementation of the platform layer (all but the files, the network and the printer run).
#include "platform/platform.h"

#include <windows.h>
#include <bcrypt.h>
#include <shellapi.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/windows_spawn.h"
#include "platform/windows_text.h"

namespace platform {

bool randomBytes(void* buf, std::size_t n) {
  auto* p = static_cast<unsigned char*>(buf);
  while (n > 0) {
    ULONG chunk = n > 0x10000000 ? 0x10000000 : static_cast<ULONG>(n);
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, p, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return false;
    p += chunk;
    n -= chunk;
  }
  return true;
}

std::string env(const char* name) {
  std::wstring wname = widen(name);
  DWORD size = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  DWORD got = GetEnvironmentVariableW(wname.c_str(), value.data(), size);
  if (got == 0 || got >= size) return {};
  value.resize(got);
  return narrow(value);
}

std::string joinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  std::string out(a);
  if (out.back() != '\\' && out.back() != '/') out += '\\';
  out += b;
  return out;
}

std::string parentDir(std::string_view path) {
  std::size_t slash = path.find_last_of("\\/");
  if (slash == std::string_view::npos) return {};
  // "C:\x" lies in "C:\", not in "C:" (which would be the drive's current folder).
  if (slash == 2 && path[1] == ':') return std::string(path.substr(0, 3));
  return slash == 0 ? std::string(path.substr(0, 1)) : std::string(path.substr(0, slash));
}

namespace {

// A function of a system library, looked up by name the first time it is needed; null when the
// library or the function is not there. Only the system folder is searched for the library.
template <typename F>
F systemFunction(const wchar_t* library, const char* name) {
  HMODULE module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) return nullptr;
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

using KnownFolderFn = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
using TaskMemFreeFn = void(WINAPI*)(LPVOID);

// A known folder's path as the system reports it (a folder the user moved included); empty when
// it reports none.
std::string knownFolder(REFKNOWNFOLDERID id) {
  static const auto getPath = systemFunction<KnownFolderFn>(L"shell32.dll", "SHGetKnownFolderPath");
  static const auto freeMem = systemFunction<TaskMemFreeFn>(L"ole32.dll", "CoTaskMemFree");
  if (!getPath) return {};
  PWSTR path = nullptr;
  HRESULT hr = getPath(id, 0, nullptr, &path);
  std::string out;
  if (hr == S_OK && path) out = narrow(std::wstring_view(path, wcsnlen(path, 32768)));
  if (path && freeMem) freeMem(path);
  return out;
}

// An environment variable holding an absolute path ("C:\..." or "\\server\..."), else empty.
std::string absoluteEnv(const char* name) {
  std::string v = env(name);
  const bool drive = v.size() >= 3 && v[1] == ':' && (v[2] == '\\' || v[2] == '/');
  const bool unc = v.size() >= 3 && v[0] == '\\' && v[1] == '\\';
  return drive || unc ? v : std::string();
}

}  // namespace

std::string homeDir() {
  std::string home = knownFolder(FOLDERID_Profile);
  if (!home.empty()) return home;
  home = absoluteEnv("USERPROFILE");
  if (!home.empty()) return home;
  return tempDir();
}

std::string tempDir() {
  wchar_t buf[MAX_PATH + 2];
  DWORD n = GetTempPathW(MAX_PATH + 2, buf);
  if (n == 0 || n > MAX_PATH + 1) return "C:\\Windows\\Temp";
  std::wstring t(buf, n);
  // The system gives it with a closing backslash; the program joins its own.
  while (t.size() > 3 && t.back() == L'\\') t.pop_back();
  return narrow(t);
}

std::string configBase() {
  std::string d = knownFolder(FOLDERID_RoamingAppData);
  return d.empty() ? tempDir() : d;
}

std::string cacheBase() {
  std::string d = knownFolder(FOLDERID_LocalAppData);
  return d.empty() ? tempDir() : d;
}

std::string documentsDir() {
  std::string d = knownFolder(FOLDERID_Documents);
  return d.empty() ? joinPath(homeDir(), "Documents") : d;
}

std::string browserPath() {
  for (const char* var : {"ProgramFiles(x86)", "ProgramFiles", "LocalAppData"}) {
    std::string base = env(var);
    if (base.empty()) continue;
    std::string path = joinPath(joinPath(joinPath(joinPath(base, "Microsoft"), "Edge"), "Application"), "msedge.exe");
    if (GetFileAttributesW(widePath(path).c_str()) != INVALID_FILE_ATTRIBUTES) return path;
  }
  return {};
}

std::vector<std::string> browserExtraSwitches() { return {}; }

bool browserHoldsProfile(const std::string& dir) {
  // The browser keeps its lock file open without letting others write to it; it goes when the
  // browser closes it.
  std::wstring lock = widen(joinPath(dir, "lockfile"));
  HANDLE f = CreateFileW(lock.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f != INVALID_HANDLE_VALUE) {
    CloseHandle(f);
    return false;  // left behind by a browser that is gone
  }
  DWORD err = GetLastError();
  return err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND;
}

bool spawnDetached(const std::vector<std::string>& argv) { return startDetached(argv, Window::shown); }

// Edge hands its windows to a broker and the shell opens addresses on its own time: starting
// is all that can be told here.
bool spawnAndWatch(const std::vector<std::string>& argv, int) { return spawnDetached(argv); }

bool openWithDefaultWatched(std::string_view target, int) {
  openWithDefault(target);
  return true;
}

int runAndWait(const std::vector<std::string>& argv, int timeoutMs) {
  ChildEnd end = runInJob(argv, Window::hidden, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs));
  if (!end.started || !end.inTime) return -1;
  return static_cast<int>(end.status);
}

bool onPath(std::string_view name) { return !findProgram(name).empty(); }

void openWithDefault(std::string_view target) {
  // The shell may take its time (or wait on a handler); the caller does not.
  std::thread([t = widen(target)] {
    // Some handlers are COM objects and need an apartment on the calling thread.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = nullptr;  // the default action: open
    info.lpFile = t.c_str();
    info.nShow = SW_SHOWNORMAL;
    ShellExecuteExW(&info);
    if (SUCCEEDED(com)) CoUninitialize();
  }).detach();
}

void selectInFolder(std::string_view path) {
  wchar_t windows[MAX_PATH + 1];
  UINT n = GetWindowsDirectoryW(windows, MAX_PATH + 1);
  std::string explorer = n > 0 && n <= MAX_PATH ? joinPath(narrow(std::wstring_view(windows, n)), "explorer.exe") : "explorer.exe";
  startDetached({explorer, "/select,", std::string(path)}, Window::shown);
}

void messageBox(std::string_view caption, std::string_view text) {
  using MessageBoxFn = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
  static const auto show = systemFunction<MessageBoxFn>(L"user32.dll", "MessageBoxW");
  if (!show) return;
  // A text holding a null character cannot be handed over whole: it goes as no text at all.
  const std::wstring c = widen(caption), t = widen(text);
  const bool cOk = caption.find('\0') == std::string_view::npos, tOk = text.find('\0') == std::string_view::npos;
  const UINT style = MB_OK | MB_ICONINFORMATION | MB_RIGHT | MB_RTLREADING;  // 0x00180040
  show(nullptr, tOk ? t.c_str() : nullptr, cOk ? c.c_str() : nullptr, style);
}

// The MinGW runtime's allocator is the system heap, which keeps no pool per thread.
void limitMemoryPools() {}

}  // namespace platform
