// Latency of /api/data against the floor of the same disk: the raw cost of writing the same bytes
// with write + fsync + rename. Prints figures; never fails on time.
//
//   tikora_bench_data_latency [--nodelay] [--revision] [folder on the disk to measure]
//
// --revision sends each document with the revision of the one stored before it (If-Match), as
// the page does, so the stored document is hashed and tested under the folder's lock first.
//
// --nodelay also turns Nagle's algorithm off on the server's sockets, to show what the reply's
// wait for the client's delayed acknowledgement costs in the host's present configuration.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "app/routes.h"
#include "base/context.h"
#include "base/router.h"
#include "base/secret.h"
#include "base/server.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figures {
  double median, p99;
};

Figures figures(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))]; };
  return {at(0.5), at(0.99)};
}

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "data_latency: %s\n", what);
    std::exit(1);
  }
}

// The floor: what any careful save of these bytes costs on this disk.
double floorWrite(const std::string& dir, const std::string& bytes, bool syncFolder) {
  const std::string tmp = dir + "/floor.json.tmp", path = dir + "/floor.json";
  auto start = Clock::now();
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  check(fd >= 0, "open");
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    check(n > 0, "write");
    done += static_cast<std::size_t>(n);
  }
  check(fsync(fd) == 0, "fsync");
  close(fd);
  check(rename(tmp.c_str(), path.c_str()) == 0, "rename");
  if (syncFolder) {
    int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    fsync(d);
    close(d);
  }
  return ms(Clock::now() - start);
}

// A data document of about n bytes, distinct for each i.
std::string document(std::size_t n, int i) {
  std::string head = "{\"v\":1,\"i\":" + std::to_string(i) + ",\"pad\":\"";
  std::string doc = head + std::string(n - head.size() - 2, static_cast<char>('a' + i % 26)) + "\"}";
  return doc;
}

}  // namespace

int main(int argc, char** argv) {
  bool nodelay = false, revision = false;
  std::string base = std::filesystem::temp_directory_path().string();
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--nodelay") nodelay = true;
    else if (std::string(argv[i]) == "--revision") revision = true;
    else base = argv[i];
  }
  std::string home = base + "/tikora-bench-XXXXXX";
  check(mkdtemp(home.data()) != nullptr, "mkdtemp");
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  const std::string cfg = home + "/.config/ZorvekTikora";
  std::filesystem::create_directories(cfg);

  Context ctx;
  ctx.app = defaultAppInfo("1.0.0", "https://tikora.example", "");
  ctx.token = newToken();
  HostServer server(ctx);
  configureServer(server);
  if (nodelay) server.set_tcp_nodelay(true);
  int port = server.bindLoopbackAnyPort();
  check(port > 0, "bind");
  ctx.addr = "127.0.0.1:" + std::to_string(port);
  Router router(ctx, routeTable());
  router.install(server);
  std::thread serving([&] { server.serve(); });

  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);  // as browsers do
  client.set_read_timeout(120, 0);
  client.set_write_timeout(120, 0);
  const httplib::Headers auth = {{"X-Token", ctx.token}};

  std::printf("folder: %s, server sockets: %s, %s\n", home.c_str(), nodelay ? "TCP_NODELAY" : "as the host configures them",
              revision ? "each save based on the stored revision" : "saves without a revision");
  std::string stored;
  if (revision) {
    auto st = client.Get("/api/state", auth);
    check(st && st->status == 200, "/api/state failed");
    stored = st->get_header_value("ETag");
  }
  std::printf("%-8s %5s | %-19s | %-19s | %-19s | %s\n", "size", "runs", "/api/data ms", "floor ms", "floor+dir fsync ms",
              "median ratio");
  std::printf("%-8s %5s | %8s %10s | %8s %10s | %8s %10s | %s\n", "", "", "median", "p99", "median", "p99", "median", "p99",
              "data/floor");
  struct Size {
    const char* name;
    std::size_t bytes;
    int runs;
  } sizes[] = {{"100 KB", 100000, 300}, {"1 MB", 1000000, 150}, {"10 MB", 10000000, 30}};
  int serial = 0;
  for (const auto& s : sizes) {
    std::vector<double> api, floor, floorDir;
    for (int i = -3; i < s.runs; ++i) {  // three warm-up rounds, the first of them writing the day's backup
      std::string doc = document(s.bytes, ++serial);
      // Interleaved, so that both see the same state of the disk.
      double f = floorWrite(cfg, doc, false);
      double fd = floorWrite(cfg, doc, true);
      httplib::Headers headers = auth;
      if (revision) headers.emplace("If-Match", stored);
      auto start = Clock::now();
      auto r = client.Post("/api/data", headers, doc, "application/json");
      double a = ms(Clock::now() - start);
      check(r && r->status == 200, "/api/data failed");
      if (revision) stored = r->get_header_value("ETag");
      if (i < 0) continue;
      api.push_back(a);
      floor.push_back(f);
      floorDir.push_back(fd);
    }
    Figures fa = figures(api), ff = figures(floor), fdd = figures(floorDir);
    std::printf("%-8s %5d | %8.2f %10.2f | %8.2f %10.2f | %8.2f %10.2f | %.2f\n", s.name, s.runs, fa.median, fa.p99, ff.median,
                ff.p99, fdd.median, fdd.p99, fa.median / ff.median);
  }

  server.stop();
  serving.join();
  std::filesystem::remove_all(home);
  return 0;
}
