/*
 * Leaves a JSON record of how the current process was started. record gathers the program's name,
 * path, raw command line and parsed arguments, appends the caller's own fields and stores the
 * result as a numbered file in the folder that an environment variable names. Text passes through
 * utf8 and then quoted on its way into the record, and the file is written through writeFile,
 * which callers can also use directly.
 */
#include "record.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>

namespace standin {

std::string utf8(const std::wstring& text) {
  // Windows treats a zero length as an error, so empty text returns early. Passing the real length
  // instead of -1 keeps the terminating null out of the result.
  if (text.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::vector<std::wstring> arguments() {
  int n = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &n);
  std::vector<std::wstring> out;
  for (int i = 0; argv && i < n; ++i) out.emplace_back(argv[i]);
  // The array and its strings are one block, so it is freed only after the strings are copied; a
  // null pointer does no harm here.
  LocalFree(argv);
  return out;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

namespace {

std::wstring envVar(const wchar_t* name) {
  wchar_t buf[32768];
  DWORD n = GetEnvironmentVariableW(name, buf, 32768);
  // A value too long for the buffer returns the needed size instead of a length, so the upper
  // bound is tested too; such a value counts as unset.
  return n > 0 && n < 32768 ? std::wstring(buf, n) : std::wstring();
}

std::wstring ownPath() {
  wchar_t buf[32768];
  DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
  return std::wstring(buf, n);
}

// The program's own file name without folder and extension: the same recorder serves under
// several names.
std::wstring ownName(const std::wstring& path) {
  std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
  auto dot = name.rfind(L'.');
  return dot == std::wstring::npos ? name : name.substr(0, dot);
}

}  // namespace

bool writeFile(const std::wstring& path, const std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
  CloseHandle(h);
  return ok;
}

// Values in extra go in as raw JSON: text must have been through quoted, while numbers and
// booleans stand as they are. Without the environment variable nothing is recorded.
void record(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::wstring dir = envVar(L"TIKORA_STANDIN_RECORDS");
  if (dir.empty()) return;
  std::wstring exe = ownPath();
  std::wstring name = ownName(exe);
  std::vector<std::wstring> args = arguments();
  std::string json = "{\"program\":" + quoted(utf8(name)) + ",\"exe\":" + quoted(utf8(exe)) +
                     ",\"line\":" + quoted(utf8(GetCommandLineW())) + ",\"args\":[";
  for (size_t i = 1; i < args.size(); ++i) json += (i > 1 ? "," : "") + quoted(utf8(args[i]));
  json += "]";
  for (const auto& [key, value] : extra) json += "," + quoted(key) + ":" + value;
  json += "}\n";
  // Written whole under a private name, then moved to the first free number, so that a reader
  // never sees half a record and two starts at once never share a number.
  std::wstring tmp = dir + L"\\." + name + L"-" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
  if (!writeFile(tmp, json)) return;
  for (int n = 1; n < 100000; ++n) {
    wchar_t num[16];
    swprintf(num, 16, L"%05d", n);
    std::wstring target = dir + L"\\" + name + L"-" + num + L".json";
    // Without the flag to replace, the move fails if the target exists, and that failure is what
    // claims a number for one process only. Any other error would recur with the next number, so
    // it ends the search.
    if (MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return;
    DWORD err = GetLastError();
    if (err != ERROR_ALREADY_EXISTS && err != ERROR_FILE_EXISTS) break;
  }
  // Reached when no move succeeded, so that the private file does not stay behind.
  DeleteFileW(tmp.c_str());
}

}  // namespace standin
