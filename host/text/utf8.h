#pragma once
// UTF-8 decoding and Unicode white space, shared by the JSON scanner, the Word writer, file
// names and the site channel.
#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// The length (1 to 4) of the valid UTF-8 sequence that starts at s[i], with its code point in cp;
// 0 when the bytes there are no valid sequence (overlong forms, surrogates and anything above
// U+10FFFF included).
inline std::size_t utf8At(std::string_view s, std::size_t i, char32_t& cp) {
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  unsigned c = at(0);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  std::size_t n;
  unsigned lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (i + n > s.size() || at(1) < lo || at(1) > hi) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if (k > 1 && (at(k) < 0x80 || at(k) > 0xBF)) return 0;
    cp = cp << 6 | (at(k) & 0x3F);
  }
  return n;
}

inline std::size_t utf8Length(std::string_view s, std::size_t i) {
  char32_t cp;
  return utf8At(s, i, cp);
}

void appendUtf8(std::string& out, char32_t cp);

// Unicode white space: the ASCII controls tab to carriage return, the space separators, next
// line, and the line and paragraph separators.
bool isSpace(char32_t c);

// The byte length of the white-space character at the start of s (or, with back, at its end);
// 0 when there is none.
std::size_t spaceAt(std::string_view s, bool back);

}  // namespace text
