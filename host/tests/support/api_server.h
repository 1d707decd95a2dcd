#pragma once
// The real router on an ephemeral loopback port, with the process values of a test host.
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

#include "app/router.h"
#include "app/server.h"

class ApiServer {
 public:
  // `quit` stands in for ending the process.
  explicit ApiServer(std::function<void()> quit = [] {}, std::function<void(Router&)> extraRoutes = {});
  ~ApiServer();
  const std::string& addr() const { return addr_; }
  int port() const { return port_; }
  // A client whose Host header is the served address.
  httplib::Client client() const;
  // Headers with the right token.
  httplib::Headers auth() const;

 private:
  HostServer server_;
  std::unique_ptr<Router> router_;
  std::thread thread_;
  std::string addr_;
  int port_ = 0;
};

// The path member of a successful export reply, or a text that says what came instead.
std::string replyPath(const httplib::Result& r);

// Installs the program's identity and draws this process's token, once per test process.
void initTestProcess();
