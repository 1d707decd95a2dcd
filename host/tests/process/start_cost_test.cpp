// What the host costs before its window needs more: few threads and no libcurl when the window
// first asks, more workers as long requests arrive, pages and signs of life answered meanwhile.
#include <dirent.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <thread>
#include <vector>

#include "base/patterns.h"
#include "support/host_process.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int port = 47925;

int threadsOf(pid_t pid) {
  int n = 0;
  if (DIR* d = opendir(("/proc/" + std::to_string(pid) + "/task").c_str())) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

httplib::Result get(const char* path) {
  httplib::Client c("127.0.0.1", port);
  c.set_connection_timeout(3, 0);
  c.set_read_timeout(3, 0);
  return c.Get(path);
}

}  // namespace

TEST(StartCost, FewWorkersAtStartMoreForSlowPdfsWhilePagesAndSignsOfLifeAnswerAtOnce) {
  constexpr int slowJobs = 12;
  HostProcess host;
  // A browser whose PDF runs take seconds; the window it is asked to open comes at once.
  writeFile(host.home().file("bin/chromium"), R"(#!/bin/sh
case "$*" in *--print-to-pdf=*) sleep 8 ;; esac
)", 0755);
  host.start();
  ASSERT_TRUE(waitForPort(port, 10000));
  auto alive = get("/alive");
  ASSERT_TRUE(alive);
  EXPECT_EQ(alive->status, 204);
  auto page = get("/");
  ASSERT_TRUE(page);
  auto token = tokenPattern(page->body);
  ASSERT_TRUE(token);
  const int atStart = threadsOf(host.pid());
  EXPECT_LE(atStart, 8) << "threads once the window has its page";
  // The site is not asked yet, so its HTTPS client is not loaded.
  const std::string maps = readFile("/proc/" + std::to_string(host.pid()) + "/maps");
  ASSERT_NE(maps.find("libc.so"), std::string::npos);
  EXPECT_EQ(maps.find("libcurl"), std::string::npos);

  std::vector<std::thread> pdfs;
  std::vector<int> statuses(slowJobs, 0);
  for (int i = 0; i < slowJobs; ++i)
    pdfs.emplace_back([&, i, t = std::string(*token)] {
      httplib::Client c("127.0.0.1", port);
      c.set_read_timeout(30, 0);
      auto r = c.Post("/api/pdf", {{"X-Token", t}}, R"({"name":"x"})", "application/json");
      statuses[i] = r ? r->status : -1;
    });
  // Each slow run holds a worker of its own, beside the main thread. (Not counted from the
  // threads at start: some of those are short-lived, such as the one that opens the window.)
  EXPECT_TRUE(waitUntil([&] { return threadsOf(host.pid()) >= slowJobs + 1; }, 10000))
      << "a worker for each slow run: " << threadsOf(host.pid()) << " threads";
  // While every run holds its worker (8 s), the window's requests are answered at once: within
  // 3 s, which a small machine running other tests beside this one needs under ASan, where one
  // held behind the runs would wait for their end.
  for (int round = 0; round < 5; ++round) {
    for (const char* path : {"/alive", "/"}) {
      auto sent = Clock::now();
      auto r = get(path);
      ASSERT_TRUE(r) << path;
      EXPECT_EQ(r->status, std::string(path) == "/" ? 200 : 204);
      EXPECT_LT(Clock::now() - sent, std::chrono::seconds(3)) << path;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  for (auto& t : pdfs) t.join();
  // Every run got its answer (a failure: the stand-in writes no file).
  for (int s : statuses) EXPECT_EQ(s, 400);
  EXPECT_TRUE(host.running());
}
