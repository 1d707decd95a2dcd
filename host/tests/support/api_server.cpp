/*
 * Serves the route table on a loopback port from a thread inside the test's own process, and
 * reduces replies to strings.
 */
#include "support/api_server.h"

#include "app/routes.h"

#include <nlohmann/json.hpp>

ApiServer::ApiServer(std::function<void()> quit, std::function<void(Router&)> extraRoutes) {
  ctx_.quit = std::move(quit);
  configureServer(server_);
  // Bound before serving starts, because the address in ctx_ needs the port number.
  port_ = server_.bindLoopbackAnyPort();
  ctx_.addr = "127.0.0.1:" + std::to_string(port_);
  router_ = std::make_unique<Router>(ctx_, routeTable());
  if (extraRoutes) extraRoutes(*router_);
  router_->install(server_);
  thread_ = std::thread([this] { server_.serve(); });
  while (!server_.serving()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ApiServer::~ApiServer() {
  // Stop comes first: join waits for serve() to return.
  server_.stop();
  thread_.join();
}

httplib::Client ApiServer::client() const {
  httplib::Client c("127.0.0.1", port_);
  c.set_read_timeout(30, 0);
  return c;
}

httplib::Headers ApiServer::auth() const { return {{"X-Token", ctx_.token}}; }

std::string replyPath(const httplib::Result& r) {
  if (!r) return "no reply";
  if (r->status != 200) return "status " + std::to_string(r->status) + ": " + r->body;
  auto v = nlohmann::json::parse(r->body, nullptr, false);
  // Unparsable text gives a discarded value, which is no object; {"error":"x"} has size 1, but its
  // absent "path" reads as null, so it too is a bad reply.
  if (!v.is_object() || v.size() != 1 || !v["path"].is_string()) return "bad reply: " + r->body;
  return v["path"].get<std::string>();
}
