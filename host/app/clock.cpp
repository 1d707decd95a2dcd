/*
 * Reads the time from a replaceable clock, falling back to the system's, and derives local
 * calendar time and date text from it.
 */
#include "app/clock.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex clockMu;
StorageClock& clockSlot() {
  static StorageClock clock;
  return clock;
}
}  // namespace

void setStorageClock(StorageClock clock) {
  std::lock_guard lock(clockMu);
  clockSlot() = std::move(clock);
}

std::chrono::system_clock::time_point wallNow() {
  // The installed clock runs with clockMu held, so it must not call wallNow or setStorageClock
  // itself.
  std::lock_guard lock(clockMu);
  return clockSlot() ? clockSlot()() : std::chrono::system_clock::now();
}

platform::LocalTime localNow() {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(wallNow().time_since_epoch()).count();
  return platform::localTime(secs);
}

std::string localDay() {
  platform::LocalTime t = localNow();
  char day[48];
  std::snprintf(day, sizeof day, "%04d-%02d-%02d", t.year, t.month, t.day);
  return day;
}
