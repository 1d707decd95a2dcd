/*
 * Holds the process's access token and served address, and draws and compares such tokens. Until
 * init has run the token is empty.
 */
#include "app/process.h"

#include <cstdlib>

#include "app/lifetime.h"
#include "platform/platform.h"

namespace {
std::string accessToken;
std::string servedAddr;
}  // namespace

std::string newToken() {
  unsigned char bytes[24];
  if (!platform::randomBytes(bytes, sizeof bytes)) std::abort();  // no safe token without randomness
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(48);
  for (unsigned char b : bytes) {
    // The high half comes first: byte 0x3f gives "3" then "f".
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

void init() {
  accessToken = newToken();
  seen();  // idleness is measured from the start until the first request
}

const std::string& token() { return accessToken; }
const std::string& listenAddr() { return servedAddr; }
void setListenAddr(std::string addr) { servedAddr = std::move(addr); }

bool sameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Every byte pair is folded into diff with no early exit; volatile keeps the compiler from
  // shortening the loop.
  volatile unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff = diff | (static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]));
  return diff == 0;
}
