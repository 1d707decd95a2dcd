// The host ends itself once its windows fall silent, and not before.
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "support/host_process.h"

TEST(Lifetime, RequestsKeepTheHostAliveAndSilenceEndsIt) {
  HostProcess p;
  p.start();
  ASSERT_TRUE(waitForPort(47925, 10000));
  httplib::Client c("127.0.0.1", 47925);
  // A window asks for /alive every 5 s; past the 45 s limit from start the host stays up.
  auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(55)) {
    auto r = c.Get("/alive");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 204);
    std::this_thread::sleep_for(std::chrono::seconds(5));
  }
  ASSERT_TRUE(c.Get("/alive"));
  auto silent = std::chrono::steady_clock::now();
  // A request the Host guard refuses is no sign of life.
  c.Get("/alive", {{"Host", "localhost:47925"}});
  std::this_thread::sleep_for(std::chrono::seconds(40));
  EXPECT_TRUE(p.running()) << "ended before 45 s of silence";
  int status = p.wait(15000);
  auto ended = std::chrono::steady_clock::now() - silent;
  EXPECT_EQ(status, 0);
  EXPECT_GE(ended, std::chrono::seconds(45));
  EXPECT_LE(ended, std::chrono::seconds(52));
}

TEST(Lifetime, WithNoWindowEverConnectingTheHostEndsAfterFortyFiveToFiftySeconds) {
  HostProcess p;
  // The stand-in browser starts well and never asks for a page. (Without any browser at all the
  // program says so and ends at once: WindowFailure.)
  auto start = std::chrono::steady_clock::now();
  p.start();
  ASSERT_TRUE(waitForPort(47925, 10000));
  std::this_thread::sleep_for(std::chrono::seconds(40));
  EXPECT_TRUE(p.running()) << "ended before 45 s";
  int status = p.wait(20000);
  auto ended = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(status, 0);
  EXPECT_GE(ended, std::chrono::seconds(45));
  EXPECT_LE(ended, std::chrono::seconds(52));
}
