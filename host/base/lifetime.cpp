/*
 * Keeps the time of the last sign of life and a count of running jobs behind one mutex, and ends
 * the process from a polling loop. Each method takes the lock itself, so the watcher can poll
 * while other threads report.
 */
#include "base/lifetime.h"

#include <cstdlib>
#include <thread>

void Lifetime::seen() {
  std::lock_guard<std::mutex> lock(mu_);
  lastSeen_ = std::chrono::steady_clock::now();
}

std::chrono::steady_clock::duration Lifetime::sinceSeen() const {
  std::lock_guard<std::mutex> lock(mu_);
  return std::chrono::steady_clock::now() - lastSeen_;
}

void Lifetime::setBusy(int delta) {
  std::lock_guard<std::mutex> lock(mu_);
  busy_ += delta;
}

bool Lifetime::busy() const {
  std::lock_guard<std::mutex> lock(mu_);
  return busy_ > 0;
}

bool shouldEnd(std::chrono::steady_clock::duration idle, bool longJobRunning, std::chrono::steady_clock::duration limit) {
  return idle > limit && !longJobRunning;
}

void watchLoop(const Lifetime& life, std::chrono::steady_clock::duration tick, std::chrono::steady_clock::duration limit,
               const std::function<void()>& end) {
  for (;;) {
    std::this_thread::sleep_for(tick);
    if (shouldEnd(life.sinceSeen(), life.busy(), limit)) {
      end();
      return;
    }
  }
}

void watchWindows(const Lifetime& life) {
  // _Exit runs no destructors or atexit handlers, so nothing may count on them for its last
  // writes.
  watchLoop(life, std::chrono::seconds(5), silenceLimit, [] { std::_Exit(0); });
  std::_Exit(0);
}
