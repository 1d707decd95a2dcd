#pragma once
// The host lives while its windows keep asking for pages; long jobs hold it open.
#include <chrono>
#include <functional>
#include <mutex>

inline constexpr std::chrono::seconds silenceLimit{45};

class Lifetime {
 public:
  // Marks that a window was heard from now.
  void seen();
  // Time since the last request that passed the host guard.
  std::chrono::steady_clock::duration sinceSeen() const;
  void setBusy(int delta);
  bool busy() const;

 private:
  mutable std::mutex mu_;
  std::chrono::steady_clock::time_point lastSeen_ = std::chrono::steady_clock::now();
  int busy_ = 0;
};

// Holds the host open while a long job runs, on every way out.
class BusyHold {
 public:
  explicit BusyHold(Lifetime& life) : life_(life) { life_.setBusy(1); }
  ~BusyHold() { life_.setBusy(-1); }
  BusyHold(const BusyHold&) = delete;
  BusyHold& operator=(const BusyHold&) = delete;

 private:
  Lifetime& life_;
};

// Whether a host silent for `idle` may end: more than the limit and no long job.
bool shouldEnd(std::chrono::steady_clock::duration idle, bool longJobRunning,
               std::chrono::steady_clock::duration limit = silenceLimit);

// Checks every `tick` and calls `end` once the windows have been silent for more than `limit`
// and no long job runs; returns after `end`.
void watchLoop(const Lifetime& life, std::chrono::steady_clock::duration tick, std::chrono::steady_clock::duration limit,
               const std::function<void()>& end);
// Every 5 s: ends the process with status 0 once the windows are silent. Never returns.
[[noreturn]] void watchWindows(const Lifetime& life);
