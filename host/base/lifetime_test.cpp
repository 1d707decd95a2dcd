#include "base/lifetime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

TEST(Lifetime, EndsOnlyAfterMoreThanFortyFiveSilentSecondsWithNoLongJob) {
  struct Case {
    std::chrono::milliseconds idle;
    bool longJob, ends;
  } cases[] = {
      {0ms, false, false},      {45000ms, false, false}, {45001ms, false, true},
      {50000ms, false, true},   {45001ms, true, false},  {3600000ms, true, false},
  };
  for (const auto& c : cases) EXPECT_EQ(shouldEnd(c.idle, c.longJob), c.ends) << c.idle.count() << " " << c.longJob;
}

TEST(Lifetime, BusyCountsNestedJobs) {
  Lifetime life;
  EXPECT_FALSE(life.busy());
  life.setBusy(+1);
  life.setBusy(+1);
  life.setBusy(-1);
  EXPECT_TRUE(life.busy());
  life.setBusy(-1);
  EXPECT_FALSE(life.busy());
}

TEST(Lifetime, ALongJobPostponesTheEndUntilItFinishes) {
  Lifetime life;
  std::atomic<bool> ended{false};
  life.seen();
  life.setBusy(+1);
  std::thread watcher([&] { watchLoop(life, 2ms, 300ms, [&] { ended = true; }); });
  // Silent far past the limit, but the job still runs.
  std::this_thread::sleep_for(600ms);
  EXPECT_FALSE(ended.load());
  // Requests keep it alive after the job, too.
  life.setBusy(-1);
  for (int i = 0; i < 30; ++i) {
    life.seen();
    std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(ended.load());
  }
  watcher.join();  // ends at the first check after 300 ms of silence
  EXPECT_TRUE(ended.load());
}
