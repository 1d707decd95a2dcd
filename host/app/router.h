#pragma once
// The host's one HTTP handler: the Host guard, the page and plain routes, and the API behind
// the token, method and body checks.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "app/api.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

using PageHandler = std::function<void(const httplib::Request&, httplib::Response&)>;

class Router {
 public:
  // Pages and plain routes: any method, no token.
  void page(std::string path, PageHandler handler);
  // API routes: token, GET or POST, body limit, JSON reply.
  void api(std::string path, Operation op);

  // Installs the guard and the routes on a server that has not started listening.
  void install(httplib::Server& server) const;

 private:
  std::map<std::string, PageHandler, std::less<>> pages_;
  std::map<std::string, Operation, std::less<>> api_;
  std::string mainPage_;
  friend std::unique_ptr<Router> handler(std::function<void()> quit);
};

// Builds the router once, assembling the main page; `quit` ends the process.
std::unique_ptr<Router> handler(std::function<void()> quit);

// Sets the server's limits, thread pool and socket options for the host.
void configureServer(httplib::Server& server);
