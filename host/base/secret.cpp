/*
 * Makes random tokens as lowercase hex and compares secrets in a time that does not depend on
 * where they differ.
 */
#include "base/secret.h"

#include <cstdlib>
#include <vector>

#include "platform/platform.h"

std::string randomHex(std::size_t bytes) {
  std::vector<unsigned char> drawn(bytes);
  // Without random bytes the process ends, as the zero-filled buffer would give the same token
  // each time.
  if (!platform::randomBytes(drawn.data(), drawn.size())) std::abort();
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * bytes);
  for (unsigned char b : drawn) {
    // High half first: 0xa3 becomes "a3".
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

std::string newToken() { return randomHex(24); }

bool sameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  volatile unsigned char diff = 0;
  // Differences are gathered over all bytes, with no early exit.
  for (std::size_t i = 0; i < a.size(); ++i) diff = diff | (static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]));
  return diff == 0;
}
