#include "app/router.h"

#include <chrono>
#include <mutex>
#include <thread>

#include <httplib.h>

#include "app/appinfo.h"
#include "app/lifetime.h"
#include "app/pages.h"
#include "app/process.h"
#include "app/reply.h"
#include "app/routes.h"
#include "app/windows.h"
#include "platform/platform.h"

namespace {

// The Content-Length header as a number; 0 when absent, and far past the limit when unreadable.
std::uint64_t declaredLength(const httplib::Request& req) {
  if (!req.has_header("Content-Length")) return 0;
  std::string v = req.get_header_value("Content-Length");
  std::uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9' || n > 4 * bodyLimit) return 4 * bodyLimit;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

void runApi(const Operation& op, const ApiRequest& req, httplib::Response& res) { writeApi(res, op(req)); }

// Lets an action run at most once per interval; calls within it are dropped.
class Throttle {
 public:
  explicit Throttle(std::chrono::steady_clock::duration interval) : interval_(interval) {}
  bool allow() {
    auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(mu_);
    if (ran_ && now - last_ < interval_) return false;
    ran_ = true;
    last_ = now;
    return true;
  }

 private:
  std::mutex mu_;
  std::chrono::steady_clock::duration interval_;
  std::chrono::steady_clock::time_point last_;
  bool ran_ = false;
};

}  // namespace

void Router::page(std::string path, PageHandler handler) { pages_[std::move(path)] = std::move(handler); }
void Router::api(std::string path, Operation op) { api_[std::move(path)] = std::move(op); }

void Router::install(httplib::Server& server) const {
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    using R = httplib::Server::HandlerResponse;
    // Host guard: only requests addressed to the served address, byte for byte.
    if (req.get_header_value("Host") != listenAddr()) {
      writeRefusal(res, 403, "forbidden");
      return R::Handled;
    }
    seen();
    auto op = api_.find(req.path);
    if (op == api_.end()) {
      auto page = pages_.find(req.path);
      if (page != pages_.end()) {
        page->second(req, res);
      } else if (req.path == "/") {
        writePage(res, mainPage_);
      } else {
        writeRefusal(res, 404, "404 page not found");
      }
      return R::Handled;
    }
    if (!sameSecret(req.get_header_value("X-Token"), token())) {
      writeRefusal(res, 403, "forbidden");
      return R::Handled;
    }
    if (req.method == "GET") {
      runApi(op->second, ApiRequest{req.method, {}, false, &req}, res);
      return R::Handled;
    }
    if (req.method != "POST") {
      writeRefusal(res, 405, "method");
      return R::Handled;
    }
    return R::Unhandled;  // the POST handler reads the body
  });

  // Only API paths get here (the guard answers every other request), so the library's regex
  // never sees an arbitrary path.
  server.Post(".*", [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
    auto op = api_.find(req.path);
    if (op == api_.end()) {  // not reachable: the guard routes every other path
      writeRefusal(res, 404, "404 page not found");
      return;
    }
    // Past the limit the body is read on and dropped, so that the caller still gets its
    // reply; a body that goes on far beyond it is left unread, which ends the connection.
    std::string body;
    if (declaredLength(req) <= bodyLimit) body.reserve(declaredLength(req));
    std::uint64_t dropped = 0;
    bool complete = declaredLength(req) <= 2 * bodyLimit && read([&](const char* data, std::size_t n) {
      if (dropped == 0 && body.size() + n <= bodyLimit) {
        body.append(data, n);
        return true;
      }
      dropped += n;
      return dropped <= 2 * bodyLimit;
    });
    bool failed = !complete || dropped > 0;
    if (failed) body.clear();
    runApi(op->second, ApiRequest{req.method, body, failed, &req}, res);
  });
}

std::unique_ptr<Router> handler(std::function<void()> quit) {
  auto r = std::make_unique<Router>();
  r->mainPage_ = fillPage(appInfo().MainPage, std::nullopt, std::nullopt);

  r->page("/alive", [](const httplib::Request&, httplib::Response& res) { writeNoContent(res); });
  // A page that asks for it in a loop opens one browser window a second, not one a request.
  auto siteOpens = std::make_shared<Throttle>(std::chrono::seconds(1));
  r->page("/gosite", [siteOpens](const httplib::Request&, httplib::Response& res) {
    if (siteOpens->allow()) openBrowser(appInfo().Site + "/");  // the site's home page
    writeNoContent(res);
  });
  r->api("/api/ping", [](const ApiRequest&) { return Result::ok(); });
  r->api("/api/quit", [quit](const ApiRequest&) {
    std::thread([quit] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      quit();
    }).detach();
    return Result::ok();
  });
  addRoutes(*r);
  return r;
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
  // Long jobs (a PDF export, a site check) must never hold up a page load.
  server.new_task_queue = [] { return new httplib::ThreadPool(64); };
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    res.set_content("internal error\n", "text/plain; charset=utf-8");
  });
}
