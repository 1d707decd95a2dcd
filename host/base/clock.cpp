/*
 * Reads the given clock, or the system clock when it is empty, and turns it into local time and a
 * date text.
 */
#include "base/clock.h"

#include <cstdio>

std::chrono::system_clock::time_point wallNow(const WallClock& clock) {
  return clock ? clock() : std::chrono::system_clock::now();
}

platform::LocalTime localNow(const WallClock& clock) {
  // Fractions of a second are dropped.
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(wallNow(clock).time_since_epoch()).count();
  return platform::localTime(secs);
}

std::string localDay(const WallClock& clock) {
  platform::LocalTime t = localNow(clock);
  char day[48];
  std::snprintf(day, sizeof day, "%04d-%02d-%02d", t.year, t.month, t.day);
  return day;
}
