#pragma once
// The host's one HTTP handler: the Host guard, the page and plain routes, and the API behind
// the token, method and body checks.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/api.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

using Page = std::function<void(Context&, const httplib::Request&, httplib::Response&)>;

// One row of the route table: a path and either a page (any method, no token) or an API
// operation (token, GET or POST, body limit, JSON reply).
struct Route {
  std::string path;
  Page page;
  Operation api;
};
Route pageRoute(std::string path, Page page);
Route apiRoute(std::string path, Operation op);

class Router {
 public:
  Router(Context& ctx, const std::vector<Route>& routes);
  // Adds or replaces a row.
  void add(Route route);
  void page(std::string path, Page page) { add(pageRoute(std::move(path), std::move(page))); }
  void api(std::string path, Operation op) { add(apiRoute(std::move(path), std::move(op))); }
  // The row of a path, or nullptr.
  const Route* find(std::string_view path) const;

  // Installs the guard and the routes on a server that has not started listening.
  void install(httplib::Server& server) const;

 private:
  Context& ctx_;
  std::map<std::string, Route, std::less<>> routes_;
};

// Sets the server's limits, thread pool and socket options for the host.
void configureServer(httplib::Server& server);
