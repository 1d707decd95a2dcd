#pragma once
// Windows: starting child programs. A child gets one command line, which its runtime splits into
// arguments again; quoteArgument writes each argument so that the split gives it back whole.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One argument as the standard splitter (CommandLineToArgvW, the C runtime) reads it back.
std::wstring quoteArgument(std::wstring_view arg);
// The whole command line: the program (read by simpler rules: quoted, never escaped), then each
// argument after a space.
std::wstring commandLine(const std::vector<std::wstring>& argv);

// The full path of a program: a name holding a separator as it is, else the first match on
// PATH, with ".exe" added to a name without an extension. Empty when none is found.
std::wstring findProgram(std::string_view name);

enum class Window { shown, hidden };
// How a started child ended, when waited for.
struct ChildEnd {
  bool started = false;
  bool inTime = false;
  unsigned long status = 0;
};
// Starts argv without waiting for it. No handle of this process is inherited.
bool startDetached(const std::vector<std::string>& argv, Window window);
// Starts argv inside a job of its own and waits for it; at the deadline the job, that is the
// child and everything it started, is ended. After a normal end, what the child left running
// in the job is ended too.
ChildEnd runInJob(const std::vector<std::string>& argv, Window window, std::chrono::milliseconds deadline);

}  // namespace platform
