#pragma once
// Whether a /proc/PID/uid_map text maps `uid` inside its user namespace: each line maps
// "first-inside first-outside count".
#include <istream>

inline bool uidMapHas(std::istream& map, unsigned long uid) {
  unsigned long inside, outside, count;
  while (map >> inside >> outside >> count)
    if (inside <= uid && uid - inside < count) return true;
  return false;
}
