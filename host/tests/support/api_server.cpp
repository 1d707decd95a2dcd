#include "support/api_server.h"

#include "app/appinfo.h"
#include "app/process.h"

#include <nlohmann/json.hpp>

void initTestProcess() {
  static bool done = false;
  if (done) return;
  done = true;
  installAppInfo(defaultAppInfo("1.0.0", "https://tikora.example", ""));
  init();
}

ApiServer::ApiServer(std::function<void()> quit, std::function<void(Router&)> extraRoutes) {
  initTestProcess();
  configureServer(server_);
  port_ = server_.bindLoopbackAnyPort();
  addr_ = "127.0.0.1:" + std::to_string(port_);
  setListenAddr(addr_);
  router_ = handler(std::move(quit));
  if (extraRoutes) extraRoutes(*router_);
  router_->install(server_);
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // stop() before the loop runs would be lost and leave the loop running for ever.
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ApiServer::~ApiServer() {
  server_.stop();
  thread_.join();
}

httplib::Client ApiServer::client() const {
  httplib::Client c("127.0.0.1", port_);
  c.set_read_timeout(30, 0);
  return c;
}

httplib::Headers ApiServer::auth() const { return {{"X-Token", token()}}; }

std::string replyPath(const httplib::Result& r) {
  if (!r) return "no reply";
  if (r->status != 200) return "status " + std::to_string(r->status) + ": " + r->body;
  auto v = nlohmann::json::parse(r->body, nullptr, false);
  if (!v.is_object() || v.size() != 1 || !v["path"].is_string()) return "bad reply: " + r->body;
  return v["path"].get<std::string>();
}
