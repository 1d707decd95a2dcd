// A stand-in child for the Windows process tests. Its arguments are read by the C runtime, as
// most programs read theirs.
//   args_recorder write <file> [argument ...]   writes the arguments after <file>, each ended by a
//                                               null character, as UTF-8; exits with status 7
//   args_recorder sleep <ms>                    sleeps, then exits
//   args_recorder spawn <file>                  starts "args_recorder sleep 60000", writes its
//                                               process id into <file>, then sleeps (or, as
//                                               spawn-exit, exits at once)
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

int wmain(int argc, wchar_t** argv) {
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
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self) + L"\" sleep 60000";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 4;
    if (!writeAll(argv[2], std::to_string(pi.dwProcessId))) return 5;
    if (mode == L"spawn") Sleep(60000);
    return 0;
  }
  return 2;
}
