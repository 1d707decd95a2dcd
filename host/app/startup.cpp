#include "app/startup.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <httplib.h>

#include "app/appinfo.h"
#include "app/lifetime.h"
#include "app/patterns.h"
#include "app/process.h"
#include "app/router.h"
#include "app/server.h"
#include "app/windows.h"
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

Probe readProbePage(std::string_view body) {
  Probe p;
  auto app = appPattern(body);
  if (!app || *app != appInfo().ID) return p;
  p.ours = true;
  if (auto v = versionPattern(body)) p.version = std::string(*v);
  if (auto t = tokenPattern(body)) p.token = std::string(*t);
  return p;
}

Probe running(const std::string& addr) {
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
  return readProbePage(body);
}

void askToQuit(const std::string& addr, const std::string& token) {
  auto client = loopbackClient(addr);
  withinLimit(*client, [&] { client->Post("/api/quit", httplib::Headers{{"X-Token", token}}, "{}", "application/json"); });
}

void messageBox(std::string_view text) { platform::messageBox(appInfo().Title, text); }

void run() {
  platform::limitMemoryPools();
  init();
  forgetServiceWorkers();
  const AppInfo& app = appInfo();
  const std::string fixed = "127.0.0.1:" + std::to_string(app.Port);
  setListenAddr(fixed);

  HostServer server;
  configureServer(server);
  bool listening = server.bindLoopback(app.Port);
  if (!listening) {
    // A holder of another user is never spoken to: its page could say anything, and a window
    // opened on it would run its scripts in this user's window profile.
    Probe holder = platform::listenerIsOwnUser(app.Port) ? running(fixed) : Probe{};
    // Looked at again before joining: the holder may have ended since the probe.
    if (holder.ours && holder.version == app.Version && platform::listenerIsOwnUser(app.Port)) {
      openApp("http://" + fixed + "/", 1400, 900, true);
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
        messageBox("התוכנה לא הצליחה להיפתח. נסו להפעיל מחדש את המחשב.");
        return;
      }
      setListenAddr("127.0.0.1:" + std::to_string(port));
    }
  }

  std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    openMain();
  }).detach();
  auto router = handler([] { std::_Exit(0); });
  router->install(server);
  std::thread(watchWindows).detach();
  server.serve();
}
