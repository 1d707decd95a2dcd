/*
 * Writes code points as UTF-8 and recognises white space at either end of a text. spaceAt finds
 * where the character begins, has utf8At decode it and asks isSpace about the result, so malformed
 * bytes never count as space.
 */
#include "text/utf8.h"

namespace text {

// The value is not checked, so cp must already be a valid code point. U+05E9 takes the second
// branch: 0xC0 | 0x17 and 0x80 | 0x29 give D7 A9.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool isSpace(char32_t c) {
  switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::size_t spaceAt(std::string_view s, bool back) {
  // utf8At reads its first byte without a length check, so an empty text must stop here.
  if (s.empty()) return 0;
  std::size_t start = 0;
  if (back) {
    // The last character starts at the last byte that is no continuation byte.
    start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  }
  char32_t cp;
  std::size_t n = utf8At(s, start, cp);
  // Looking back, the decoded character must reach exactly to the end: in "x\x80\x80\x80" the
  // search arrives at x, whose length 1 leaves stray bytes over.
  if (n == 0 || (back && start + n != s.size())) return 0;
  return isSpace(cp) ? n : 0;
}

}  // namespace text
