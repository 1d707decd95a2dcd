#pragma once
// Some other program holding a local port: a small server answering "/" with a page of the
// test's choosing and counting the quit requests it is sent.
#include <httplib.h>
#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>

#include "support/temp_dir.h"

class PortHolder {
 public:
  PortHolder(int port, std::string page);
  ~PortHolder();
  PortHolder(const PortHolder&) = delete;
  PortHolder& operator=(const PortHolder&) = delete;

  bool bound() const { return bound_; }
  std::atomic<int> quitRequests{0};

 private:
  std::string page_;
  httplib::Server server_;
  std::thread thread_;
  bool bound_ = false;
};

// A holder run as another user (nobody, through setpriv): it answers every connection with the
// page and writes down each connection it takes, with what it was sent. Needs root.
class ForeignPortHolder {
 public:
  ForeignPortHolder(int port, const std::string& page);
  ~ForeignPortHolder();
  ForeignPortHolder(const ForeignPortHolder&) = delete;
  ForeignPortHolder& operator=(const ForeignPortHolder&) = delete;

  bool listening() const { return listening_; }
  // Every connection taken so far, one "connection" line each, followed by what it was sent.
  std::string log() const;

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  bool listening_ = false;
};
