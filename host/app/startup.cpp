#include "app/startup.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <httplib.h>

#include "base/router.h"
#include "base/browser_windows.h"
#include "base/context.h"
#include "base/patterns.h"
#include "base/server.h"
#include "platform/platform.h"

namespace {

constexpr std::size_t probeLimit = 8388608;  // 8 MiB
constexpr auto exchangeLimit = std::chrono::seconds(3);

// A client for one short loopback exchange.
std::unique_ptr<httplib::Client> loopbackClient(const std::string& addr) {
  auto c = std::make_unique<httplib::Client>("http://" + addr);
  c->set_connection_timeout(exchangeLimit);
  c->set_read_timeout(exchangeLimit);
  c->set_write_timeout(exchangeLimit);
  c->set_keep_alive(false);
  return c;
}

// Runs one exchange of the client and cuts it off once the whole of it has taken the limit: the
// client's own limits hold for each read alone, so a peer that trickles its reply would keep
// the exchange going for as long as it liked.
template <typename Exchange>
void withinLimit(httplib::Client& client, Exchange exchange) {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::thread watch([&] {
    std::unique_lock<std::mutex> lock(mu);
    if (!cv.wait_for(lock, exchangeLimit, [&] { return done; })) client.stop();
  });
  exchange();
  {
    std::lock_guard<std::mutex> lock(mu);
    done = true;
  }
  cv.notify_all();
  watch.join();
}

}  // namespace

Probe readProbePage(const AppInfo& app, std::string_view body) {
  Probe p;
  auto id = appPattern(body);
  if (!id || *id != app.ID) return p;
  p.ours = true;
  if (auto v = versionPattern(body)) p.version = std::string(*v);
  if (auto t = tokenPattern(body)) p.token = std::string(*t);
  return p;
}

Probe running(const AppInfo& app, const std::string& addr) {
  auto client = loopbackClient(addr);
  std::string body;
  bool answered = false;
  withinLimit(*client, [&] {
    client->Get(
        "/",
        [&](const httplib::Response&) {
          answered = true;
          return true;
        },
        [&](const char* data, std::size_t n) {
          std::size_t room = probeLimit - body.size();
          body.append(data, std::min(n, room));
          return body.size() < probeLimit;
        });
  });
  if (!answered) return {};
  return readProbePage(app, body);
}

void askToQuit(const std::string& addr, const std::string& token) {
  auto client = loopbackClient(addr);
  withinLimit(*client, [&] { client->Post("/api/quit", httplib::Headers{{"X-Token", token}}, "{}", "application/json"); });
}

void messageBox(const AppInfo& app, std::string_view text) { platform::messageBox(app.Title, text); }

static void openMain(const Context& ctx) {
  const std::string url = "http://" + ctx.addr + "/";
  if (openApp(ctx.app, url, 1400, 900, false) || platform::openWithDefaultWatched(url, startWatchMs)) return;
  // Without a window nobody would ever see the program: say so, and end instead of waiting.
  messageBox(ctx.app, windowFailedText);
  std::_Exit(1);
}

void run(Context& ctx, const Router& router) {
  platform::limitMemoryPools();
  forgetServiceWorkers(ctx.app);
  const AppInfo& app = ctx.app;
  const std::string fixed = "127.0.0.1:" + std::to_string(app.Port);
  ctx.addr = fixed;

  HostServer server(ctx);
  configureServer(server);
  bool listening = server.bindLoopback(app.Port);
  if (!listening) {
    // A holder of another user is never spoken to: its page could say anything, and a window
    // opened on it would run its scripts in this user's window profile.
    Probe holder = platform::listenerIsOwnUser(app.Port) ? running(app, fixed) : Probe{};
    // Looked at again before joining: the holder may have ended since the probe.
    if (holder.ours && holder.version == app.Version && platform::listenerIsOwnUser(app.Port)) {
      openApp(app, "http://" + fixed + "/", 1400, 900, true);
      return;
    }
    if (holder.ours && !holder.token.empty()) {
      askToQuit(fixed, holder.token);
      for (int attempt = 0; attempt < 40 && !listening; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        listening = server.bindLoopback(app.Port);
      }
    }
    if (!listening) {
      int port = server.bindLoopbackAnyPort();
      if (port <= 0) {
        messageBox(app, "התוכנה לא הצליחה להיפתח. נסו להפעיל מחדש את המחשב.");
        return;
      }
      ctx.addr = "127.0.0.1:" + std::to_string(port);
    }
  }

  std::thread([&ctx] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    openMain(ctx);
  }).detach();
  router.install(server);
  std::thread([&ctx] { watchWindows(ctx.lifetime); }).detach();
  server.serve();
}
