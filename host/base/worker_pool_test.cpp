/*
 * Checks when the pool starts, reuses and ends workers by keeping them busy on purpose. Jobs from
 * a shared gate block until it opens and count themselves, so a test knows how many workers are
 * held before it reads the pool's own count. The gate must open before the pool shuts down, which
 * joins its workers.
 */
#include "base/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "support/wait.h"

namespace {

// Jobs that hold their worker until the gate opens.
class Gate {
 public:
  std::function<void()> job() {
    return [this] {
      std::unique_lock<std::mutex> lock(mu_);
      ++holding_;
      // Waiting releases the mutex, so several jobs can be held at once while the test reads the
      // counts. The gate never shuts again: jobs that start later pass straight through.
      opened_.wait(lock, [this] { return open_; });
      --holding_;
      ++done_;
    };
  }
  void open() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      open_ = true;
    }
    opened_.notify_all();
  }
  int holding() {
    std::lock_guard<std::mutex> lock(mu_);
    return holding_;
  }
  int done() {
    std::lock_guard<std::mutex> lock(mu_);
    return done_;
  }

 private:
  std::mutex mu_;
  std::condition_variable opened_;
  bool open_ = false;
  int holding_ = 0, done_ = 0;
};

}  // namespace

TEST(WorkerPool, StartsNoWorkerUntilAJobComesAndOneForEachJobThatFindsNoneFree) {
  WorkerPool pool(8);
  EXPECT_EQ(pool.workers(), 0u);
  Gate gate;
  for (int n = 1; n <= 3; ++n) {
    pool.enqueue(gate.job());
    // Waits until every worker so far is held, so the next job surely finds none free.
    EXPECT_TRUE(waitUntil([&] { return gate.holding() == n; }, 5000)) << n << " jobs held";
    EXPECT_EQ(pool.workers(), static_cast<std::size_t>(n));
  }
  gate.open();
  EXPECT_TRUE(waitUntil([&] { return gate.done() == 3; }, 5000));
  // The workers stay and take the next jobs: no new one for jobs that find one free.
  std::atomic<int> ran{0};
  for (int i = 0; i < 3; ++i) {
    pool.enqueue([&] { ++ran; });
    EXPECT_TRUE(waitUntil([&] { return ran == i + 1; }, 5000));
  }
  EXPECT_EQ(pool.workers(), 3u);
}

TEST(WorkerPool, JobsBeyondTheCapWaitForAWorkerAndAllRun) {
  WorkerPool pool(4);
  Gate gate;
  for (int i = 0; i < 10; ++i) pool.enqueue(gate.job());
  // Four jobs hold the four workers and six stay queued.
  EXPECT_TRUE(waitUntil([&] { return gate.holding() == 4; }, 5000));
  EXPECT_EQ(pool.workers(), 4u);
  EXPECT_EQ(gate.done(), 0);
  gate.open();
  EXPECT_TRUE(waitUntil([&] { return gate.done() == 10; }, 5000));
  EXPECT_EQ(pool.workers(), 4u);
}

TEST(WorkerPool, ShutdownRunsWhatIsQueuedThenEndsEveryWorker) {
  WorkerPool pool(2);
  Gate gate;
  pool.enqueue(gate.job());
  pool.enqueue(gate.job());
  std::atomic<int> after{0};
  // The gate jobs came first and hold both workers, so these five are still queued when the gate
  // opens.
  for (int i = 0; i < 5; ++i) pool.enqueue([&] { ++after; });
  EXPECT_TRUE(waitUntil([&] { return gate.holding() == 2; }, 5000));
  gate.open();
  pool.shutdown();
  EXPECT_EQ(gate.done(), 2);
  EXPECT_EQ(after, 5);
  EXPECT_EQ(pool.workers(), 0u);
}
