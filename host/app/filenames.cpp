// File names from user text, free names for exports, and random ids.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "app/patterns.h"
#include "app/storage.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {

constexpr std::size_t nameLimit = 60;  // code points

// The length of the UTF-8 sequence at s[i] and its code point; a byte that starts no valid
// sequence counts as one character of its own.
std::size_t decode(std::string_view s, std::size_t i, char32_t& cp) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  auto cont = [&](std::size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) {
    return i + k < s.size() && b(k) >= lo && b(k) <= hi;
  };
  unsigned c = b(0);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  if (c >= 0xC2 && c <= 0xDF && cont(1)) {
    cp = ((c & 0x1F) << 6) | (b(1) & 0x3F);
    return 2;
  }
  if (c >= 0xE0 && c <= 0xEF) {
    unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    if (cont(1, lo, hi) && cont(2)) {
      cp = ((c & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
      return 3;
    }
  }
  if (c >= 0xF0 && c <= 0xF4) {
    unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    if (cont(1, lo, hi) && cont(2) && cont(3)) {
      cp = ((c & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
      return 4;
    }
  }
  cp = 0xFFFD;
  return 1;
}

// Unicode white space.
bool isSpace(char32_t c) {
  switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

std::string safeName(std::string_view text, std::string_view fallback) {
  // Bad characters and white space both separate words; the words are joined by single spaces.
  std::string out;
  out.reserve(std::min<std::size_t>(text.size(), 4 * nameLimit + 4));
  bool gap = false;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp;
    std::size_t n = decode(text, i, cp);
    if ((cp < 0x80 && badNameChar(static_cast<unsigned char>(cp))) || isSpace(cp)) {
      gap = !out.empty();
    } else {
      if (gap) out += ' ';
      gap = false;
      out.append(text.substr(i, n));
    }
    i += n;
  }
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  std::size_t count = 0, i = 0;
  while (i < out.size() && count < nameLimit) {
    char32_t cp;
    i += decode(out, i, cp);
    ++count;
  }
  out.resize(i);
  if (out.empty()) return std::string(fallback);
  return out;
}

std::string freePath(const std::string& dir, const std::string& base, const std::string& ext) {
  std::string candidate = platform::joinPath(dir, base + ext);
  // A candidate whose existence cannot be learned is taken: the search always ends.
  for (std::uint64_t n = 2; platform::presence(candidate) == platform::Presence::present; ++n)
    candidate = platform::joinPath(dir, base + " (" + std::to_string(n) + ")" + ext);
  return candidate;
}

std::string newID() {
  unsigned char bytes[10];
  if (!platform::randomBytes(bytes, sizeof bytes)) std::abort();  // ids must never repeat
  std::string id;
  for (unsigned char b : bytes) {
    id += "0123456789abcdef"[b >> 4];
    id += "0123456789abcdef"[b & 15];
  }
  return id;
}
