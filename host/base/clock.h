#pragma once
// The wall clock the host reads for local dates, and the one local-date formatter.
#include <chrono>
#include <functional>
#include <string>

#include "platform/files.h"

// Tests give their own; an empty one is the system clock.
using WallClock = std::function<std::chrono::system_clock::time_point()>;
std::chrono::system_clock::time_point wallNow(const WallClock& clock);
// The computer's local calendar time of the clock.
platform::LocalTime localNow(const WallClock& clock);
// The local date of the clock as year-month-day, e.g. 2025-03-09.
std::string localDay(const WallClock& clock);
