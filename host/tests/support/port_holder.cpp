#include "support/port_holder.h"

#include <sys/socket.h>

#include <chrono>

PortHolder::PortHolder(int port, std::string page) : page_(std::move(page)) {
  server_.Get("/", [this](const httplib::Request&, httplib::Response& res) { res.set_content(page_, "text/html"); });
  server_.Post("/api/quit", [this](const httplib::Request&, httplib::Response& res) {
    ++quitRequests;
    res.set_content("{\"ok\":true}\n", "application/json");
  });
  server_.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  bound_ = server_.bind_to_port("127.0.0.1", port);
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (bound_ && !server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

PortHolder::~PortHolder() {
  server_.stop();
  thread_.join();
}
