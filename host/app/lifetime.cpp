/*
 * Ends the process after a long silence: seen() renews a timestamp, setBusy() adjusts a job count,
 * and the watch loop polls both, each under its own mutex.
 */
#include "app/lifetime.h"

#include <cstdlib>
#include <mutex>
#include <thread>

namespace {
std::mutex seenMu;
std::chrono::steady_clock::time_point lastSeen = std::chrono::steady_clock::now();
std::mutex busyMu;
int busyCount = 0;
}  // namespace

void seen() {
  std::lock_guard<std::mutex> lock(seenMu);
  lastSeen = std::chrono::steady_clock::now();
}

std::chrono::steady_clock::duration sinceSeen() {
  std::lock_guard<std::mutex> lock(seenMu);
  return std::chrono::steady_clock::now() - lastSeen;
}

void setBusy(int delta) {
  std::lock_guard<std::mutex> lock(busyMu);
  busyCount += delta;
}

bool busy() {
  std::lock_guard<std::mutex> lock(busyMu);
  return busyCount > 0;
}

bool shouldEnd(std::chrono::steady_clock::duration idle, bool longJobRunning, std::chrono::steady_clock::duration limit) {
  return idle > limit && !longJobRunning;
}

void watchLoop(std::chrono::steady_clock::duration tick, std::chrono::steady_clock::duration limit,
               const std::function<void()>& end) {
  for (;;) {
    std::this_thread::sleep_for(tick);
    // Tested once a tick, so the end can come about a tick after the limit passes, or later while
    // jobs hold it off.
    if (shouldEnd(sinceSeen(), busy(), limit)) {
      end();
      return;
    }
  }
}

void watchWindows() {
  // _Exit skips static destructors and atexit handlers, so threads still running never meet
  // destroyed globals.
  watchLoop(std::chrono::seconds(5), silenceLimit, [] { std::_Exit(0); });
  std::_Exit(0);
}
