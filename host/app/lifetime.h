#pragma once
// The host lives while its windows keep asking for pages; long jobs hold it open.
#include <chrono>

// Marks that a window was heard from now.
void seen();
// Time since the last request that passed the host guard.
std::chrono::steady_clock::duration sinceSeen();

void setBusy(int delta);
bool busy();

// Whether a host silent for `idle` may end: more than 45 s and no long job.
bool shouldEnd(std::chrono::steady_clock::duration idle, bool longJobRunning);

// Every 5 s: ends the process with status 0 once the windows are silent. Never returns.
[[noreturn]] void watchWindows();
