/*
 * Runs the program as a child process in a temporary home, with recording scripts placed first on
 * its PATH. The constructor writes the scripts, start() builds the environment and spawns, and
 * wait(), running(), kill() and the destructor share pid_, reaped_ and status_ to follow the child
 * to its end. What the scripts recorded is read back through recordedCalls. Free functions offer
 * the same set-up for the test process itself, and probes for a local port.
 */
#include "support/host_process.h"

#include "support/uid_map.h"
#include "support/wait.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

bool canRunAsOtherUsers() {
  if (geteuid() != 0) return false;
  // "nobody" must be among the users inside.
  std::ifstream map("/proc/self/uid_map");
  return uidMapHas(map, 65534);
}

namespace {
const char* recorder = R"(#!/bin/sh
# Records its arguments, one per line, then a separator line, in one write: a reader never
# sees half a record.
rec=
for a in "$@"; do rec="$rec$a
"; done
printf '%s--\n' "$rec" >> "$0.calls"
)";
}

bool giveTree(const std::string& dir, uid_t uid) {
  // The change of owner stands left of "&& all" in the loop, so one failure does not keep later
  // entries from being handed over. Symbolic links to folders are not descended into.
  bool all = lchown(dir.c_str(), uid, uid) == 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    all = lchown(e.path().c_str(), uid, uid) == 0 && all;
  return all;
}

void writeFakes(const std::string& dir) {
  for (const char* name : {"chromium", "xdg-open", "gdbus"}) writeFile(dir + "/" + name, recorder, 0755);
}

void actAsUser(const TempDir& home) {
  setenv("HOME", home.path().c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_CACHE_HOME");
  writeFakes(home.file("bin"));
  setenv("PATH", (home.file("bin") + ":" + std::getenv("PATH")).c_str(), 1);
}

HostProcess::HostProcess(std::string program) : program_(std::move(program)) { writeFakes(home_.file("bin")); }

HostProcess::~HostProcess() {
  // Once the child has been reaped its number may belong to another process, so it must not be
  // signalled any more.
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
}

std::string HostProcess::configDir() const { return home_.file(".config/ZorvekTikora"); }

void HostProcess::start() {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    // The split is at the first '=', so values may contain further ones.
    if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const char* drop : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "DISPLAY", "WAYLAND_DISPLAY"}) vars.erase(drop);
  vars["HOME"] = home_.path();
  vars["PATH"] = home_.file("bin") + ":" + vars["PATH"];
  // Applied last, so setEnv can override HOME and PATH or bring back a variable dropped above.
  for (auto& [k, v] : env_) vars[k] = v;
  std::vector<std::string> flat;
  for (auto& [k, v] : vars) flat.push_back(k + "=" + v);
  std::vector<char*> envp;
  // The pointers refer into the strings of flat, which must be complete by now: a later push_back
  // could move them. The same holds for args and argv below.
  for (auto& s : flat) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = {program_};
  if (user_ != static_cast<uid_t>(-1)) {
    const std::string id = std::to_string(user_);
    args = {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--", program_};
    // Done at each start, just before the spawn, so that files a test has put into the home since
    // then change owner too.
    if (!giveTree(home_.path(), user_)) std::fprintf(stderr, "cannot hand %s to user %s\n", home_.path().c_str(), id.c_str());
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  reaped_ = false;
  if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
}

int HostProcess::wait(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!reaped_) {
    pid_t r = waitpid(pid_, &status_, WNOHANG);
    if (r == pid_) {
      reaped_ = true;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

bool HostProcess::running() {
  if (reaped_ || pid_ <= 0) return false;
  // wait returns -1 both for a live child and for one ended by a signal; reaped_ tells the two
  // apart.
  return wait(0) == -1 && !reaped_;
}

void HostProcess::kill(int sig) {
  if (pid_ > 0 && !reaped_) ::kill(pid_, sig);
}

std::vector<std::vector<std::string>> HostProcess::calls(const std::string& fake) const {
  return recordedCalls(home_.file("bin/" + fake + ".calls"));
}

std::vector<std::vector<std::string>> recordedCalls(const std::string& callsFile) {
  std::istringstream in(readFile(callsFile));
  // Each "--" closes a record by opening the next, so the last list is always a surplus one and is
  // dropped at the end. The lines a, b, -- give {a, b} and an empty list, of which the first
  // remains.
  std::vector<std::vector<std::string>> out(1);
  std::string line;
  while (std::getline(in, line)) {
    if (line == "--") out.emplace_back();
    else out.back().push_back(line);
  }
  out.pop_back();
  return out;
}

bool portOpen(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The probe is a real connection, so the listener sees it being opened and closed.
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

bool waitForPort(int port, int timeoutMs) {
  return waitUntil([port] { return portOpen(port); }, timeoutMs);
}
