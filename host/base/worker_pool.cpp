#include "base/worker_pool.h"

#include <system_error>

WorkerPool::WorkerPool(std::size_t cap) : cap_(cap < 1 ? 1 : cap) {}

WorkerPool::~WorkerPool() { shutdown(); }

void WorkerPool::enqueue(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    jobs_.push_back(std::move(job));
    // Each idle worker takes one queued job; a job beyond them gets a worker of its own.
    if (!stopping_ && jobs_.size() > idle_ && threads_.size() < cap_) {
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        // Out of threads for now: the job waits for a busy worker, unless there is none.
        if (threads_.empty()) throw;
      }
    }
  }
  queued_.notify_one();
}

void WorkerPool::shutdown() {
  std::vector<std::thread> ending;
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
    ending.swap(threads_);
  }
  queued_.notify_all();
  for (auto& t : ending) t.join();
}

std::size_t WorkerPool::workers() {
  std::lock_guard<std::mutex> lock(mu_);
  return threads_.size();
}

void WorkerPool::work() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    ++idle_;
    queued_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
    --idle_;
    if (jobs_.empty()) return;  // stopping, and nothing left to run
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}
