#pragma once
// Some other program holding a local port: a small server answering "/" with a page of the
// test's choosing and counting the quit requests it is sent.
#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>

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
