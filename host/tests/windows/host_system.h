#pragma once
// For tests under Wine: programs and files of the host system beneath it, and the local HTTPS
// site (https_site.py) run there.
#include <string>
#include <vector>

bool underWine();
// The host system's process id of this process; 0 when it cannot be told.
unsigned hostPid();
// Reads a file of the host system by its own path; empty when it cannot.
std::string readHostFile(const std::string& path);
bool hostFileExists(const std::string& path);
// Starts a program of the host system (argv[0] a full host path) without waiting for it.
bool startHostProgram(const std::vector<std::string>& argv);
// The Windows path of a file of the host system.
std::string windowsPath(const std::string& hostPath);

class WineHttpsSite {
 public:
  // Throws std::runtime_error when the site does not come up.
  WineHttpsSite();
  ~WineHttpsSite();
  WineHttpsSite(const WineHttpsSite&) = delete;
  WineHttpsSite& operator=(const WineHttpsSite&) = delete;

  // https://127.0.0.1:port, with a certificate for 127.0.0.1 signed by ca().
  std::string base() const { return address(0); }
  // A certificate signed by ca(), but for another name.
  std::string otherNameBase() const { return address(1); }
  // Windows paths of the site's CA and of a CA that signed nothing here.
  std::string ca() const { return windowsPath(dir_ + "/ca.pem"); }
  std::string strangerCA() const { return windowsPath(dir_ + "/stranger.pem"); }

 private:
  std::string address(int offset) const;
  std::string dir_;
  int port_ = 0;
};

// The address of a loopback port where nothing listens.
std::string deadLoopbackAddress();
