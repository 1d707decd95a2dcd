#pragma once
// Polls a condition until it holds or the time is up; for effects that happen on other
// threads or in other processes (a detached child's record, a port that opens).
#include <chrono>
#include <thread>

template <typename Condition>
bool waitUntil(Condition cond, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return cond();
}
