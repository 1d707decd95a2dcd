#pragma once
// The real router on an ephemeral loopback port, with the context of a test host.
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

#include "base/router.h"
#include "base/server.h"
#include "support/test_context.h"

class ApiServer {
 public:
  // `quit` stands in for ending the process; `extraRoutes` adds rows to the program's table.
  explicit ApiServer(std::function<void()> quit = [] {}, std::function<void(Router&)> extraRoutes = {});
  ~ApiServer();
  const std::string& addr() const { return ctx_.addr; }
  int port() const { return port_; }
  Context& ctx() { return ctx_; }
  const std::string& token() const { return ctx_.token; }
  // A client whose Host header is the served address.
  httplib::Client client() const;
  // Headers with the right token.
  httplib::Headers auth() const;

 private:
  TestContext ctx_;
  HostServer server_{ctx_};
  std::unique_ptr<Router> router_;
  std::thread thread_;
  int port_ = 0;
};

// The path member of a successful export reply, or a text that says what came instead.
std::string replyPath(const httplib::Result& r);
