#include "base/router.h"

#include <httplib.h>

#include "base/context.h"
#include "base/reply.h"
#include "base/request_record.h"
#include "base/secret.h"
#include "base/worker_pool.h"
#include "platform/platform.h"

namespace {

void runApi(Context& ctx, const Route& route, const ApiRequest& req, httplib::Response& res) {
  writeApi(res, route.api(ctx, req));
}

// Answers a request the guard handles whole, and lets its record go.
httplib::Server::HandlerResponse handled() {
  endRecord();
  return httplib::Server::HandlerResponse::Handled;
}

}  // namespace

Route pageRoute(std::string path, Page page) { return Route{std::move(path), std::move(page), {}}; }
Route apiRoute(std::string path, Operation op) { return Route{std::move(path), {}, std::move(op)}; }

Router::Router(Context& ctx, const std::vector<Route>& routes) : ctx_(ctx) {
  for (const Route& r : routes) add(r);
}

void Router::add(Route route) {
  std::string path = route.path;
  routes_[std::move(path)] = std::move(route);
}

const Route* Router::find(std::string_view path) const {
  auto it = routes_.find(path);
  return it == routes_.end() ? nullptr : &it->second;
}

void Router::install(httplib::Server& server) const {
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // Host guard: only requests addressed to the served address, byte for byte.
    if (req.get_header_value("Host") != ctx_.addr) {
      writeRefusal(res, 403, "forbidden");
      return handled();
    }
    ctx_.lifetime.seen();
    RequestRecord& rec = recordOf(req);
    if (rec.routed) rec = newRecord(req);  // left by an earlier request at the same address
    rec.route = find(req.path);
    rec.routed = true;
    if (!rec.route) {
      writeRefusal(res, 404, "404 page not found");
      return handled();
    }
    if (rec.route->page) {
      rec.route->page(ctx_, req, res);
      return handled();
    }
    if (!sameSecret(req.get_header_value("X-Token"), ctx_.token)) {
      writeRefusal(res, 403, "forbidden");
      return handled();
    }
    if (req.method == "GET") {
      runApi(ctx_, *rec.route, ApiRequest{req.method, {}, false, &req}, res);
      return handled();
    }
    if (req.method != "POST") {
      writeRefusal(res, 405, "method");
      return handled();
    }
    return httplib::Server::HandlerResponse::Unhandled;  // the POST handler reads the body
  });

  // Only API paths get here (the guard answers every other request), so the library's regex
  // never sees an arbitrary path.
  server.Post(".*", [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
    const RequestRecord rec = recordOf(req);
    endRecord();
    if (!rec.routed || !rec.route || !rec.route->api) {  // not reachable: the guard routes every path
      writeRefusal(res, 404, "404 page not found");
      return;
    }
    // Past the limit the body is read on and dropped, so that the caller still gets its
    // reply; a body that goes on far beyond it is left unread, which ends the connection.
    std::string body;
    if (rec.length <= bodyLimit) body.reserve(rec.length);
    std::uint64_t dropped = 0;
    bool complete = rec.length <= 2 * bodyLimit && read([&](const char* data, std::size_t n) {
      if (dropped == 0 && body.size() + n <= bodyLimit) {
        body.append(data, n);
        return true;
      }
      dropped += n;
      return dropped <= 2 * bodyLimit;
    });
    bool failed = !complete || dropped > 0;
    if (failed) body.clear();
    runApi(ctx_, *rec.route, ApiRequest{req.method, body, failed, &req}, res);
  });
}

void configureServer(httplib::Server& server) {
  server.set_address_family(AF_INET);
  // Without it each reply waits for the client's delayed acknowledgement (about 40 ms).
  server.set_tcp_nodelay(true);
  server.set_socket_options([](socket_t sock) { platform::listenSocketOptions(static_cast<int>(sock)); });
  // A request's whole header must arrive within 10 s, its body within 10 s for each MiB and once
  // more; a reply the client takes nothing of for 5 s ends its connection.
  server.set_read_timeout(10, 0);
  server.set_write_timeout(5, 0);
  // The body limit is ours (a JSON 400), not the library's 413.
  server.set_payload_max_length(std::numeric_limits<std::size_t>::max());
  // Long jobs (a PDF export, a site check) must never hold up a page load: up to 64 at once,
  // each worker started when a request finds none free.
  server.new_task_queue = [] { return new WorkerPool(64); };
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    res.set_content("internal error\n", "text/plain; charset=utf-8");
  });
}
