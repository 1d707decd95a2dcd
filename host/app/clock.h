#pragma once
// The wall clock the host reads for local dates, and the one local-date formatter.
#include <chrono>
#include <functional>
#include <string>

#include "platform/files.h"

using StorageClock = std::function<std::chrono::system_clock::time_point()>;
// Tests put their own clock in place; empty puts the system clock back.
void setStorageClock(StorageClock clock);
std::chrono::system_clock::time_point wallNow();
// The computer's local calendar time of the clock.
platform::LocalTime localNow();
// The local date of the clock as year-month-day, e.g. 2025-03-09.
std::string localDay();
