/*
 * Lets tests under Wine reach the system beneath it: read its files, learn the process number
 * there, start programs and run an HTTPS site. Host files are opened by a path with a special
 * prefix, and names are converted by Wine's own functions, looked up at run time so that their
 * absence gives an empty result. WineHttpsSite builds on all of these: it picks a port, starts a
 * Python script and waits for a ready file, and its destructor creates a stop file.
 */
#include "windows/host_system.h"

#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/windows_text.h"
#include "support/wait.h"

namespace {

using platform::narrow;
using platform::widen;

HANDLE openHostFile(const std::string& path) {
  std::wstring name = L"\\\\?\\unix" + widen(path);
  return CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A loopback port that was free a moment ago, and the two after it.
int freePorts() {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  for (int attempt = 0; attempt < 20; ++attempt) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int n = sizeof a;
    // The port in the address is still 0, so the system picks a free one, and getsockname then
    // tells which.
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    closesocket(s);
    int port = ntohs(a.sin_port);
    // Staying below 65000 leaves room for the higher ports that address() reaches by its offset.
    if (port > 0 && port < 65000) return port;
  }
  return 0;
}

}  // namespace

bool underWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // Wine's ntdll exports this function and that of Windows does not.
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string readHostFile(const std::string& path) {
  HANDLE f = openHostFile(path);
  if (f == INVALID_HANDLE_VALUE) return {};
  // Read until nothing more comes and not by the file's size, because files under /proc report a
  // size of 0.
  std::string text;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0) text.append(buf, got);
  CloseHandle(f);
  return text;
}

bool hostFileExists(const std::string& path) {
  HANDLE f = openHostFile(path);
  if (f == INVALID_HANDLE_VALUE) return false;
  CloseHandle(f);
  return true;
}

unsigned hostPid() {
  std::string status = readHostFile("/proc/self/status");
  // The leading newline keeps PPid and TracerPid from matching. Skipping 5 characters passes the
  // newline and "Pid:", and strtoul skips the tab before the number.
  auto at = status.find("\nPid:");
  return at == std::string::npos ? 0 : static_cast<unsigned>(std::strtoul(status.c_str() + at + 5, nullptr, 10));
}

namespace {

// Wine's own translation of a host path into a Windows one; the result is the caller's to free.
WCHAR* dosName(const std::string& hostPath) {
  using Convert = WCHAR*(CDECL*)(const char*);
  auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  return convert ? convert(hostPath.c_str()) : nullptr;
}

// The host path of a Windows one.
std::string unixName(const std::string& windowsPath) {
  using Convert = char*(CDECL*)(const WCHAR*);
  auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  char* name = convert ? convert(widen(windowsPath).c_str()) : nullptr;
  if (!name) return {};
  std::string s(name);
  // Wine allocates the name on the process heap, so it has to go back there.
  HeapFree(GetProcessHeap(), 0, name);
  return s;
}

}  // namespace

std::string windowsPath(const std::string& hostPath) {
  WCHAR* name = dosName(hostPath);
  if (!name) return {};
  std::string s = narrow(name);
  HeapFree(GetProcessHeap(), 0, name);
  return s;
}

bool startHostProgram(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  WCHAR* program = dosName(argv[0]);
  if (!program) return false;
  // The arguments here hold no quotes of their own.
  std::wstring line;
  // Each argument gets its own quotes, so a path with spaces stays one argument.
  for (const auto& a : argv) line += L"\"" + widen(a) + L"\" ";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into its command line, so it gets the string's own buffer and not a
  // constant.
  BOOL ok = CreateProcessW(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  HeapFree(GetProcessHeap(), 0, program);
  // A program of the host system comes with no handles to close.
  if (ok && pi.hProcess) CloseHandle(pi.hProcess);
  if (ok && pi.hThread) CloseHandle(pi.hThread);
  return ok;
}

WineHttpsSite::WineHttpsSite() {
  // Together with the process number, the counter gives each site its own folder, both within one
  // run and between runs side by side.
  static int made = 0;
  unsigned pid = hostPid();
  port_ = freePorts();
  if (!underWine() || pid == 0 || port_ == 0) throw std::runtime_error("no host system to run the site in");
  dir_ = "/tmp/tikora-wine-site-" + std::to_string(pid) + "-" + std::to_string(++made);
  if (!startHostProgram({"/usr/bin/python3", unixName(TIKORA_SOURCE_DIR "/host/tests/support/https_site.py"), dir_,
                         std::to_string(port_), std::to_string(pid)}))
    throw std::runtime_error("the site did not start");
  // The script runs on its own after the start, so the constructor returns only once the ready
  // file is there, for at most 30 seconds.
  if (!waitUntil([&] { return hostFileExists(dir_ + "/ready"); }, 30000)) throw std::runtime_error("the site did not come up");
}

// Nothing is written to the stop file; that it exists is the whole message.
WineHttpsSite::~WineHttpsSite() {
  std::wstring stop = L"\\\\?\\unix" + widen(dir_ + "/stop");
  HANDLE f = CreateFileW(stop.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
}

std::string WineHttpsSite::address(int offset) const { return "https://127.0.0.1:" + std::to_string(port_ + offset); }

// freePorts closes its socket before it returns, so this process has no listener on that port.
std::string deadLoopbackAddress() { return "https://127.0.0.1:" + std::to_string(freePorts()); }
