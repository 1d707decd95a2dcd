#pragma once
// The built program started as a user starts it, with a home of its own and stand-ins for the
// browser and the desktop opener on PATH that record their arguments.
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"

class HostProcess {
 public:
  explicit HostProcess(std::string program = TIKORA_PROGRAM);
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  // Extra environment for the next start.
  void setEnv(const std::string& name, const std::string& value) { env_[name] = value; }
  // Starts the program as that user, its home handed over to it (the tests run as root).
  void runAs(uid_t uid) { user_ = uid; }
  void start();
  // Waits for the process to end; its exit status, or -1 on timeout or a signal.
  int wait(int timeoutMs);
  bool running();
  void kill(int sig = 9);
  pid_t pid() const { return pid_; }

  const TempDir& home() const { return home_; }
  std::string configDir() const;
  // Argument lists recorded by the stand-in of that name, one per start, in order.
  std::vector<std::vector<std::string>> calls(const std::string& fake) const;

 private:
  std::string program_;
  TempDir home_;
  std::map<std::string, std::string> env_;
  uid_t user_ = static_cast<uid_t>(-1);
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
};

// Whether this process can start programs as other users: root with the machine's users, not
// the root of a user namespace that maps only the one user who made it.
bool canRunAsOtherUsers();
// Hands a folder and everything in it (links themselves, not what they point at) to a user;
// false when any of it could not be.
bool giveTree(const std::string& dir, uid_t uid);
// Waits until something accepts connections on 127.0.0.1:port.
bool waitForPort(int port, int timeoutMs);
// Whether a connection to 127.0.0.1:port is accepted now.
bool portOpen(int port);
// Writes the stand-in scripts into dir: chromium and xdg-open record their arguments,
// one per line, into dir/<name>.calls, separated by a line holding only "--".
void writeFakes(const std::string& dir);
// The argument lists a stand-in recorded into its calls file, one per start, in order.
std::vector<std::vector<std::string>> recordedCalls(const std::string& callsFile);
// Makes this test process act as the user of `home`: HOME set, the XDG folders unset, and the
// recording stand-ins of writeFakes first on PATH (in home/bin).
void actAsUser(const TempDir& home);
