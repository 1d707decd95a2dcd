// A stand-in child for the Windows process tests. Its arguments are read by the C runtime, as
// most programs read theirs.
//   args_recorder write <file> [argument ...]   writes the arguments after <file>, each ended by a
//                                               null character, as UTF-8; exits with status 7
//   args_recorder sleep <ms>                    sleeps, then exits
//   args_recorder spawn <file>                  starts "args_recorder sleep 60000", writes its
//                                               process id into <file>, then sleeps (or, as
//                                               spawn-exit, exits at once)
// Copied to the name msedge.exe it stands in for the headless printer instead: it writes its
// arguments into calls.bin beside itself as "write" does, then does what act.txt there says:
// "whole" writes a finished PDF of 700 bytes where --print-to-pdf= points, "small" one of 9 bytes, and
// "hang" sleeps for a minute.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const wchar_t* w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string s(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  return s;
}

bool writeAll(const wchar_t* path, const std::string& bytes) {
  FILE* f = _wfopen(path, L"wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

}  // namespace

// The stand-in for the headless printer.
int printer(int argc, wchar_t** argv, const std::wstring& folder) {
  std::string calls, out;
  for (int i = 1; i < argc; ++i) {
    calls += utf8(argv[i]) + '\0';
    const std::wstring a = argv[i], key = L"--print-to-pdf=";
    if (a.rfind(key, 0) == 0) out = utf8(a.c_str() + key.size());
  }
  if (!writeAll((folder + L"calls.bin").c_str(), calls)) return 3;
  std::string act;
  if (FILE* f = _wfopen((folder + L"act.txt").c_str(), L"rb")) {
    char buf[16] = {};
    act.assign(buf, fread(buf, 1, sizeof buf - 1, f));
    fclose(f);
  }
  const int n = MultiByteToWideChar(CP_UTF8, 0, out.c_str(), -1, nullptr, 0);
  std::wstring target(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, out.c_str(), -1, target.data(), n);
  if (act.rfind("whole", 0) == 0) return writeAll(target.c_str(), "%PDF-1.4\n" + std::string(685, ' ') + "%%EOF\n") ? 0 : 4;
  if (act.rfind("small", 0) == 0) return writeAll(target.c_str(), "%PDF-1.4\n") ? 0 : 4;
  if (act.rfind("hang", 0) == 0) Sleep(60000);
  return 0;
}

int wmain(int argc, wchar_t** argv) {
  wchar_t self[MAX_PATH];
  const std::wstring me(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
  const std::size_t slash = me.find_last_of(L'\\');
  if (slash != std::wstring::npos && _wcsicmp(me.c_str() + slash + 1, L"msedge.exe") == 0)
    return printer(argc, argv, me.substr(0, slash + 1));
  if (argc < 3) return 2;
  const std::wstring mode = argv[1];
  if (mode == L"write") {
    std::string out;
    for (int i = 3; i < argc; ++i) out += utf8(argv[i]) + '\0';
    return writeAll(argv[2], out) ? 7 : 3;
  }
  if (mode == L"sleep") {
    Sleep(static_cast<DWORD>(_wtoi(argv[2])));
    return 0;
  }
  if (mode == L"spawn" || mode == L"spawn-exit") {
    std::wstring line = L"\"" + me + L"\" sleep 60000";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(me.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 4;
    if (!writeAll(argv[2], std::to_string(pi.dwProcessId))) return 5;
    if (mode == L"spawn") Sleep(60000);
    return 0;
  }
  return 2;
}
