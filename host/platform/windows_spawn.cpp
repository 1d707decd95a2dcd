// Windows: child programs through CreateProcessW, with an argument string quoted by the rules
// the children's runtimes split it by.
#include "platform/windows_spawn.h"

#include <windows.h>

#include "platform/platform.h"
#include "platform/windows_text.h"

namespace platform {

std::wstring quoteArgument(std::wstring_view arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) return std::wstring(arg);
  std::wstring out = L"\"";
  std::size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    // Backslashes count only before a quote: there each stands doubled, and the quote escaped.
    out.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  // Before the closing quote they are doubled too, or the last one would escape it.
  out.append(2 * slashes, L'\\');
  out += L'"';
  return out;
}

std::wstring commandLine(const std::vector<std::wstring>& argv) {
  std::wstring line;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i == 0) {
      // The program's name ends at the next space outside quotes; a path cannot hold a quote.
      const bool plain = !argv[0].empty() && argv[0].find_first_of(L" \t") == std::wstring::npos;
      line += plain ? argv[0] : L"\"" + argv[0] + L"\"";
    } else {
      line += L' ';
      line += quoteArgument(argv[i]);
    }
  }
  return line;
}

namespace {

bool isFile(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::wstring findProgram(std::string_view name) {
  std::wstring n = widen(name);
  if (n.empty()) return {};
  if (n.find_first_of(L"\\/:") != std::wstring::npos) return isFile(n) ? n : std::wstring();
  const bool hasExt = n.find(L'.') != std::wstring::npos;
  const std::wstring path = widen(env("PATH"));
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find(L';', pos);
    if (end == std::wstring::npos) end = path.size();
    std::wstring dir = path.substr(pos, end - pos);
    pos = end + 1;
    // An entry may stand in quotes; an empty one names nothing (never the current folder).
    if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"') dir = dir.substr(1, dir.size() - 2);
    if (dir.empty()) continue;
    if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
    for (const wchar_t* ext : {L"", L".exe"}) {
      if (hasExt == (*ext != 0)) continue;
      std::wstring full = dir + n + ext;
      if (isFile(full)) return full;
    }
  }
  return {};
}

namespace {

struct Started {
  PROCESS_INFORMATION info{};
  bool ok = false;
};

// Starts argv with no inherited handles; suspended when it must join a job first.
Started start(const std::vector<std::string>& argv, Window window, DWORD extraFlags) {
  Started s;
  if (argv.empty()) return s;
  std::wstring exe = findProgram(argv[0]);
  if (exe.empty()) return s;
  std::vector<std::wstring> wide = {exe};
  for (std::size_t i = 1; i < argv.size(); ++i) wide.push_back(widen(argv[i]));
  std::wstring line = commandLine(wide);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP | extraFlags;
  if (window == Window::hidden) {
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    flags |= CREATE_NO_WINDOW;
  } else {
    flags |= DETACHED_PROCESS;
  }
  s.ok = CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &si, &s.info) != 0;
  return s;
}

}  // namespace

bool startDetached(const std::vector<std::string>& argv, Window window) {
  Started s = start(argv, window, 0);
  if (!s.ok) return false;
  CloseHandle(s.info.hThread);
  CloseHandle(s.info.hProcess);
  return true;
}

ChildEnd runInJob(const std::vector<std::string>& argv, Window window, std::chrono::milliseconds deadline) {
  ChildEnd end;
  const auto until = std::chrono::steady_clock::now() + deadline;
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (!job) return end;
  // Should this process die, the system ends the job with it: nothing of a run outlives the host.
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  Started s = start(argv, window, CREATE_SUSPENDED);
  if (!s.ok) {
    CloseHandle(job);
    return end;
  }
  // Into the job before it runs a single instruction, so that every process it starts is in it too.
  if (!AssignProcessToJobObject(job, s.info.hProcess)) {
    TerminateProcess(s.info.hProcess, 1);
    CloseHandle(s.info.hThread);
    CloseHandle(s.info.hProcess);
    CloseHandle(job);
    return end;
  }
  end.started = true;
  ResumeThread(s.info.hThread);
  CloseHandle(s.info.hThread);
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
  const long long longest = INFINITE - 1;
  DWORD wait = WaitForSingleObject(s.info.hProcess, static_cast<DWORD>(left < 0 ? 0 : left > longest ? longest : left));
  end.inTime = wait == WAIT_OBJECT_0;
  TerminateJobObject(job, 1);
  if (end.inTime) GetExitCodeProcess(s.info.hProcess, &end.status);
  else WaitForSingleObject(s.info.hProcess, 5000);
  CloseHandle(s.info.hProcess);
  CloseHandle(job);
  return end;
}

// Hidden, in a job that ends it and everything it started at the deadline.
RunEnd runWithDeadline(const std::vector<std::string>& argv, std::chrono::milliseconds deadline) {
  ChildEnd end = runInJob(argv, Window::hidden, deadline);
  if (!end.started) return RunEnd::notStarted;
  if (!end.inTime) return RunEnd::deadline;
  return end.status == 0 ? RunEnd::exited : RunEnd::failed;
}

}  // namespace platform
