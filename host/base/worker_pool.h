#pragma once
// Workers started as the jobs need them, up to a cap: a job waits only when every one of the
// cap's workers is busy. A program that answers one window mostly needs two or three, and so
// creates no more; workers once started stay for the next job.
#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool : public httplib::TaskQueue {
 public:
  explicit WorkerPool(std::size_t cap);
  ~WorkerPool() override;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void enqueue(std::function<void()> job) override;
  // Runs the jobs already queued, then ends every worker; from the thread that enqueues.
  void shutdown() override;
  std::size_t workers();

 private:
  void work();

  const std::size_t cap_;
  std::mutex mu_;
  std::condition_variable queued_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;  // workers waiting for a job
  bool stopping_ = false;
};
